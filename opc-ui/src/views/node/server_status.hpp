#pragma once
// The Server page's status answer: the one Read of the Server object's standard nodes turned
// into the state, build information, operation limits and diagnostics counters it shows.
#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "model/connection_codes.hpp"
#include "opc/engine/ids.hpp"
#include "opc/engine/shared.hpp"

namespace opc::ui {

struct ServerLimit {
  std::string_view label;
  bool has_value = false;
  std::uint32_t value = 0;
};
struct ServerCounter {
  std::string_view label;
  std::string_view note;  // may be empty
  std::uint32_t value = 0;
  // Set when the server gave no value for the counter: the status it answered with
  // ("Bad_NodeIdUnknown"), or "no value". The page then shows "—", not a 0 it never read.
  std::optional<std::string> unread;
};

struct ServerStatusView {
  std::optional<std::string> failed;  // set: the Read failed with this text, nothing else holds
  std::optional<std::int64_t> start_ms;
  std::optional<std::int64_t> clock_offset_ms;  // the server's clock minus ours
  std::optional<double> min_sample_rate;
  std::string state_text = "Unknown";
  std::array<ServerLimit, 6> limits{};
  std::array<ServerCounter, 6> counters{};
  std::optional<std::string> build_number, software_version, product_uri, manufacturer, product_name;
  std::optional<std::string> server_uri;
  Stamp answered_at;
  double read_ms = 0;
  bool service_level_present = false;
  std::uint8_t service_level = 255;
  bool running = false;
  TriState diagnostics_enabled = TriState::Unknown;  // Unknown: not read
};

// The Server status Read waiting for its answer.
struct ServerStatusSlot {
  RequestId request;
  std::chrono::steady_clock::time_point posted{};
};

// The nodes the Server page reads (attribute 13 of each), in the order asked.
std::span<const NodeId> server_status_nodes();
// The view of the engine's answer to the slot's Read.
ServerStatusView server_status_view(const ResultEntry& answer, std::chrono::steady_clock::time_point posted);

}  // namespace opc::ui
