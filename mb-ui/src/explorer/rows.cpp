#include "explorer/rows.hpp"
#include "views/device/block/block_write.hpp"
#include "views/common/line_text.hpp"

#include "views/device/refused.hpp"
#include "views/views.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include <fmt/format.h>

#include "mb/engine/failed_reads.hpp"
#include "mb/value.hpp"

namespace mb::ui {
namespace {

using engine::ConnectionState;
using engine::ConnectionStatus;
using engine::DeviceEntry;
using engine::DeviceStatus;
using engine::Parity;
using engine::TransportProfile;

std::string_view after_last_separator(std::string_view path) {
  const auto at = path.find_last_of("/\\");
  if (at == std::string_view::npos) return path;
  const std::string_view last = path.substr(at + 1);
  // A pseudo-terminal's name is a bare number ("/dev/pts/3"): its folder goes with it, "pts/3".
  if (!last.empty() && last.find_first_not_of("0123456789") == std::string_view::npos && at > 0) {
    const auto before = path.find_last_of("/\\", at - 1);
    return path.substr(before == std::string_view::npos ? 0 : before + 1);
  }
  return last;
}

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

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
  if (contains(reg.name, "alarm") && !reg.enum_labels.empty()) return word != 0;
  for (std::size_t b = 0; b < reg.bits.size(); ++b) {
    if (contains(reg.bits[b], "alarm") && (word >> (b % 16)) & 1u) return true;
  }
  return false;
}

bool shows_alarm(const DeviceEntry& d) {
  if (!d.map) return false;
  const std::size_t n = std::min(d.map->registers.size(), d.readings.size());
  for (std::size_t i = 0; i < n; ++i) {
    const auto& reading = d.readings[i];
    if (!reading) continue;
    const std::uint16_t word = reading->count > 0 ? reading->words[0] : 0;
    if (alarm_in(d.map->registers[i], word)) return true;
  }
  return false;
}

bool is_up(const ConnectionStatus& s) {
  return s.kind == ConnectionStatus::Kind::Connected || s.kind == ConnectionStatus::Kind::Serving;
}

std::vector<SidebarDevice> devices_of(const ConnectionProfile& p, const ConnectionState* state, const MapsIndex* maps) {
  // Whether the device's page offers the block write: by the engine's map of the device, else
  // the maps folder's.
  const auto block_write = [&](const std::string& map_file, const DeviceMap* engine_map) {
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
    SidebarDevice row{d.name, d.map_file, std::nullopt, d.map ? d.map->registers.size() : 0, d.enabled, DeviceRowStatus::Answering, d.unit};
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

std::string address_text(const TransportProfile& t) {
  switch (t.kind) {
    case TransportProfile::Kind::Rtu: return t.path;
    case TransportProfile::Kind::Simulator: return t.tcp_bind;
    default:
      if (t.ssh) return fmt::format("{}:{} via SSH {}:{}", t.host, t.port, t.ssh->host, t.ssh->port);
      return fmt::format("{}:{}", t.host, t.port);
  }
}

std::string upper_first(std::string text) {
  if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
  return text;
}

// The integer a decoded value holds, when it holds one.
std::optional<std::int64_t> integer_of(const DecodedValue& v) {
  switch (v.kind) {
    case DecodedValue::Kind::Signed: return v.i;
    case DecodedValue::Kind::Unsigned:
      if (v.u <= static_cast<std::uint64_t>(INT64_MAX)) return static_cast<std::int64_t>(v.u);
      return std::nullopt;
    case DecodedValue::Kind::Bits: return v.bits;
    default: return std::nullopt;
  }
}

void register_problems(const ConnectionState& c, const DeviceEntry& d, std::vector<ModbusProblem>& out) {
  const auto& regs = d.map->registers;
  for (std::size_t i = 0; i < regs.size() && i < d.readings.size(); ++i) {
    const auto& reading = d.readings[i];
    if (!reading || reading->count == 0) continue;
    const MapRegister& reg = regs[i];
    const std::span<const std::uint16_t> words(reading->words.data(), reading->count);
    const auto value = integer_of(decode_register_value(words, reg.type, reg.order));
    if (reg.name == "alarm_code" && reg.type.kind == DataTypeKind::Enum && value && *value != 0) {
      auto label = reg.enum_labels.find(*value);
      std::string title = label != reg.enum_labels.end() ? upper_first(label->second) : fmt::format("Alarm {}", *value);
      out.push_back(ModbusProblem{i, c.profile.id, d.unit, std::move(title), fmt::format("unit {} · {}", d.unit, d.name),
                                  fmt::format("alarm_code {}", *value), korv::Severity::warning});
      continue;
    }
    const bool one_word = reg.type.register_count() == 1;
    for (std::int64_t s : reg.sentinel) {
      if ((value && s == *value) || (one_word && s == static_cast<std::int64_t>(words[0]))) {
        out.push_back(ModbusProblem{i, c.profile.id, d.unit, "Sentinel value", fmt::format("unit {} · {}", d.unit, reg.name),
                                    reg.note ? fmt::format("reads {}: {}", s, *reg.note) : std::string("no valid reading"),
                                    korv::Severity::info});
        break;
      }
    }
  }
}

}  // namespace

std::string by_id_name(std::string_view path) {
  std::string_view last = path.substr(path.find_last_of('/') == std::string_view::npos ? 0 : path.find_last_of('/') + 1);
  if (last.size() <= 3 || !last.starts_with("usb-")) return {};
  last.remove_prefix(4);
  const auto first_cut = last.find('_');
  if (first_cut == std::string_view::npos) return std::string(last);
  const auto second_cut = last.find('_', first_cut + 1);
  return fmt::format("{} {}", last.substr(0, first_cut), last.substr(first_cut + 1, second_cut - first_cut - 1));
}

PathResolver canonical_resolver() {
  return [](const std::string& path) -> std::optional<std::string> {
    std::error_code ec;
    auto resolved = std::filesystem::canonical(path, ec);
    if (ec) return std::nullopt;
    return resolved.string();
  };
}

std::string port_label(const std::string& path, std::map<std::string, std::string>& cache, const PathResolver& resolve) {
  if (auto it = cache.find(path); it != cache.end()) return it->second;
  std::string label;
  if (auto canonical = resolve(path)) {
    label = std::string(after_last_separator(*canonical));
  } else if (contains(path, "/by-id/")) {
    label = by_id_name(path);
    if (label.empty()) label = "serial port";
  } else {
    label = std::string(after_last_separator(path));
  }
  cache.emplace(path, label);
  return label;
}

std::string failure_title(engine::FailureKind failure) {
  using K = engine::FailureKind;
  switch (failure) {
    case K::HostKeyChanged: return "SSH host key changed";
    case K::NoPermission: return "Permission denied";
    case K::Refused: return "Connection refused";
    default: break;
  }
  return "Connection failed";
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
      ++row.errors;
      row.status_text = std::string(engine::failure_kind_name(state->status.failure));
    }
    if (state && p.transport.has_line()) {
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

std::vector<ModbusProblem> build_problems(const engine::SharedModel& model, std::uint64_t now_us) {
  std::vector<ModbusProblem> out;
  for (const auto& c : model.connections) {
    const auto& t = c.profile.transport;
    if (c.status.kind == ConnectionStatus::Kind::Failed) {
      std::string detail;
      const std::uint64_t passed = now_us > c.status.at_us ? now_us - c.status.at_us : 0;
      if (c.status.hint) {
        detail = *c.status.hint;
      } else if (passed >= 60'000'000) {
        detail = fmt::format("No answer for {} min", passed / 60'000'000);
      } else {
        detail = c.status.message;
      }
      out.push_back(ModbusProblem{std::nullopt, c.profile.id, std::nullopt, failure_title(c.status.failure),
                                  address_text(t), std::move(detail), korv::Severity::error});
      continue;
    }
    for (const auto& d : c.devices) {
      if (!d.enabled) continue;
      if (d.status.kind == DeviceStatus::Kind::NoReply) {
        const std::uint64_t wait = d.status.backoff_until_us > now_us ? d.status.backoff_until_us - now_us : 0;
        const std::uint64_t next = (wait + 999'999) / 1'000'000;
        // Replies that come but cannot be taken are named, not counted as timeouts.
        const bool bad = mb::engine::answers_badly(d.status);
        std::string detail =
            bad ? fmt::format("{} in a row; backing off, next try in {} s",
                              mb::engine::failed_reads_text(d.status, c.profile.timeout_ms), next)
            : d.status.no_replies == 0
                ? std::string("no read since the connection was lost")
                : fmt::format("{} consecutive timeouts; backing off, next try in {} s", d.status.no_replies, next);
        out.push_back(ModbusProblem{std::nullopt, c.profile.id, std::nullopt,
                                    bad ? "Unit sends bad replies" : "Unit not answering",
                                    fmt::format("unit {} · {}", d.unit, d.name), std::move(detail), korv::Severity::error});
        continue;
      }
      for (const auto& refused : d.refused) {
        // The problem shows the first register of the map that the refused read covers.
        std::optional<std::size_t> first;
        if (d.map) {
          const auto& regs = d.map->registers;
          for (std::size_t i = 0; i < regs.size(); ++i) {
            if (refused_read_covers(refused, regs[i])) {
              first = i;
              break;
            }
          }
        }
        // Each refused read says which it is: two of one unit are told apart.
        out.push_back(ModbusProblem{first, c.profile.id, d.unit, "Read refused",
                                    fmt::format("unit {} · {} · {}", d.unit, d.name, refused_read_label(refused)),
                                    fmt::format("{}: {}", refused_read_label(refused), refused_text(refused.exception)),
                                    korv::Severity::error});
      }
      if (d.map) register_problems(c, d, out);
    }
    if (t.kind == TransportProfile::Kind::Rtu && contains(t.path, "FTDI")) {
      out.push_back(ModbusProblem{std::nullopt, c.profile.id, std::nullopt, "Adapter latency timer",
                                  std::string(t.path.substr(t.path.find_last_of('/') == std::string::npos ? 0 : t.path.find_last_of('/') + 1)),
                                  "The 16 ms default adds ~15 ms to every request; 1 ms is safe on FTDI", korv::Severity::info});
    }
  }
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return korv::graver(a.severity, b.severity); });
  return out;
}

std::vector<korv::Problem> shell_problems(const std::vector<ModbusProblem>& problems, const ModbusStore& store) {
  std::vector<korv::Problem> out;
  for (const auto& p : problems) {
    korv::Problem problem;
    problem.connection = p.connection;
    problem.title = p.title;
    problem.detail = p.detail;
    // The Problems list shows the first further text under the title, cut to the panel, and the
    // rest on hover. A saved file set aside belongs to no connection: its line names where the
    // file broke and the kept file, and the hover repeats that line whole above the folder; a
    // connection's problem shows what it concerns.
    const bool own_file = p.connection.empty();
    if (own_file && !p.detail.empty()) problem.more.push_back(p.detail);
    for (const std::string* more : {own_file ? &p.detail : &p.subject, own_file ? &p.subject : &p.detail}) {
      if (!more->empty()) problem.more.push_back(*more);
    }
    problem.severity = p.severity;
    const ConnectionProfile* profile = store.find_profile(p.connection);
    if (p.unit) {
      problem.tab = ModbusView::device(*p.unit).tab_key(p.connection);
      // The action names the register by its index in the unit's map, which the device view selects.
      if (p.register_index) {
        problem.action =
            korv::ProblemAction{"Show register", fmt::format("reg:{}:{}:{}", p.connection, *p.unit, *p.register_index)};
      }
    } else {
      const bool sim = profile && profile->transport.kind == engine::TransportProfile::Kind::Simulator;
      problem.tab = ModbusView::of(sim ? ModbusView::Kind::Sim : ModbusView::Kind::Bus).tab_key(p.connection);
    }
    out.push_back(std::move(problem));
  }
  return out;
}

}  // namespace mb::ui
