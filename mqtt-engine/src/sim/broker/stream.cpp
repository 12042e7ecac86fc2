// The broker connection's byte stream.
#include "sim/broker/stream.hpp"

#include <asio/experimental/as_tuple.hpp>
#include <openssl/ssl.h>

namespace mqtt::engine::sim {

using asio::experimental::as_tuple;
using asio::ip::tcp;

tcp::socket& BrokerStream::tcp() {
  if (auto* s = std::get_if<tcp::socket>(&s_)) return *s;
  return std::get<std::unique_ptr<Tls>>(s_)->next_layer();
}

asio::awaitable<std::tuple<std::error_code, std::size_t>> BrokerStream::read_some(asio::mutable_buffer buf) {
  if (auto* s = std::get_if<tcp::socket>(&s_)) co_return co_await s->async_read_some(buf, as_tuple(asio::use_awaitable));
  co_return co_await std::get<std::unique_ptr<Tls>>(s_)->async_read_some(buf, as_tuple(asio::use_awaitable));
}

asio::awaitable<std::error_code> BrokerStream::write(const std::vector<asio::const_buffer>& bufs) {
  std::error_code ec;
  if (auto* s = std::get_if<tcp::socket>(&s_))
    std::tie(ec, std::ignore) = co_await asio::async_write(*s, bufs, as_tuple(asio::use_awaitable));
  else
    std::tie(ec, std::ignore) =
        co_await asio::async_write(*std::get<std::unique_ptr<Tls>>(s_), bufs, as_tuple(asio::use_awaitable));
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
  std::error_code ignored;
  tcp().shutdown(tcp::socket::shutdown_send, ignored);
}

void BrokerStream::close() {
  std::error_code ignored;
  tcp().close(ignored);
}

}  // namespace mqtt::engine::sim
