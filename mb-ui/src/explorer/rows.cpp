/*
 * Turns the saved profiles and the engine's state into the sidebar's rows. `build_rows` takes each
 * profile in order, finds its engine state, which may be absent, and has `link_of` describe the
 * transport and `devices_of` judge the devices; it then sums their statuses into the row's counts.
 * Port labels go through a cache the caller owns, so a path is resolved only the first time it is
 * met. The rows own their strings and can outlive the model they were built from.
 */
#include "explorer/rows.hpp"
#include "views/device/block/block_write.hpp"
#include "views/common/line_text.hpp"

#include "views/views.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include <fmt/format.h>

namespace mb::ui {
namespace {

using engine::ConnectionState;
using engine::ConnectionStatus;
using engine::DeviceEntry;
using engine::DeviceStatus;
using engine::Parity;
using engine::TransportProfile;

// Returns a view into `path`, so the caller must keep that text alive or copy the result.
std::string_view after_last_separator(std::string_view path) {
  const auto at = path.find_last_of("/\\");
  if (at == std::string_view::npos) return path;
  const std::string_view last = path.substr(at + 1);
  // A pseudo-terminal's name is a bare number ("/dev/pts/3"): its folder goes with it, "pts/3".
  if (!last.empty() && last.find_first_not_of("0123456789") == std::string_view::npos && at > 0) {
    // Starting at `at - 1` skips the separator already found. In "/dev/pts/3" that one is at 8 and
    // the search gives 4, so the text from 5 on is "pts/3".
    const auto before = path.find_last_of("/\\", at - 1);
    return path.substr(before == std::string_view::npos ? 0 : before + 1);
  }
  return last;
}

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// Only a serial port touches `labels` and `resolve`. Its adapter name comes from the path as
// configured, because the resolved device path no longer carries the by-id name.
SidebarLink link_of(const TransportProfile& t, std::map<std::string, std::string>& labels, const PathResolver& resolve) {
  switch (t.kind) {
    case TransportProfile::Kind::Tcp: return TcpLink{t.host, t.port};
    case TransportProfile::Kind::RtuOverTcp: return RtuOverTcpLink{t.host, serial_line_text(t.line), t.line.baud, t.port};
    case TransportProfile::Kind::Simulator: return SimulatorLink{};
    case TransportProfile::Kind::Rtu: return SerialLink{port_label(t.path, labels, resolve), serial_line_text(t.line), by_id_name(t.path), t.line.baud};
  }
  return SimulatorLink{};
}

// Whether a register reading shows an alarm: a non-zero word on an enumerated register named
// with "alarm", else a set bit whose name holds "alarm".
bool alarm_in(const MapRegister& reg, std::uint16_t word) {
  if (contains(reg.name, "alarm") && !reg.extras->enum_labels.empty()) return word != 0;
  for (std::size_t b = 0; b < reg.extras->bits.size(); ++b) {
    if (contains(reg.extras->bits[b], "alarm") && (word >> (b % 16)) & 1u) return true;
  }
  return false;
}

bool shows_alarm(const DeviceEntry& d) {
  if (!d.map) return false;
  // Readings pair with registers by index, and the shorter list sets the limit, so a list not yet
  // filled is not read past its end.
  const std::size_t n = std::min(d.map->registers.size(), d.readings.size());
  for (std::size_t i = 0; i < n; ++i) {
    const auto& reading = d.readings[i];
    if (!reading) continue;
    // An empty reading counts as 0, which raises no alarm under either rule of `alarm_in`.
    const std::uint16_t word = reading->count > 0 ? reading->words[0] : 0;
    if (alarm_in(d.map->registers[i], word)) return true;
  }
  return false;
}

bool is_up(const ConnectionStatus& s) {
  return s.kind == ConnectionStatus::Kind::Connected || s.kind == ConnectionStatus::Kind::Serving;
}

// Without an engine state the devices come from the profile, all offline and with no register
// count. With one, the engine's list is used instead.
std::vector<SidebarDevice> devices_of(const ConnectionProfile& p, const ConnectionState* state, const MapsIndex* maps) {
  // Whether the device's page offers the block write: by the engine's map of the device, else
  // the maps folder's.
  const auto block_write = [&](const std::string& map_file, const DeviceMap* engine_map) {
    // The folder's map is consulted only when the engine has none for the device, so a running
    // device is judged by the map it runs with.
    if (!engine_map && maps) {
      if (const auto m = maps->find(map_file); m != maps->end()) engine_map = m->second.map.get();
    }
    return engine_map && block_write_offered(p, *engine_map);
  };
  std::vector<SidebarDevice> out;
  if (!state) {
    for (const auto& d : p.devices) {
      out.push_back(SidebarDevice{d.name, d.map_file, std::nullopt, 0, d.enabled, DeviceRowStatus::Offline, d.unit});
      out.back().block_write = block_write(d.map_file, nullptr);
    }
    return out;
  }
  const bool up = is_up(state->status);
  for (const auto& d : state->devices) {
    // Starts as Answering and is lowered by the first test that holds: connection down, then no
    // reply, then alarm. Old readings on a dropped connection therefore raise no alarm.
    SidebarDevice row{d.name, d.map_file, std::nullopt, d.map ? d.map->registers.size() : 0, d.enabled, DeviceRowStatus::Answering, d.unit};
    // Zero means no average yet and leaves the field empty. Others round up: 1500 µs gives 2 ms.
    if (d.average_latency_us != 0) row.reply_ms = (d.average_latency_us + 999) / 1000;
    row.block_write = block_write(d.map_file, d.map.get());
    if (!up) {
      row.status = DeviceRowStatus::Offline;
    } else if (d.status.kind == DeviceStatus::Kind::NoReply) {
      row.status = DeviceRowStatus::NotAnswering;
    } else if (shows_alarm(d)) {
      row.status = DeviceRowStatus::Alarm;
    }
    out.push_back(std::move(row));
  }
  return out;
}

}  // namespace

std::string by_id_name(std::string_view path) {
  std::string_view last = path.substr(path.find_last_of('/') == std::string_view::npos ? 0 : path.find_last_of('/') + 1);
  if (last.size() <= 3 || !last.starts_with("usb-")) return {};
  last.remove_prefix(4);
  const auto first_cut = last.find('_');
  if (first_cut == std::string_view::npos) return std::string(last);
  const auto second_cut = last.find('_', first_cut + 1);
  // Joins the first two parts between underscores, "FTDI" and "FT232R". With no second underscore
  // the count runs past the end and `substr` takes the rest.
  return fmt::format("{} {}", last.substr(0, first_cut), last.substr(first_cut + 1, second_cut - first_cut - 1));
}

PathResolver canonical_resolver() {
  return [](const std::string& path) -> std::optional<std::string> {
    // With an error code, a path that does not exist gives none instead of throwing.
    std::error_code ec;
    auto resolved = std::filesystem::canonical(path, ec);
    if (ec) return std::nullopt;
    return resolved.string();
  };
}

std::string port_label(const std::string& path, std::map<std::string, std::string>& cache, const PathResolver& resolve) {
  // Fallback labels are cached as well, so a path keeps its first label for as long as the cache
  // lives.
  if (auto it = cache.find(path); it != cache.end()) return it->second;
  std::string label;
  if (auto canonical = resolve(path)) {
    label = std::string(after_last_separator(*canonical));
  } else if (contains(path, "/by-id/")) {
    // Reached when the by-id link does not resolve, as with an adapter that is unplugged: the name
    // in the link still tells which one it was.
    label = by_id_name(path);
    if (label.empty()) label = "serial port";
  } else {
    label = std::string(after_last_separator(path));
  }
  cache.emplace(path, label);
  return label;
}

std::vector<SidebarNode> build_rows(const std::vector<ConnectionProfile>& profiles, const engine::SharedModel& model,
                                    std::map<std::string, std::string>& port_labels, const PathResolver& resolve,
                                    const MapsIndex* maps) {
  std::vector<SidebarNode> rows;
  rows.reserve(profiles.size());
  for (const auto& p : profiles) {
    const ConnectionState* state = engine::find_connection_state(model.connections, p.id);
    SidebarNode row;
    row.id = p.id;
    row.name = p.name;
    row.link = link_of(p.transport, port_labels, resolve);
    row.devices = devices_of(p, state, maps);
    for (const auto& d : row.devices) {
      row.errors += d.status == DeviceRowStatus::NotAnswering;
      row.alarms += d.status == DeviceRowStatus::Alarm;
    }
    if (state && state->status.kind == ConnectionStatus::Kind::Failed) {
      // A failed connection is not up, so its devices are all Offline and add nothing: the count
      // is exactly 1 here.
      ++row.errors;
      row.status_text = std::string(engine::failure_kind_name(state->status.failure));
    }
    if (state && p.transport.has_line()) {
      // A value that is not finite becomes 0 and the rest is held to 0–100 before the cast, which
      // is undefined for a float that `uint8_t` cannot hold.
      const float load = std::round(state->stats.occupancy);
      row.bus_load = static_cast<std::uint8_t>(std::clamp(std::isfinite(load) ? load : 0.0f, 0.0f, 100.0f));
    }
    row.up = state && is_up(state->status);
    row.serving = state && state->status.kind == ConnectionStatus::Kind::Serving;
    row.interval_ms = p.interval_ms;
    row.live_plant = p.live_plant;
    row.read_only = p.read_only;
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace mb::ui
