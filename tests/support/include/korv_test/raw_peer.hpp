#pragma once
// A raw loopback TCP peer for hostile-client tests: it connects, sends what the test gives (a UA
// HEL with any buffer sizes, or nothing at all), reads whole UA TCP messages with a deadline
// and tells when the server closes.
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace korv_test {

// A test that holds hundreds of sockets raises its own soft descriptor limit to the hard one.
inline void raise_descriptor_limit() {
  rlimit r{};
  if (::getrlimit(RLIMIT_NOFILE, &r) == 0 && r.rlim_cur < r.rlim_max) {
    r.rlim_cur = r.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &r);
  }
}

class RawPeer {
 public:
  // Connects to 127.0.0.1:port; `ok()` says whether it did.
  explicit RawPeer(int port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) close();
  }
  ~RawPeer() { close(); }
  RawPeer(const RawPeer&) = delete;
  RawPeer& operator=(const RawPeer&) = delete;
  RawPeer(RawPeer&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }

  bool ok() const { return fd_ >= 0; }
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

  // HEL with protocol version 0, the sizes given, MaxMessageSize 0, MaxChunkCount 0 and the URL.
  bool send_hello(std::uint32_t receive_buffer, std::uint32_t send_buffer, const std::string& url) {
    std::vector<std::uint8_t> m = {'H', 'E', 'L', 'F', 0, 0, 0, 0};
    for (std::uint32_t v : {0u, receive_buffer, send_buffer, 0u, 0u}) put(m, v);
    put(m, static_cast<std::uint32_t>(url.size()));
    m.insert(m.end(), url.begin(), url.end());
    const auto size = static_cast<std::uint32_t>(m.size());
    std::memcpy(m.data() + 4, &size, 4);
    return send_bytes(m);
  }
  bool send_bytes(const std::vector<std::uint8_t>& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
      const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return false;
      sent += static_cast<std::size_t>(n);
    }
    return true;
  }

  struct Message {
    std::string type;                 // "ACK", "ERR", ...
    std::vector<std::uint8_t> bytes;  // the whole message, header included
    // For ERR: the status and the reason.
    std::uint32_t error_status() const { return bytes.size() >= 12 ? u32(8) : 0; }
    std::string error_reason() const {
      if (bytes.size() < 16) return {};
      const std::uint32_t n = u32(12);
      if (n == 0xFFFFFFFFu || 16 + n > bytes.size()) return {};
      return std::string(bytes.begin() + 16, bytes.begin() + 16 + n);
    }
    std::uint32_t u32(std::size_t at) const {
      std::uint32_t v;
      std::memcpy(&v, bytes.data() + at, 4);
      return v;
    }
  };
  // The next whole message, or none when the peer closed, or the deadline passed first
  // (`timed_out()` tells which).
  std::optional<Message> read_message(std::chrono::milliseconds limit) {
    timed_out_ = false;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::vector<std::uint8_t> got;
    std::size_t want = 8;
    while (got.size() < want) {
      if (!wait_readable(deadline)) return std::nullopt;
      std::uint8_t buf[4096];
      const ssize_t n = ::recv(fd_, buf, std::min(sizeof buf, want - got.size()), 0);
      if (n <= 0) return std::nullopt;
      got.insert(got.end(), buf, buf + n);
      if (got.size() == 8 && want == 8) {
        std::uint32_t size;
        std::memcpy(&size, got.data() + 4, 4);
        if (size < 8 || size > (1u << 24)) return std::nullopt;
        want = size;
      }
    }
    return Message{std::string(got.begin(), got.begin() + 3), std::move(got)};
  }
  // Whether the peer closed within the limit (bytes it sends before are read and dropped).
  bool closed_within(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      if (!wait_readable(deadline)) return false;
      std::uint8_t buf[4096];
      const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
      if (n <= 0) return true;
    }
  }
  bool timed_out() const { return timed_out_; }
  int fd() const { return fd_; }

 private:
  static void put(std::vector<std::uint8_t>& m, std::uint32_t v) {
    std::uint8_t b[4];
    std::memcpy(b, &v, 4);
    m.insert(m.end(), b, b + 4);
  }
  bool wait_readable(std::chrono::steady_clock::time_point deadline) {
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) {
        timed_out_ = true;
        return false;
      }
      pollfd p{fd_, POLLIN, 0};
      const int r = ::poll(&p, 1, static_cast<int>(left.count()));
      if (r > 0) return true;
      if (r == 0) {
        timed_out_ = true;
        return false;
      }
    }
  }
  int fd_ = -1;
  bool timed_out_ = false;
};

}  // namespace korv_test
