// The connection dialog's "Test connection" of the TCP transports: resolve, connect to each
// address with a 1 s limit, close at once, and report one result.
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include <fmt/format.h>

#include "views/recordings/recordings.hpp"

namespace mb::ui {
namespace {

// Connects without blocking for longer than the limit; the error text when it failed.
std::optional<std::string> connect_within(const addrinfo& a, std::chrono::milliseconds limit) {
  // Non-blocking from creation, so connect returns at once and poll does the waiting. On a
  // blocking socket the kernel's own, much longer timeout would apply instead of the limit.
  const int fd = ::socket(a.ai_family, a.ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a.ai_protocol);
  if (fd < 0) return std::string(std::strerror(errno));
  std::optional<std::string> error;
  // A zero return means the connection is already up, so the error stays empty and the socket is
  // simply closed.
  if (::connect(fd, a.ai_addr, a.ai_addrlen) != 0) {
    if (errno != EINPROGRESS) {
      error = std::strerror(errno);
    } else {
      pollfd p{fd, POLLOUT, 0};
      const int ready = ::poll(&p, 1, static_cast<int>(limit.count()));
      if (ready == 0) {
        error = "connection timed out";
      } else if (ready < 0) {
        error = std::strerror(errno);
      } else {
        // Writable only means the attempt has ended; a refused connection wakes poll too. SO_ERROR
        // tells the two apart, with 0 for success.
        int so_error = 0;
        socklen_t len = sizeof so_error;
        ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &so_error, &len);
        if (so_error != 0) error = std::strerror(so_error);
      }
    }
  }
  ::close(fd);
  return error;
}

}  // namespace

void test_tcp_connection_worker(TcpTestJob job) {
  // Started before the lookup, so the milliseconds shown include name resolution and earlier
  // addresses that failed.
  const auto start = std::chrono::steady_clock::now();
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_family = AF_UNSPEC;
  addrinfo* found = nullptr;
  const std::string port = std::to_string(job.port);
  // getaddrinfo has its own error codes, hence gai_strerror rather than errno. On failure there is
  // no list to free.
  if (const int rc = ::getaddrinfo(job.host.c_str(), port.c_str(), &hints, &found); rc != 0) {
    job.result.send(TcpTestResult{false, fmt::format("Could not resolve {}", job.host), ::gai_strerror(rc)});
    return;
  }
  std::optional<std::string> last_error;
  for (const addrinfo* a = found; a != nullptr; a = a->ai_next) {
    // The limit holds per address, not for the whole test: a host with three silent addresses
    // takes about 3 s, plus the lookup.
    auto error = connect_within(*a, std::chrono::seconds(1));
    if (!error) {
      ::freeaddrinfo(found);
      const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
      job.result.send(TcpTestResult{true, "Connected", fmt::format("{} ms", ms.count())});
      return;
    }
    last_error = std::move(error);
  }
  ::freeaddrinfo(found);
  // When several addresses fail, the detail shows the error of the last one tried.
  job.result.send(TcpTestResult{false, fmt::format("Could not connect to {}:{}", job.host, job.port),
                                last_error.value_or("no address")});
}

}  // namespace mb::ui
