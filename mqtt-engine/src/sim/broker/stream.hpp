#pragma once
// The byte stream of one broker connection: plain TCP, TLS over it, or a local socket pair
// (for feeding the session bytes in-process). One read and one write may be outstanding at once.
#include <asio.hpp>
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

  asio::awaitable<std::tuple<std::error_code, std::size_t>> read_some(asio::mutable_buffer buf);
  // Writes every buffer, in order.
  asio::awaitable<std::error_code> write(const std::vector<asio::const_buffer>& bufs);
  // TLS: our close_notify once (never waiting for the peer's); then the TCP write side.
  asio::awaitable<void> shutdown_write();
  void close();

 private:
  std::variant<asio::ip::tcp::socket, std::unique_ptr<Tls>, asio::local::stream_protocol::socket> s_;
  bool shutdown_started_ = false;
};

}  // namespace mqtt::engine::sim
