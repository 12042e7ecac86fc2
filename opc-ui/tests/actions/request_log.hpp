#pragma once
// The node-opcua test server's request log read back: one JSON object a line, all of them or
// those of one kind and service.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace opc::ui::testing {

// Every line of the log that parses, in the server's order; a line cut by a write still under
// way is left out.
inline std::vector<nlohmann::json> log_lines(const std::filesystem::path& file) {
  std::vector<nlohmann::json> out;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    auto parsed = nlohmann::json::parse(line, nullptr, false);
    if (!parsed.is_discarded()) out.push_back(std::move(parsed));
  }
  return out;
}

// The lines of one kind ("request", "response" or "detail") and service (any when empty).
inline std::vector<nlohmann::json> log_lines(const std::filesystem::path& file, const std::string& kind,
                                             const std::string& service = "") {
  std::vector<nlohmann::json> out;
  for (nlohmann::json& j : log_lines(file)) {
    if (j.value("kind", "") != kind) continue;
    if (!service.empty() && j.value("service", "") != service) continue;
    out.push_back(std::move(j));
  }
  return out;
}

}  // namespace opc::ui::testing
