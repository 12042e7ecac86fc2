// The broker connection's byte stream.
#include "sim/broker/stream.hpp"

#include <openssl/ssl.h>

namespace mqtt::engine::sim {

using asio::experimental::as_tuple;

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
  co_return co_await std::get<std::unique_ptr<Tls>>(s_)->async_read_some(buf, as_tuple(asio::use_awaitable));
}

std::size_t BrokerStream::read_now(asio::mutable_buffer buf, std::error_code& ec) {
  return with_socket(s_, [&](auto& s) -> std::size_t {
    if (!s.non_blocking()) s.non_blocking(true, ec);
    return s.read_some(buf, ec);
  });
}

bool BrokerStream::tls_handshake_done() {
  return SSL_is_init_finished(std::get<std::unique_ptr<Tls>>(s_)->native_handle()) == 1;
}

void BrokerStream::shutdown_plain() {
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
