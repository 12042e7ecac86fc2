// Broker URLs: schemes, ports and hosts with their refusals; "~/" paths under HOME.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "env_guard.hpp"
#include "store/broker_url.hpp"

namespace {

using namespace mqtt::ui;

// The test branches on `error` alone, so a row that fills it has its `host`, `port` and `tls`
// ignored.
struct Case {
  std::string url;
  std::string host;  // empty: refused with `error`
  std::uint16_t port = 0;
  bool tls = false;
  std::string error;
};

TEST(MqttBrokerUrl, SchemesPortsAndHosts) {
  const std::vector<Case> cases = {
      {" MQTT://Host ", "Host", 1883, false, ""},
      {"\u00A0mqtt://h\u2003", "h", 1883, false, ""},
      {"mqtts://host", "host", 8883, true, ""},
      {"tcp://host:1884", "host", 1884, false, ""},
      {"tls://host", "host", 8883, true, ""},
      {"ssl://host", "host", 8883, true, ""},
      {"SSL://host:1", "host", 1, true, ""},
      {"mqtt://host:1883/", "host", 1883, false, ""},
      {"mqtt://host:1883///", "host", 1883, false, ""},
      {"mqtt://host/path", "host/path", 1883, false, ""},
      {"mqtt://host:+1883", "host", 1883, false, ""},
      {"mqtt://host:0", "host", 0, false, ""},
      {"mqtt://host:65535", "host", 65535, false, ""},
      {"mqtt://user@host:1883", "user@host", 1883, false, ""},
      {"mqtt://[::1]:1883", "::1", 1883, false, ""},
      {"mqtts://[fe80::1%eth0]:8884", "fe80::1%eth0", 8884, true, ""},
      // A bracketed host without a port takes the scheme's port.
      {"mqtt://[::1]", "::1", 1883, false, ""},
      {"mqtts://[2001:db8::5]/", "2001:db8::5", 8883, true, ""},
      {"mqtt://host:", "", 0, false, "The URL has no port after its colon"},
      {"mqtt://h:", "", 0, false, "The URL has no port after its colon"},
      {"mqtt://host:+", "", 0, false, "+ is not a port"},
      {"mqtt://host:65536", "", 0, false, "65536 is not a port"},
      {"mqtt://host:70000", "", 0, false, "70000 is not a port"},
      {"mqtt://host:-1", "", 0, false, "-1 is not a port"},
      {"mqtt://host:1883/path", "", 0, false, "1883/path is not a port"},
      {"mqtt://host:99999999999999999999", "", 0, false, "99999999999999999999 is not a port"},
      {"mqtt://:1883", "", 0, false, "The URL has no host"},
      {"mqtt://", "", 0, false, "The URL has no host"},
      {"mqtt:///", "", 0, false, "The URL has no host"},
      {"mqtt://[]:1883", "", 0, false, "The URL has no host"},
      {"ftp://host", "", 0, false, "Unknown scheme ftp://: use mqtt:// or mqtts://"},
      {"FTP://host", "", 0, false, "Unknown scheme ftp://: use mqtt:// or mqtts://"},
      {"://host", "", 0, false, "Unknown scheme ://: use mqtt:// or mqtts://"},
      {"WS://host", "", 0, false, "WebSocket brokers (ws://, wss://) are not supported yet"},
      {"wss://host:443", "", 0, false, "WebSocket brokers (ws://, wss://) are not supported yet"},
      {"host:1883", "", 0, false, "Write the URL as mqtt://host:port or mqtts://host:port"},
      {"", "", 0, false, "Write the URL as mqtt://host:port or mqtts://host:port"},
  };
  for (const Case& c : cases) {
    auto got = parse_broker_url(c.url);
    if (c.error.empty()) {
      // ASSERT ends the whole test at the first wrong outcome, which keeps the next line from
      // dereferencing a result that holds no value. The message, and so `error()`, is evaluated
      // only on failure.
      ASSERT_TRUE(got) << c.url << ": " << got.error();
      // The outer parentheses keep the commas of the braced initialiser from being taken as macro
      // argument separators.
      EXPECT_EQ(*got, (BrokerEndpoint{c.host, c.port, c.tls})) << c.url;
    } else {
      ASSERT_FALSE(got) << c.url << " gave " << got->host;
      EXPECT_EQ(got.error(), c.error) << c.url;
    }
  }
}

struct HomeGuard : mqtt_ui_test::EnvGuard {
  explicit HomeGuard(const char* home) : EnvGuard("HOME", home) {}
};

// Each block has its own guard, destroyed at the closing brace before the next one is built, so
// two settings of HOME never overlap.
TEST(MqttBrokerUrl, HomePathsExpandUnderHome) {
  {
    HomeGuard home("/home/ops");
    // Only a leading "~/" expands, after trimming; "~", "~ops/ca.pem" and "~\\pki" come back as
    // written.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"~/pki/ca.pem", "/home/ops/pki/ca.pem"},
        {"  ~/pki/ca.pem \t", "/home/ops/pki/ca.pem"},
        {"~", "~"},
        {"~/", "/home/ops/"},
        {"~\\pki", "~\\pki"},
        {"~ops/ca.pem", "~ops/ca.pem"},
        {"/etc/ca.pem", "/etc/ca.pem"},
        {"ca.pem", "ca.pem"},
        {"", ""},
    };
    for (const auto& [text, path] : cases) EXPECT_EQ(expand_home_path(text).string(), path) << text;
  }
  {
    // With a null home there is nothing to expand to, so the text must come back with its "~/".
    HomeGuard none(nullptr);
    EXPECT_EQ(expand_home_path("~/ca.pem").string(), "~/ca.pem");
  }
  {
    // A relative HOME is not used as a base; the result would otherwise depend on the working
    // directory.
    HomeGuard relative("relative/home");
    EXPECT_EQ(expand_home_path("~/ca.pem").string(), "~/ca.pem");
  }
}

}  // namespace
