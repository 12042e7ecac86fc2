#pragma once
// The byte stream of one broker connection: plain TCP, TLS over it, or a local socket pair
// (for feeding the session bytes in-process). One read and one write may be outstanding at once.
#include <asio.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/local/stream_protocol.hpp>
#include <asio/ssl.hpp>
#include <memory>
#include <tuple>
#include <variant>
#include <vector>

namespace mqtt::engine::sim {

class BrokerStream {
 public:
  using Tls = asio::ssl::stream<asio::ip::tcp::socket>;
  explicit BrokerStream(asio::ip::tcp::socket s) : s_(std::move(s)) {}
  explicit BrokerStream(std::unique_ptr<Tls> s) : s_(std::move(s)) {}
  explicit BrokerStream(asio::local::stream_protocol::socket s) : s_(std::move(s)) {}

  bool is_tls() const { return std::holds_alternative<std::unique_ptr<Tls>>(s_); }
  asio::any_io_executor get_executor() {
    return std::visit([](auto& x) -> asio::any_io_executor {
      if constexpr (requires { x->next_layer(); })
        return x->get_executor();
      else
        return x.get_executor();
    }, s_);
  }
  // TLS only: reads into `buf`.
  asio::awaitable<std::tuple<std::error_code, std::size_t>> read_some(asio::mutable_buffer buf);
  // Plain sockets: reads what is there without waiting.
  std::size_t read_now(asio::mutable_buffer buf, std::error_code& ec);

  // Plain sockets: calls `ready(error)` once there is something to read.
  template <class Ready>
  void async_wait_readable(Ready&& ready) {
    std::visit([&](auto& x) {
      if constexpr (!requires { x->next_layer(); }) x.async_wait(asio::socket_base::wait_read, std::forward<Ready>(ready));
    }, s_);
  }

  // Writes every buffer, in order, then calls `done(error, bytes)`.
  template <class Done>
  void async_write(const std::vector<asio::const_buffer>& bufs, Done&& done) {
    std::visit([&](auto& x) {
      if constexpr (requires { x->next_layer(); })
        asio::async_write(*x, bufs, std::forward<Done>(done));
      else
        asio::async_write(x, bufs, std::forward<Done>(done));
    }, s_);
  }
  // TLS: our close_notify once (never waiting for the peer's; the wait ends when the stream
  // is closed, and `keep` holds the stream's owner until then); plain: the write side.
  template <class Keep>
  void shutdown_write(Keep keep) {
    if (auto* t = std::get_if<std::unique_ptr<Tls>>(&s_)) {
      if (tls_handshake_done() && !shutdown_started_) {
        shutdown_started_ = true;
        (*t)->async_shutdown([keep = std::move(keep)](std::error_code) {});
      }
      return;
    }
    shutdown_plain();
  }
  void close();

 private:
  std::variant<asio::ip::tcp::socket, std::unique_ptr<Tls>, asio::local::stream_protocol::socket> s_;
  bool tls_handshake_done();
  void shutdown_plain();
  bool shutdown_started_ = false;
};

}  // namespace mqtt::engine::sim
