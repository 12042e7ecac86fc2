// The unit-ID scan's settings, estimate, hint, status and result rows with the map guess.
#include "views/scan/unit_scan.hpp"

#include <algorithm>
#include <charconv>

#include <fmt/format.h>

#include "korv/text/unicode.hpp"
#include "mb/value.hpp"

namespace mb::ui {

namespace {

// An unsigned decimal with an optional leading "+", at most `max`.
std::optional<std::uint64_t> unsigned_text(std::string_view t, std::uint64_t max) {
  // Trimming comes before the sign, so " +50 " reads as 50. from_chars does not accept a leading
  // "+", which is why it is taken off by hand; a second "+" or a "-" then fails the digit check.
  t = korv::text::trim_white_space(t);
  if (t.starts_with('+')) t.remove_prefix(1);
  // all_of is true for an empty range, so an empty text, or a lone "+", has to be refused
  // separately.
  if (t.empty() || !std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  std::uint64_t v = 0;
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  // A digit string too long for 64 bits comes back as an error code from from_chars, so it is
  // refused like one above `max` and never wraps to a small number.
  if (ec != std::errc{} || end != t.data() + t.size() || v > max) return std::nullopt;
  return v;
}

// The span a reading must fall in to count as plausible. The map's own limits win, but only as a
// pair: a register with just a min or just a max falls through to the table by unit. With neither
// there is no range, and holding0_fits then refuses the register.
std::optional<std::pair<double, double>> plausible_range(const MapRegister& reg) {
  if (reg.min && reg.max) return std::pair(*reg.min, *reg.max);
  static const std::pair<std::string_view, std::pair<double, double>> units[] = {
      {"%", {0, 100}},   {"A", {0, 2000}}, {"C", {-60, 150}}, {"°C", {-60, 150}},
      {"K", {0, 60}},    {"V", {50, 500}}, {"Hz", {40, 70}},  {"bar", {-1, 60}},
  };
  for (const auto& [u, range] : units) {
    if (reg.unit == u) return range;
  }
  return std::nullopt;
}

// The reason text when word `w` makes sense as this register, or none. Only types held in a single
// word are tried, because the scan hit carries one word. The checks go from sentinel to decoded
// number to range, so a "no data" marker is never offered as a reading.
std::optional<std::string> holding0_fits(const MapRegister& reg, std::uint16_t w) {
  switch (reg.type.kind) {
    case DataTypeKind::Bool:
    case DataTypeKind::I16:
    case DataTypeKind::U16:
    case DataTypeKind::TimeOfDay:
    case DataTypeKind::Bcd16: break;
    default: return std::nullopt;
  }
  // A sentinel may be written signed or unsigned in the map: for the word 0xFFFF both -1 and 65535
  // match.
  const auto s = static_cast<std::int64_t>(static_cast<std::int16_t>(w));
  for (const auto v : reg.extras->sentinel) {
    if (v == s || v == static_cast<std::int64_t>(w)) return std::nullopt;
  }
  const std::uint16_t word[] = {w};
  const RegisterText text = register_value_text(reg, word);
  const auto x = text.value.number();
  if (!x) return std::nullopt;
  // The range is compared with the decoded number, not the raw word, and both ends count as
  // inside. A register without a range proves nothing and is refused.
  const auto range = plausible_range(reg);
  if (!range || *x < range->first || *x > range->second) return std::nullopt;
  std::string value;
  // Replacing byte by byte keeps UTF-8 text intact, since the ASCII "-" never occurs inside a
  // multi-byte character.
  for (const char c : text.text) {
    if (c == '-') {
      value += "\u2212";
    } else {
      value.push_back(c);
    }
  }
  const std::string scale = reg.scale.multiplier() != 1.0 ? " at " + reg.scale.text() : std::string();
  return fmt::format("0x{:04X} = {}{}, like {}", w, value, scale, reg.name);
}

}  // namespace

// Checks run in the order from, to, from against to, timeout, and the first failure is the one
// reported, so the message names a single field even when several are bad.
std::expected<UnitScanSettings, std::string> read_unit_scan_settings(std::string_view from, std::string_view to,
                                                                     std::string_view timeout) {
  const auto unit = [](std::string_view t) -> std::optional<std::uint8_t> {
    // The limit of 255 keeps the cast to one byte lossless; 1 to 247 is the Modbus unit range,
    // with 0 meant for broadcast.
    const auto v = unsigned_text(t, 255);
    if (!v || *v < 1 || *v > 247) return std::nullopt;
    return static_cast<std::uint8_t>(*v);
  };
  const auto f = unit(from);
  if (!f) return std::unexpected(std::string("from must be a unit ID from 1 to 247"));
  const auto t = unit(to);
  if (!t) return std::unexpected(std::string("to must be a unit ID from 1 to 247"));
  if (*t < *f) return std::unexpected(std::string("from is after to"));
  const auto ms = unsigned_text(timeout, UINT32_MAX);
  if (!ms || *ms < 10 || *ms > 5000) return std::unexpected(std::string("timeout must be 10 to 5000 ms"));
  return UnitScanSettings{*f, *t, static_cast<std::uint32_t>(*ms)};
}

std::string unit_scan_estimate(const std::expected<UnitScanSettings, std::string>& s) {
  if (!s) return "—";
  // Both ends are probed, hence the added one: 1 to 247 is 247 units. The 64-bit count also makes
  // the product below 64-bit.
  const std::uint64_t count = s->to - s->from + 1u;
  // Adding 50 ms rounds to the nearest tenth when the digits are cut: 247 × 50 = 12350, plus 50 is
  // 12400, shown as 12.4 s.
  const std::uint64_t total = s->timeout_ms * count + 50;
  return fmt::format("{} × {} ms ≈ {}.{} s", count, s->timeout_ms, total / 1000, (total / 100) % 10);
}

std::string unit_scan_cost_note(const std::expected<UnitScanSettings, std::string>& s, bool socket_line) {
  if (socket_line) return "each probe is its own socket transaction";
  const std::string estimate = unit_scan_estimate(s);
  // The time is cut out of the estimate's text, so this marker must stay the same as the one in
  // unit_scan_estimate. Its length is taken in bytes because "≈" is more than one. Settings that
  // could not be read give "—" without the marker, and the note becomes "worst case —".
  const auto at = estimate.find("≈ ");
  return "worst case " + (at == std::string::npos ? estimate : estimate.substr(at + std::string_view("≈ ").size()));
}

std::optional<std::string> ftdi_latency_hint(const std::vector<std::uint32_t>& average_latency_us,
                                             std::uint32_t latency_timer_ms, std::uint32_t timeout_ms) {
  if (latency_timer_ms <= 2) return std::nullopt;
  std::optional<std::uint32_t> lo, hi;
  for (const auto us : average_latency_us) {
    // Rounds to the nearest millisecond: 15600 µs gives 16. Averages below 500 µs round to 0 and
    // are left out, so they cannot pull the low end down.
    const std::uint32_t ms = (us + 500) / 1000;
    if (ms == 0) continue;
    lo = lo ? std::min(*lo, ms) : ms;
    hi = hi ? std::max(*hi, ms) : ms;
  }
  if (!hi || *hi == 0) return std::nullopt;
  // Slowest answer plus 4 ms, rounded up to a multiple of 5: 16 gives 20, 17 gives 25. A timeout
  // equal to this floor is accepted.
  const std::uint32_t floor = 5 * ((*hi + 4 + 4) / 5);
  const std::string advice = timeout_ms < floor ? fmt::format("{} ms would miss them; use at least {} ms.", timeout_ms, floor)
                                                : fmt::format("{} ms is the floor that stays fast.", timeout_ms);
  return fmt::format("Units here answer in {}–{} ms, {} of them in the FTDI latency timer. A timeout under ~{} ms would miss them; {}",
                     *lo, *hi, latency_timer_ms, floor, advice);
}

std::string unit_scan_status_text(const engine::ScanState* run, std::uint64_t now_us) {
  if (!run) return "Not run yet";
  const auto& p = run->params;
  if (run->active) {
    // The sum is held at the last unit, so a progress count that has reached the total does not
    // name a unit past the range. From unit 1 with 6 done it shows 7.
    const std::uint32_t u = std::min<std::uint32_t>(p.first + run->progress, p.last);
    return fmt::format("Probing unit {} of {}–{}", u, p.first, p.last);
  }
  if (run->progress < run->total) return fmt::format("Stopped after {} of {}", run->progress, run->total);
  // The comparison keeps the unsigned subtraction from wrapping to a huge age when the start is
  // not before `now_us`.
  const std::uint64_t age = now_us > run->started_us ? (now_us - run->started_us) / 1'000'000 : 0;
  if (age < 60) return fmt::format("Finished {} s ago", age);
  if (age < 3600) return fmt::format("Finished {} min ago", age / 60);
  return fmt::format("Finished {} h ago", age / 3600);
}

// Must agree with probe_value_title, which names the value column from the function returned here.
// An unknown choice falls back to FC03.
std::uint8_t probe_function(std::size_t choice) {
  switch (choice) {
    case 1: return 4;
    case 2: return 1;
    default: return 3;
  }
}

std::string_view probe_value_title(std::uint8_t function) {
  switch (function) {
    case 4: return "input 0";
    case 1: return "coil 0";
    default: return "holding 0";
  }
}

// std::map iterates in key order, so the same files give the same guess each time and the first
// fit ends the search. Null entries are passed over.
std::optional<MapGuess> map_guess(const engine::UnitScanHit& hit, const std::map<std::string, const DeviceMap*>& maps) {
  for (const auto& [file, map] : maps) {
    if (!map) continue;
    if (hit.outcome == engine::UnitScanHit::Outcome::Exception) {
      // Only exception 02, illegal data address, says something about which registers exist;
      // another exception ends the search without a guess.
      if (hit.exception != 2) return std::nullopt;
      // The empty check matters because all_of is true for a map without registers, which would
      // otherwise pass as coil-only.
      if (!map->registers.empty() && std::all_of(map->registers.begin(), map->registers.end(),
                                                 [](const MapRegister& r) { return r.kind == RegisterKind::Coil; })) {
        return MapGuess{file, "holding 0 does not exist; a coil-only module answers 02"};
      }
      continue;
    }
    if (!hit.value) return std::nullopt;
    // The probe read address 0, so a map that does not describe holding register 0 cannot be
    // compared and the next one is tried.
    const auto reg = std::find_if(map->registers.begin(), map->registers.end(),
                                  [](const MapRegister& r) { return r.kind == RegisterKind::Holding && r.address == 0; });
    if (reg == map->registers.end()) continue;
    if (auto reason = holding0_fits(*reg, *hit.value)) return MapGuess{file, std::move(*reason)};
  }
  return std::nullopt;
}

std::vector<UnitScanRow> unit_scan_rows(const std::vector<engine::UnitScanHit>& hits,
                                        const std::vector<std::pair<std::uint8_t, std::string>>& devices,
                                        const std::map<std::string, const DeviceMap*>& maps, std::uint8_t function) {
  std::vector<UnitScanRow> rows;
  for (const auto& hit : hits) {
    UnitScanRow row;
    row.hit = hit;
    const auto d = std::find_if(devices.begin(), devices.end(), [&](const auto& dev) { return dev.first == hit.unit; });
    if (d != devices.end()) {
      row.configured = d->second;
    } else if (function == 3) {
      row.guess = map_guess(hit, maps);
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

bool add_scanned_device(engine::ConnectionProfile& profile, std::uint8_t unit, std::optional<std::string> map_file) {
  // A unit ID may occur once in a profile. A duplicate leaves the profile untouched.
  if (std::any_of(profile.devices.begin(), profile.devices.end(), [&](const auto& d) { return d.unit == unit; })) {
    return false;
  }
  engine::DeviceProfile d;
  d.unit = unit;
  d.name = fmt::format("Unit {}", unit);
  d.map_file = map_file.value_or("");
  profile.devices.push_back(std::move(d));
  std::stable_sort(profile.devices.begin(), profile.devices.end(), [](const auto& a, const auto& b) { return a.unit < b.unit; });
  return true;
}

}  // namespace mb::ui
