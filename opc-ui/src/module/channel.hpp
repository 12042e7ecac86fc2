#pragma once
// The one-way channels between the front end's workers and its UI thread: korv-core's
// unbounded channel under the names the jobs use. The worker sends; the UI polls without
// waiting and sees the end once every sender has gone without a message.
//
//   auto [tx, rx] = opc::ui::make_channel<Outcome>();
//   spawn_job([tx = std::move(tx)]() mutable { tx.send(work()); });
//   ... each frame: if (auto v = rx.try_pop()) show(*v); else if (rx.ended()) fail();
#include <utility>

#include "korv/channel.hpp"

namespace opc::ui {

template <class T>
using Sender = typename korv::Channel<T>::Sender;
template <class T>
using Receiver = typename korv::Channel<T>::Receiver;

template <class T>
std::pair<Sender<T>, Receiver<T>> make_channel() {
  return korv::Channel<T>::make();
}

}  // namespace opc::ui
