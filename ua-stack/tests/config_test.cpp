// Configuration messages, endpoint URLs, status names and host name.
#include <gtest/gtest.h>

#include "ua/client_config.hpp"
#include "ua/endpoint_url.hpp"
#include "ua/host_name.hpp"
#include "ua/types/error.hpp"

namespace ua {
namespace {

// Pins the exact texts and numbers that configuration checks, endpoint parsing and status lookup
// give. Each test stands alone, shares no state and needs no server. Messages are compared as
// whole strings, so a change of wording in the library has to be made here too.
TEST(ClientConfig, ValidateNamesEveryProblem) {
  ClientConfig c;
  EXPECT_TRUE(c.validate().empty());
  c.application_uri.clear();
  // 4096 lies under the 8192 floor of both sizes. The vector comparison also fixes the order of
  // the problems and rules out extra ones.
  c.receive_buffer_size = 4096;
  c.max_message_size = 4096;
  c.request_timeout_ms = 0;
  const std::vector<std::string> expected = {
      "the application URI is empty", "the receive buffer of 4096 bytes is below 8192",
      "the maximum message size of 4096 bytes is below 8192", "the request timeout is 0 ms"};
  EXPECT_EQ(c.validate(), expected);
  // 16 MiB is exactly 256 chunks of 65536 bytes; one byte over a single chunk, 65537, rounds up to
  // 2.
  EXPECT_EQ(chunk_count_for(16 * 1024 * 1024), 256u);
  EXPECT_EQ(chunk_count_for(65537), 2u);
}

TEST(EndpointUrl, SplitsHostPortAndPath) {
  struct Case {
    std::string url;
    std::string host;
    std::uint16_t port;
    std::string path;
  };
  // A missing port becomes 4840, the scheme matches in either case, an IPv6 host loses its
  // brackets, and a lone slash stays as the path.
  const Case good[] = {
      {"opc.tcp://plc:4841/UA/Server", "plc", 4841, "/UA/Server"},
      {"opc.tcp://127.0.0.1", "127.0.0.1", 4840, ""},
      {"OPC.TCP://[::1]:48401", "::1", 48401, ""},
      {"opc.tcp://host/", "host", 4840, "/"},
  };
  for (const auto& c : good) {
    auto a = parse_opc_tcp_url(c.url);
    ASSERT_TRUE(a) << c.url;
    EXPECT_EQ(a->host, c.host);
    EXPECT_EQ(a->port, c.port);
    EXPECT_EQ(a->path, c.path);
  }
  for (const std::string bad : {"http://plc:4840", "opc.tcp://", "opc.tcp://:4840", "opc.tcp://plc:", "opc.tcp://plc:99999",
                                "opc.tcp://plc:48x"}) {
    auto a = parse_opc_tcp_url(bad);
    ASSERT_FALSE(a) << bad;
    EXPECT_EQ(a.error().message(), "Bad_TcpEndpointUrlInvalid: `" + bad + "` is not an opc.tcp URL with a host");
  }
}

TEST(StatusNames, ComeFromTheStatusTable) {
  EXPECT_EQ(status_name(0), "Good");
  EXPECT_EQ(status_name(0x800A0000), "Bad_Timeout");
  EXPECT_EQ(status_name(0x80830000), "Bad_TcpEndpointUrlInvalid");
  // The low 16 bits differ from plain 0x800A0000, yet the name is the same. The next code has no
  // name and comes back as hex.
  EXPECT_EQ(status_name(0x800A0400), "Bad_Timeout");
  EXPECT_EQ(status_name(0x80FF0000), "0x80FF0000");
  EXPECT_EQ((Error{0x80AE0000, "the server closed the connection"}.message()),
            "Bad_ConnectionClosed: the server closed the connection");
  EXPECT_FALSE(host_name().empty());
}

}  // namespace
}  // namespace ua
