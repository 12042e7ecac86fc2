#pragma once
// Loopback ports that take connections and then fall silent: one where the kernel completes each
// connection into the backlog and nobody accepts or reads it, and one that answers each Hello
// with a valid Acknowledge and then reads and drops everything. Closed with the object.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace opc_test {

// A listening socket on a free loopback port, and its port; -1 and 0 when none could be had.
inline int loopback_listener(int& port) {
  port = 0;
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof a;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 16) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length) != 0) {
    ::close(fd);
    return -1;
  }
  port = ntohs(a.sin_port);
  return fd;
}

class SilentListener {
 public:
  SilentListener() { fd_ = loopback_listener(port_); }
  ~SilentListener() { close(); }
  SilentListener(const SilentListener&) = delete;
  SilentListener& operator=(const SilentListener&) = delete;

  // 0 when the port could not be had.
  int port() const { return port_; }
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// Accepts every connection, answers the first message (the Hello) with an Acknowledge of 64 KiB
// buffers and no limits, and never sends anything again.
class AcknowledgingListener {
 public:
  AcknowledgingListener() {
    listener_ = loopback_listener(port_);
    if (listener_ >= 0) thread_ = std::thread([this] { serve(); });
  }
  ~AcknowledgingListener() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    for (const auto& c : clients_) ::close(c.fd);
    if (listener_ >= 0) ::close(listener_);
  }
  AcknowledgingListener(const AcknowledgingListener&) = delete;
  AcknowledgingListener& operator=(const AcknowledgingListener&) = delete;

  // 0 when the port could not be had.
  int port() const { return port_; }
  // How many Hellos were acknowledged.
  int acknowledged() const { return acknowledged_; }

 private:
  struct Client {
    int fd;
    std::size_t read = 0;
    bool answered = false;
  };

  void serve() {
    while (!stop_) {
      std::vector<pollfd> fds{{listener_, POLLIN, 0}};
      for (const auto& c : clients_) fds.push_back({c.fd, POLLIN, 0});
      if (::poll(fds.data(), fds.size(), 50) <= 0) continue;
      if (fds[0].revents & POLLIN) {
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) clients_.push_back({fd});
      }
      for (std::size_t i = 1; i < fds.size(); ++i) {
        if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        Client& c = clients_[i - 1];
        std::uint8_t buf[4096];
        const ssize_t n = ::recv(c.fd, buf, sizeof buf, 0);
        if (n <= 0) continue;  // closed: dropped below
        c.read += static_cast<std::size_t>(n);
        // The Hello is at least 32 bytes; whatever follows it is dropped.
        if (!c.answered && c.read >= 32) {
          c.answered = true;
          std::vector<std::uint8_t> ack = {'A', 'C', 'K', 'F'};
          for (std::uint32_t v : {28u, 0u, 65535u, 65535u, 0u, 0u})
            for (int b = 0; b < 4; ++b) ack.push_back(static_cast<std::uint8_t>(v >> (8 * b)));
          if (::send(c.fd, ack.data(), ack.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(ack.size())) ++acknowledged_;
        }
      }
      std::erase_if(clients_, [&](const Client& c) {
        std::uint8_t probe;
        const ssize_t n = ::recv(c.fd, &probe, 1, MSG_PEEK | MSG_DONTWAIT);
        if (n == 0) {
          ::close(c.fd);
          return true;
        }
        return false;
      });
    }
  }

  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> acknowledged_{0};
  std::vector<Client> clients_;
  std::thread thread_;
};

}  // namespace opc_test
