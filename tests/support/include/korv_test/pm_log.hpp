#pragma once
// Starts pymodbus's test server with its request log, and reads the log pymodbus's test server writes: one JSON object per request received.
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "korv_test/mb_engine_probe.hpp"

namespace mb::engine::probe {

struct PmRequest {
  double t = 0;
  int unit = 0;
  int fc = 0;
  int address = -1;
  int count = -1;
  std::vector<int> values;
  std::optional<int> value;
};

inline std::vector<PmRequest> read_pm_log(const std::filesystem::path& path) {
  std::vector<PmRequest> out;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    auto j = nlohmann::json::parse(line, nullptr, false);
    if (j.is_discarded() || !j.is_object()) continue;
    PmRequest r;
    r.t = j.value("t", 0.0);
    r.unit = j.value("unit", 0);
    r.fc = j.value("fc", 0);
    r.address = j.value("address", -1);
    r.count = j.value("count", -1);
    if (j.contains("values") && j["values"].is_array()) r.values = j["values"].get<std::vector<int>>();
    if (j.contains("value") && j["value"].is_number_integer()) r.value = j["value"].get<int>();
    out.push_back(std::move(r));
  }
  return out;
}

// pm_server.py serving Modbus TCP on a free loopback port, logging each request to `log`.
inline std::optional<Peer> start_logged_pm_server(const std::filesystem::path& folder, const std::filesystem::path& log) {
  return start_peer({"/usr/bin/python3", peers_dir() + "/pm_server.py", "--log", log.string(), "tcp", "127.0.0.1:0"},
                    folder, "pm");
}

}  // namespace mb::engine::probe
