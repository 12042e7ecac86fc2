#include "transport/tcp_connection.hpp"

#include <asio/co_spawn.hpp>
#include <asio/connect.hpp>
#include <asio/detached.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/read.hpp>
#include <asio/use_awaitable.hpp>
#include <cstring>

namespace ua {

namespace {
constexpr auto use_tuple = asio::experimental::as_tuple(asio::use_awaitable);
}

TcpConnection::TcpConnection(asio::any_io_executor executor) : socket_(executor) {}
TcpConnection::TcpConnection(asio::ip::tcp::socket socket) : socket_(std::move(socket)) {}

asio::awaitable<std::expected<void, Error>> TcpConnection::connect(const EndpointAddress& address) {
  asio::ip::tcp::resolver resolver(socket_.get_executor());
  auto [rec, results] = co_await resolver.async_resolve(address.host, std::to_string(address.port), use_tuple);
  if (rec)
    co_return std::unexpected(Error{status::BadCommunicationError, "cannot resolve `" + address.host + "`: " + rec.message()});
  auto [cec, endpoint] = co_await asio::async_connect(socket_, results, use_tuple);
  if (cec) {
    std::string where = address.host + ":" + std::to_string(address.port);
    for (const auto& r : results) {
      where = r.endpoint().address().to_string() + ":" + std::to_string(r.endpoint().port());
      break;
    }
    co_return std::unexpected(Error{status::BadCommunicationError, "cannot connect to " + where + ": " + cec.message()});
  }
  asio::error_code ignored;
  socket_.set_option(asio::ip::tcp::no_delay(true), ignored);
  co_return std::expected<void, Error>{};
}

asio::awaitable<std::expected<std::vector<std::uint8_t>, Error>> TcpConnection::read_chunk(std::uint32_t receive_buffer) {
  auto closed = [this](const asio::error_code& ec) {
    // The peer ended the connection; an aborted read or a closed descriptor is this end's own close.
    if (ec == asio::error::eof || ec == asio::error::connection_reset)
      return peer_error(status::BadConnectionClosed, "the " + peer_name_ + " closed the connection");
    if (ec == asio::error::operation_aborted || ec == asio::error::bad_descriptor)
      return Error{status::BadConnectionClosed, "the " + peer_name_ + " closed the connection"};
    return Error{status::BadConnectionClosed, "the connection failed: " + ec.message()};
  };
  std::vector<std::uint8_t> chunk(8);
  auto [ec, n] = co_await asio::async_read(socket_, asio::buffer(chunk), use_tuple);
  if (ec) co_return std::unexpected(closed(ec));
  auto header = parse_chunk_header(chunk, receive_buffer);
  if (!header) co_return std::unexpected(header.error());
  chunk.resize(header->size);
  auto [ec2, n2] = co_await asio::async_read(socket_, asio::buffer(chunk.data() + 8, chunk.size() - 8), use_tuple);
  if (ec2) co_return std::unexpected(closed(ec2));
  co_return chunk;
}

void TcpConnection::write(std::vector<std::uint8_t> chunk) {
  queued_bytes_ += chunk.size();
  queue_.push_back(std::move(chunk));
  if (writing_) return;
  writing_ = true;
  asio::co_spawn(socket_.get_executor(), [self = shared_from_this()]() { return self->drain(); }, asio::detached);
}

asio::awaitable<void> TcpConnection::drain() {
  while (!queue_.empty()) {
    // Gather what is queued into one write; what leaves is counted off as it goes, so a slow
    // reader makes room a little at a time.
    std::vector<asio::const_buffer> buffers;
    const std::size_t count = std::min<std::size_t>(queue_.size(), 64);
    buffers.push_back(asio::buffer(queue_.front()) + front_sent_);
    for (std::size_t i = 1; i < count; ++i) buffers.push_back(asio::buffer(queue_[i]));
    in_flight_ = count;
    auto [ec, n] = co_await socket_.async_write_some(buffers, use_tuple);
    in_flight_ = 0;
    queued_bytes_ -= n;
    for (std::size_t left = n; !queue_.empty();) {
      const std::size_t rest = queue_.front().size() - front_sent_;
      if (left < rest) {
        front_sent_ += left;
        break;
      }
      left -= rest;
      queue_.pop_front();
      front_sent_ = 0;
    }
    if (!over_bound()) wake_room_waiter();
    if (ec) {
      queue_.clear();
      queued_bytes_ = 0;
      front_sent_ = 0;
      writing_ = false;
      wake_room_waiter();
      if (on_error_) on_error_(peer_error(status::BadConnectionClosed, "the " + peer_name_ + " closed the connection"));
      co_return;
    }
  }
  writing_ = false;
  if (finishing_) {
    asio::error_code ignored;
    socket_.shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
  }
}

void TcpConnection::wake_room_waiter() {
  if (room_) room_->cancel();
}

asio::awaitable<bool> TcpConnection::wait_for_room(std::chrono::milliseconds limit) {
  auto self = shared_from_this();
  const auto deadline = std::chrono::steady_clock::now() + limit;
  auto timer = std::make_shared<asio::steady_timer>(socket_.get_executor());
  room_ = timer;
  while (over_bound() && socket_.is_open() && std::chrono::steady_clock::now() < deadline) {
    timer->expires_at(deadline);
    co_await timer->async_wait(use_tuple);
  }
  if (room_ == timer) room_.reset();
  co_return socket_.is_open() && !over_bound();
}

void TcpConnection::drop_unsent() {
  while (queue_.size() > in_flight_) {
    queued_bytes_ -= queue_.back().size();
    queue_.pop_back();
  }
}

void TcpConnection::close_after_sending(std::chrono::milliseconds limit) {
  if (finishing_ || !socket_.is_open()) return;
  finishing_ = true;
  if (!writing_) {
    asio::error_code ignored;
    socket_.shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
  }
  asio::co_spawn(
      socket_.get_executor(), [self = shared_from_this(), limit]() { return self->read_until_closed(limit); },
      asio::detached);
}

asio::awaitable<void> TcpConnection::read_until_closed(std::chrono::milliseconds limit) {
  auto self = shared_from_this();
  auto deadline = std::make_shared<asio::steady_timer>(socket_.get_executor());
  deadline->expires_after(limit);
  deadline->async_wait([self](const asio::error_code& e) {
    if (!e) self->close();
  });
  std::vector<std::uint8_t> dropped(16384);
  for (;;) {
    auto [e, n] = co_await socket_.async_read_some(asio::buffer(dropped), use_tuple);
    if (e) break;
  }
  deadline->cancel();
  close();
}

void TcpConnection::close() {
  wake_room_waiter();
  asio::error_code ignored;
  socket_.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
  socket_.close(ignored);
}

}  // namespace ua
