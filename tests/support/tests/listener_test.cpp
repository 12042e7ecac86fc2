// Whose listener is on a port: this process's own socket is found as its own, and a program
// handed a port that another process took meanwhile is told so at once, naming the taker.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "korv_test/listener.hpp"
#include "korv_test/process.hpp"

namespace {

using namespace std::chrono_literals;

// A listening socket on 127.0.0.1 and the port it got.
struct Listening {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  std::uint16_t port = 0;
  Listening() {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(fd, 4) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
      port = ntohs(a.sin_port);
  }
  ~Listening() { ::close(fd); }
};

TEST(Listener, TheOwnListenerIsFoundAndAPortTakenByAnotherIsNamed) {
  Listening own;
  ASSERT_NE(own.port, 0);
  EXPECT_TRUE(korv_test::listens_on(::getpid(), own.port));
  EXPECT_EQ(korv_test::tcp_listener_pid(own.port), ::getpid());
  EXPECT_TRUE(korv_test::wait_for_own_listener(::getpid(), own.port, 5s));

  // Another program was to bind this port: it is told at once that this process holds it.
  korv_test::Process other({"sleep", "60"});
  const auto taken = korv_test::wait_for_own_listener(other.pid(), own.port, 60s);
  ASSERT_FALSE(taken);
  EXPECT_NE(taken.error().find("was taken by process " + std::to_string(::getpid())), std::string::npos)
      << taken.error();
  EXPECT_FALSE(korv_test::listens_on(other.pid(), own.port));
}

}  // namespace
