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
  // TLS only: reads into `buf`.
  asio::awaitable<std::tuple<std::error_code, std::size_t>> read_some(asio::mutable_buffer buf);
  // Plain sockets: waits until there is something to read, then reads what is there.
  asio::awaitable<std::tuple<std::error_code>> wait_readable();
  std::size_t read_now(asio::mutable_buffer buf, std::error_code& ec);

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
  // TLS: our close_notify once (never waiting for the peer's); plain: the write side.
  void shutdown_write();
  void close();

 private:
  std::variant<asio::ip::tcp::socket, std::unique_ptr<Tls>, asio::local::stream_protocol::socket> s_;
  bool shutdown_started_ = false;
};

}  // namespace mqtt::engine::sim
