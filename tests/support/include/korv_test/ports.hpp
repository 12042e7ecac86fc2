#pragma once
// Loopback ports for tests: one that is free now, whether a given one can be bound, and whether
// something accepts connections on it.
#include <chrono>
#include <cstddef>
#include <cstdint>

namespace korv_test {

// A TCP port on 127.0.0.1 that is free now, outside the range the kernel draws connections'
// own ends from, and that no other test process is handed while this one runs (0 when none
// could be had).
int free_port();

// Whether a listening socket can be bound to 127.0.0.1:port right now.
bool loopback_port_free(std::uint16_t port);

// Whether a connection to 127.0.0.1:port is accepted right now (a server is up, or not gone).
bool loopback_port_open(std::uint16_t port);

// A listener on 127.0.0.1 that never accepts: a client's connection completes in the kernel's
// backlog and then hears nothing. Closed with the object; port 0 when it could not be made.
class SilentListener {
 public:
  explicit SilentListener(int backlog = 8);
  ~SilentListener();
  SilentListener(const SilentListener&) = delete;
  SilentListener& operator=(const SilentListener&) = delete;
  int port() const { return port_; }
  // Takes the next connection off the backlog and reads `bytes` bytes of what its client sent
  // within `wait`: true when they came. The connection is kept, answered nothing, and closed
  // with the listener.
  bool hear(std::size_t bytes, std::chrono::milliseconds wait);

 private:
  int fd_ = -1;
  int port_ = 0;
  int taken_ = -1;  // the connection `hear` took
};

}  // namespace korv_test
