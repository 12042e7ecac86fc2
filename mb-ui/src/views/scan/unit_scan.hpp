#pragma once
// The unit-ID scan's model: its settings read from the typed texts, the estimate, the FTDI
// latency hint, the status text, and the result rows with the guess of which map fits a unit.
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mb/engine/model.hpp"
#include "mb/map.hpp"

namespace mb::ui {

struct UnitScanSettings {
  std::uint8_t from = 1;
  std::uint8_t to = 247;
  std::uint32_t timeout_ms = 50;
  bool operator==(const UnitScanSettings&) const = default;
};
// The settings, or the first failing check's sentence.
std::expected<UnitScanSettings, std::string> read_unit_scan_settings(std::string_view from, std::string_view to,
                                                                     std::string_view timeout);
// "247 × 50 ms ≈ 12.4 s", or "—".
std::string unit_scan_estimate(const std::expected<UnitScanSettings, std::string>& settings);
// "each probe is its own socket transaction" on a socket line, else "worst case 12.4 s".
std::string unit_scan_cost_note(const std::expected<UnitScanSettings, std::string>& settings, bool socket_line);
// The FTDI latency hint from the devices' average latencies in microseconds, or none.
std::optional<std::string> ftdi_latency_hint(const std::vector<std::uint32_t>& average_latency_us,
                                             std::uint32_t latency_timer_ms, std::uint32_t timeout_ms);
// "Not run yet", "Probing unit 7 of 1–247", "Stopped after 3 of 8", "Finished 12 s ago".
std::string unit_scan_status_text(const engine::ScanState* run, std::uint64_t now_us);
// The read a unit-ID scan asks each unit, by the "probe" choice: 3, 4 or 1.
std::uint8_t probe_function(std::size_t choice);
// The results' value column: "holding 0", "input 0" or "coil 0".
std::string_view probe_value_title(std::uint8_t function);

struct MapGuess {
  std::string file;
  std::string reason;
  bool operator==(const MapGuess&) const = default;
};
struct UnitScanRow {
  engine::UnitScanHit hit;
  std::optional<std::string> configured;  // the device's name when the unit is one
  std::optional<MapGuess> guess;
};
// The map file that fits an unconfigured unit's answer: the first parsed map in file-name order
// whose holding register 0 reads the word plausibly, or a coil-only map for exception 02.
std::optional<MapGuess> map_guess(const engine::UnitScanHit& hit, const std::map<std::string, const DeviceMap*>& maps);
// One row per hit; the map guess only for FC03 runs.
std::vector<UnitScanRow> unit_scan_rows(const std::vector<engine::UnitScanHit>& hits,
                                        const std::vector<std::pair<std::uint8_t, std::string>>& devices,
                                        const std::map<std::string, const DeviceMap*>& maps, std::uint8_t function);

// The device "Unit {}" added to a profile for a scanned unit, devices sorted by unit; false when
// the unit is already a device.
bool add_scanned_device(engine::ConnectionProfile& profile, std::uint8_t unit, std::optional<std::string> map_file);

}  // namespace mb::ui
