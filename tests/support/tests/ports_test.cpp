// The ports tests hand their programs: none comes from the range the kernel draws connections'
// own ends from (where a busy machine's other connections would take it before the program
// listens), none is handed twice while its taker lives, and each can be bound.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <set>
#include <string>

#include "korv_test/ports.hpp"

namespace {

TEST(FreePorts, OutsideTheConnectionRangeDistinctAndMarkedAsThisProcesss) {
  std::ifstream range("/proc/sys/net/ipv4/ip_local_port_range");
  int lo = 0, hi = 0;
  range >> lo >> hi;
  ASSERT_GT(hi, lo);
  std::set<int> seen;
  for (int i = 0; i < 300; ++i) {
    const int port = korv_test::free_port();
    ASSERT_GT(port, 0);
    EXPECT_TRUE(port < lo || port > hi) << port << " lies in " << lo << "-" << hi;
    EXPECT_TRUE(seen.insert(port).second) << port << " was handed twice";
    EXPECT_TRUE(korv_test::loopback_port_free(static_cast<std::uint16_t>(port))) << port;
    std::ifstream mark("/tmp/korvel-test-ports-" + std::to_string(::getuid()) + "/" + std::to_string(port));
    pid_t holder = 0;
    mark >> holder;
    EXPECT_EQ(holder, ::getpid()) << port;
  }
}

}  // namespace
