#pragma once
// A TCP connection carrying UA TCP chunks: resolve and connect, read one chunk at a time, and a
// write queue that keeps chunks in the order they were queued, with a bound on its unsent bytes
// that a reader can wait on.
#include <asio/awaitable.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>
#include <chrono>
#include <cstdint>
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
  // The bytes queued and not yet sent.
  std::size_t queued_bytes() const { return queued_bytes_; }

  // How many unsent bytes the connection should hold. `write` still queues past it (a message
  // is never cut); a reader that produces answers checks `over_bound` and waits for room.
  void set_send_bound(std::size_t bytes) { send_bound_ = bytes; }
  std::size_t send_bound() const { return send_bound_; }
  bool over_bound() const { return queued_bytes_ > send_bound_; }
  // Waits until the unsent bytes are within the bound again: true then (or at once when they
  // are), false when `limit` passed first or the connection closed.
  asio::awaitable<bool> wait_for_room(std::chrono::milliseconds limit);
  // Drops the queued chunks that have not begun to leave; the write under way goes on.
  void drop_unsent();
  // The last words to a peer: what is queued still leaves, then the end of the stream; what the
  // peer sends meanwhile is read and dropped, so the close does not reset the connection. The
  // socket closes when the peer closes or after `limit`, whichever comes first.
  void close_after_sending(std::chrono::milliseconds limit);
  bool finishing() const { return finishing_; }

  // The text the peer is named by in "the server closed the connection".
  void set_peer_name(std::string name) { peer_name_ = std::move(name); }

 private:
  asio::awaitable<void> drain();
  asio::awaitable<void> read_until_closed(std::chrono::milliseconds limit);
  void wake_room_waiter();

  asio::ip::tcp::socket socket_;
  std::deque<std::vector<std::uint8_t>> queue_;
  std::size_t queued_bytes_ = 0;
  std::size_t in_flight_ = 0;   // chunks at the queue's front that the current write carries
  std::size_t front_sent_ = 0;  // bytes of the front chunk already sent
  std::size_t send_bound_ = SIZE_MAX;
  std::shared_ptr<asio::steady_timer> room_;  // the reader waiting in wait_for_room, if any
  bool writing_ = false;
  bool finishing_ = false;
  std::function<void(const Error&)> on_error_;
  std::string peer_name_ = "server";
};

}  // namespace ua
