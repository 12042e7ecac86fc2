#include "korv_test/ports.hpp"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <random>
#include <string>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korv_test {
namespace {

sockaddr_in loopback(std::uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

// The kernel hands out a port bound to 0 from its ephemeral range, the same range every
// outgoing connection's own end is drawn from: on a busy machine a port picked that way is soon
// the source port of some other test's connection, and the program the test hands it to cannot
// listen. So tests draw their ports from a band just below that range, where no connection's own
// end lands, and mark each one taken in a folder every test process shares, so two tests running
// side by side never pick the same one.
std::pair<int, int> ephemeral_range() {
  std::ifstream in("/proc/sys/net/ipv4/ip_local_port_range");
  int lo = 32768, hi = 60999;
  in >> lo >> hi;
  return {lo, hi};
}

// The band: 10,000 ports below the ephemeral range, or above it when it starts too low.
std::pair<int, int> test_band() {
  const auto [lo, hi] = ephemeral_range();
  if (lo > 11024) return {lo - 10000, lo - 1};
  if (hi < 55535) return {hi + 1, hi + 10000};
  return {0, 0};
}

bool pid_alive(pid_t pid) { return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM); }

// Marks `port` as this process's; false when a living process holds it already. A mark left by
// a process that has ended is taken over.
bool reserve(int port) {
  const std::string dir = "/tmp/korvel-test-ports-" + std::to_string(::getuid());
  ::mkdir(dir.c_str(), 0700);
  const std::string file = dir + "/" + std::to_string(port);
  for (int attempt = 0; attempt < 2; ++attempt) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      const std::string pid = std::to_string(::getpid());
      const bool written = ::write(fd, pid.data(), pid.size()) == static_cast<ssize_t>(pid.size());
      ::close(fd);
      if (written) return true;
      ::unlink(file.c_str());
      return false;
    }
    if (errno != EEXIST) return false;
    pid_t holder = 0;
    std::ifstream(file) >> holder;
    // A mark being written has no pid yet: it is someone's.
    if (holder == 0 || pid_alive(holder)) return false;
    ::unlink(file.c_str());
  }
  return false;
}

int kernel_port() {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  if (s < 0) return 0;
  sockaddr_in a = loopback(0);
  socklen_t len = sizeof a;
  int port = 0;
  if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0) {
    port = ntohs(a.sin_port);
  }
  ::close(s);
  return port;
}

}  // namespace

int free_port() {
  const auto [first, last] = test_band();
  if (first > 0) {
    static std::mt19937 pick(std::random_device{}() ^ static_cast<unsigned>(::getpid()));
    std::uniform_int_distribution<int> in_band(first, last);
    for (int attempt = 0; attempt < 500; ++attempt) {
      const int port = in_band(pick);
      if (reserve(port) && loopback_port_free(static_cast<std::uint16_t>(port))) return port;
    }
  }
  return kernel_port();
}

bool loopback_port_free(std::uint16_t port) {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  if (s < 0) return false;
  const sockaddr_in a = loopback(port);
  const bool ok = ::bind(s, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
  ::close(s);
  return ok;
}

bool loopback_port_open(std::uint16_t port) {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  if (s < 0) return false;
  const sockaddr_in a = loopback(port);
  const bool open = ::connect(s, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
  ::close(s);
  return open;
}

SilentListener::SilentListener(int backlog) {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) return;
  sockaddr_in a = loopback(0);
  socklen_t len = sizeof a;
  if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(fd_, backlog) == 0 &&
      ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port_ = ntohs(a.sin_port);
}

SilentListener::~SilentListener() {
  if (taken_ >= 0) ::close(taken_);
  if (fd_ >= 0) ::close(fd_);
}

bool SilentListener::hear(std::size_t bytes, std::chrono::milliseconds wait) {
  const auto until = std::chrono::steady_clock::now() + wait;
  auto ready = [&](int fd) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    pollfd p{fd, POLLIN, 0};
    return left.count() > 0 && ::poll(&p, 1, static_cast<int>(left.count())) == 1;
  };
  if (fd_ < 0 || taken_ >= 0 || !ready(fd_)) return false;
  taken_ = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
  std::size_t got = 0;
  char buf[256];
  while (taken_ >= 0 && got < bytes && ready(taken_)) {
    const auto n = ::read(taken_, buf, std::min(sizeof buf, bytes - got));
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  return got == bytes;
}

}  // namespace korv_test
