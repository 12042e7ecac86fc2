#pragma once
// tests/peers/mqtt_fake_broker.py, a broker that plays a script of bytes: what mosquitto never
// sends (malformed packets, AUTH, alias misuse), or nothing at all. It writes the port it
// listens on to a file and logs every packet the client sends.
#include <fmt/format.h>

#include <sstream>
#include <string>
#include <vector>

#include "korv_test/process.hpp"
#include "korv_test/temp_dir.hpp"
#include "mqtt/types.hpp"

namespace mqtt::engine::probe {

struct FakeBroker {
  korv_test::TempDir dir{"mqtt-fake-broker"};
  korv_test::Process process;
  int port = 0;

  explicit FakeBroker(const std::string& script) {
    korv_test::write_file(dir / "script.json", script);
    korv_test::SpawnOptions o;
    o.stdout_file = dir / "broker.log";
    process = korv_test::Process({"/usr/bin/python3", std::string(KORVEL_SOURCE_DIR) + "/tests/peers/mqtt_fake_broker.py", "--script",
                                  (dir / "script.json").string(), "--port-file", (dir / "port").string()},
                                 o);
    EXPECT_TRUE(korv_test::wait_for_file(dir / "port", std::chrono::seconds(10)));
    port = std::stoi(korv_test::read_file(dir / "port"));
  }

  // The packets the client sent, in order.
  std::vector<Bytes> received() const {
    std::vector<Bytes> out;
    std::istringstream in(korv_test::read_file(dir / "broker.log"));
    for (std::string line; std::getline(in, line);) {
      if (!line.starts_with("recv ")) continue;
      Bytes b;
      for (std::size_t i = 5; i + 1 < line.size(); i += 2) b.push_back(static_cast<std::uint8_t>(std::stoi(line.substr(i, 2), nullptr, 16)));
      out.push_back(b);
    }
    return out;
  }

  // The reason code of the client's DISCONNECT, once it shows.
  std::optional<std::uint8_t> disconnect_reason() const {
    std::optional<std::uint8_t> reason;
    korv_test::wait_until(
        [&] {
          for (const auto& b : received())
            if (!b.empty() && b[0] == 0xE0) {
              reason = b.size() > 2 ? b[2] : 0;
              return true;
            }
          return false;
        },
        std::chrono::seconds(5));
    return reason;
  }
};

inline constexpr const char* connack = "20 03 00 00 00";

inline std::string script(std::vector<std::string> sends, bool answer = true) {
  std::string s = "[{\"recv\": 1}";
  if (answer) s += fmt::format(", {{\"send\": \"{}\"}}", connack);
  for (const auto& step : sends) s += ", " + step;
  return s + ", {\"wait_close\": true}]";
}
inline std::string send(const std::string& hex) { return fmt::format("{{\"send\": \"{}\"}}", hex); }

}  // namespace mqtt::engine::probe
