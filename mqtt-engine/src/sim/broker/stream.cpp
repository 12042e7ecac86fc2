// The broker connection's byte stream.
#include "sim/broker/stream.hpp"

#include <openssl/ssl.h>

namespace mqtt::engine::sim {

using asio::experimental::as_tuple;

namespace {

// The plain socket under a stream (TCP or local), for calls both kinds share.
template <class S>
auto& socket_of(S& s) {
  if constexpr (requires { s.next_layer(); })
    return s.next_layer();
  else
    return s;
}

BrokerStream::Plain on_own_executor(asio::ip::tcp::socket s) {
  BrokerStream::Plain plain(io_context_of(s.get_executor()));
  if (!s.is_open()) return plain;
  std::error_code ec;
  const auto protocol = s.local_endpoint(ec).protocol();
  const auto fd = ec ? -1 : s.release(ec);
  if (!ec) plain.assign(protocol, fd, ec);
  return plain;
}

}  // namespace

BrokerStream::BrokerStream(asio::ip::tcp::socket s) : s_(on_own_executor(std::move(s))) {}

asio::awaitable<std::tuple<std::error_code, std::size_t>> BrokerStream::read_some(asio::mutable_buffer buf) {
  co_return co_await std::get<std::unique_ptr<Tls>>(s_)->async_read_some(buf, as_tuple(asio::use_awaitable));
}

std::size_t BrokerStream::read_now(asio::mutable_buffer buf, std::error_code& ec) {
  return with_stream([&](auto& x) -> std::size_t {
    auto& s = socket_of(x);
    if (!s.non_blocking()) s.non_blocking(true, ec);
    return s.read_some(buf, ec);
  });
}

bool BrokerStream::tls_handshake_done() {
  return SSL_is_init_finished(std::get<std::unique_ptr<Tls>>(s_)->native_handle()) == 1;
}

bool BrokerStream::tls_shutdown_sent() {
  return (SSL_get_shutdown(std::get<std::unique_ptr<Tls>>(s_)->native_handle()) & SSL_SENT_SHUTDOWN) != 0;
}

void BrokerStream::shutdown_plain() {
  with_stream([](auto& x) {
    std::error_code ignored;
    socket_of(x).shutdown(asio::socket_base::shutdown_send, ignored);
  });
}

void BrokerStream::close() {
  with_stream([](auto& x) {
    std::error_code ignored;
    socket_of(x).close(ignored);
  });
}

}  // namespace mqtt::engine::sim
