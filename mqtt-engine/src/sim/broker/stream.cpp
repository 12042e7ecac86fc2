// The broker connection's byte stream.
#include "sim/broker/stream.hpp"

#include <asio/experimental/as_tuple.hpp>
#include <openssl/ssl.h>

namespace mqtt::engine::sim {

using asio::experimental::as_tuple;
using asio::ip::tcp;

namespace {

// The plain socket under the stream (TCP or local), for calls both kinds share.
template <class F>
decltype(auto) with_socket(auto& s, F&& f) {
  return std::visit(
      [&](auto& x) -> decltype(auto) {
        if constexpr (requires { x->next_layer(); })
          return f(x->next_layer());
        else
          return f(x);
      },
      s);
}

}  // namespace

asio::awaitable<std::tuple<std::error_code, std::size_t>> BrokerStream::read_some(asio::mutable_buffer buf) {
  if (auto* t = std::get_if<std::unique_ptr<Tls>>(&s_))
    co_return co_await (*t)->async_read_some(buf, as_tuple(asio::use_awaitable));
  co_return co_await with_socket(s_, [&](auto& s) { return s.async_read_some(buf, as_tuple(asio::use_awaitable)); });
}

asio::awaitable<std::error_code> BrokerStream::write(const std::vector<asio::const_buffer>& bufs) {
  std::error_code ec;
  if (auto* t = std::get_if<std::unique_ptr<Tls>>(&s_))
    std::tie(ec, std::ignore) = co_await asio::async_write(**t, bufs, as_tuple(asio::use_awaitable));
  else
    std::tie(ec, std::ignore) = co_await with_socket(
        s_, [&](auto& s) { return asio::async_write(s, bufs, as_tuple(asio::use_awaitable)); });
  co_return ec;
}

asio::awaitable<void> BrokerStream::shutdown_write() {
  if (auto* t = std::get_if<std::unique_ptr<Tls>>(&s_)) {
    // The shutdown writes our close_notify as it starts (the socket takes it at once), then
    // waits for the peer's; that wait ends when the connection is closed, unawaited.
    if (SSL_is_init_finished((*t)->native_handle()) && !shutdown_started_) {
      shutdown_started_ = true;
      (*t)->async_shutdown([](std::error_code) {});
    }
    co_return;
  }
  with_socket(s_, [](auto& s) {
    std::error_code ignored;
    s.shutdown(asio::socket_base::shutdown_send, ignored);
  });
}

void BrokerStream::close() {
  with_socket(s_, [](auto& s) {
    std::error_code ignored;
    s.close(ignored);
  });
}

}  // namespace mqtt::engine::sim
