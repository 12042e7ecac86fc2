#pragma once
// A TCP connection carrying UA TCP chunks: resolve and connect, read one chunk at a time, and a
// write queue that keeps chunks in the order they were queued.
#include <asio/awaitable.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <vector>

#include "transport/chunks.hpp"
#include "ua/endpoint_url.hpp"

namespace ua {

class TcpConnection : public std::enable_shared_from_this<TcpConnection> {
 public:
  explicit TcpConnection(asio::any_io_executor executor);
  explicit TcpConnection(asio::ip::tcp::socket socket);

  // Resolves the host off the caller's thread (Asio's resolver) and connects to its addresses in turn.
  asio::awaitable<std::expected<void, Error>> connect(const EndpointAddress& address);
  // The next chunk, whole; its size checked against `receive_buffer` before the body is read.
  asio::awaitable<std::expected<std::vector<std::uint8_t>, Error>> read_chunk(std::uint32_t receive_buffer);
  // Queues chunks for writing; they go out in the order queued. A write failure goes to `on_error`.
  void write(std::vector<std::uint8_t> chunk);
  void set_write_error_handler(std::function<void(const Error&)> handler) { on_error_ = std::move(handler); }
  void close();
  bool is_open() const { return socket_.is_open(); }
  std::size_t queued_bytes() const { return queued_bytes_; }

  // The text the peer is named by in "the server closed the connection".
  void set_peer_name(std::string name) { peer_name_ = std::move(name); }

 private:
  asio::awaitable<void> drain();

  asio::ip::tcp::socket socket_;
  std::deque<std::vector<std::uint8_t>> queue_;
  std::size_t queued_bytes_ = 0;
  bool writing_ = false;
  std::function<void(const Error&)> on_error_;
  std::string peer_name_ = "server";
};

}  // namespace ua
