#pragma once
// A connected TCP pair on loopback for the simulator's socket tests: `client` sends, `served` is
// the serving side's socket, accepted with `accept_flags`. Both are -1 when the pair could not
// be made; both are closed with the pair.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

struct LoopbackPair {
  int client = -1, served = -1;

  explicit LoopbackPair(int accept_flags = SOCK_CLOEXEC) {
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(listener, 1) == 0 &&
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &size) == 0) {
      client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      if (::connect(client, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0)
        served = ::accept4(listener, nullptr, nullptr, accept_flags);
    }
    ::close(listener);
  }
  ~LoopbackPair() {
    for (int fd : {client, served})
      if (fd >= 0) ::close(fd);
  }
  LoopbackPair(const LoopbackPair&) = delete;
  LoopbackPair& operator=(const LoopbackPair&) = delete;
};
