// The address-range probe's step, rows, missing counts and the registers added to a map.
#include "views/scan/range_probe.hpp"

#include <algorithm>
#include <charconv>

#include <fmt/format.h>

#include "korv/text/unicode.hpp"
#include "views/common/shared.hpp"
#include "mb/value.hpp"

namespace mb::ui {

namespace {

constexpr RegisterKind display_order[] = {RegisterKind::Holding, RegisterKind::Input, RegisterKind::Coil,
                                          RegisterKind::Discrete};

std::string_view short_prefix(RegisterKind kind) {
  switch (kind) {
    case RegisterKind::Coil: return "coil";
    case RegisterKind::Discrete: return "di";
    case RegisterKind::Input: return "ir";
    case RegisterKind::Holding: return "reg";
  }
  return "reg";
}

std::string_view long_prefix(RegisterKind kind) {
  switch (kind) {
    case RegisterKind::Coil: return "coil";
    case RegisterKind::Discrete: return "discrete";
    case RegisterKind::Input: return "input";
    case RegisterKind::Holding: return "holding";
  }
  return "holding";
}

}  // namespace

std::optional<std::uint16_t> read_probe_step(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  unsigned v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc{} || end != text.data() + text.size() || v < 1 || v > 125) return std::nullopt;
  return static_cast<std::uint16_t>(v);
}

std::string probe_line(std::optional<std::uint16_t> step) {
  return fmt::format("Probes 0–199 of each kind in blocks of {}, then narrows each edge one address at a time",
                     step ? fmt::format("{}", *step) : std::string("?"));
}

std::string_view probe_table_name(RegisterKind kind) {
  switch (kind) {
    case RegisterKind::Coil: return "Coils";
    case RegisterKind::Discrete: return "Discrete inputs";
    case RegisterKind::Input: return "Input registers";
    case RegisterKind::Holding: return "Holding registers";
  }
  return "Holding registers";
}

std::uint8_t probe_table_function(RegisterKind kind) {
  switch (kind) {
    case RegisterKind::Coil: return 1;
    case RegisterKind::Discrete: return 2;
    case RegisterKind::Input: return 4;
    case RegisterKind::Holding: return 3;
  }
  return 3;
}

bool address_in_map(const DeviceMap& map, RegisterKind kind, std::uint16_t address) {
  return std::any_of(map.registers.begin(), map.registers.end(), [&](const MapRegister& r) {
    if (r.kind != kind) return false;
    const std::uint32_t end = static_cast<std::uint32_t>(r.address) + register_width(r);
    return address >= r.address && address < end;
  });
}

std::vector<ProbeRow> probe_rows(const std::vector<engine::ProbeRange>& ranges, const DeviceMap* map) {
  std::vector<ProbeRow> rows;
  for (const RegisterKind kind : display_order) {
    bool any = false;
    const engine::ProbeRange* first = nullptr;
    for (const auto& r : ranges) {
      if (r.kind != kind) continue;
      if (!first) first = &r;
      if (r.exception == 1) continue;
      any = true;
      ProbeRow row;
      row.kind = kind;
      row.first = r.start;
      row.last = r.end;
      for (std::uint32_t a = r.start; a <= r.end; ++a) {
        if (!map || map->registers.empty() || !address_in_map(*map, kind, static_cast<std::uint16_t>(a))) ++row.missing;
      }
      rows.push_back(row);
    }
    if (!any) {
      ProbeRow row;
      row.kind = kind;
      row.nothing = true;
      row.outcome = first ? first->exception : 0;
      row.code = first ? first->code : 0;
      rows.push_back(row);
    }
  }
  return rows;
}

AddedRegisters add_probe_range(const DeviceMap& map, RegisterKind kind, std::uint16_t first, std::uint16_t last) {
  AddedRegisters out{map, 0};
  auto& regs = out.map.registers;
  for (std::uint32_t a = first; a <= last; ++a) {
    const auto address = static_cast<std::uint16_t>(a);
    if (address_in_map(out.map, kind, address)) continue;
    const std::string short_name = fmt::format("{}_{}", short_prefix(kind), address);
    const bool taken = std::any_of(regs.begin(), regs.end(), [&](const MapRegister& r) { return r.name == short_name; });
    MapRegister reg;
    reg.name = unique_register_name(regs, taken ? fmt::format("{}_{}", long_prefix(kind), address) : short_name);
    reg.kind = kind;
    reg.address = address;
    reg.type = DataType::of(is_bit_table(kind) ? DataTypeKind::Bool : DataTypeKind::U16);
    reg.extras.edit().note = "found by an address scan";
    regs.push_back(std::move(reg));
    ++out.added;
  }
  std::stable_sort(regs.begin(), regs.end(), [](const MapRegister& a, const MapRegister& b) {
    if (a.kind != b.kind) return a.kind < b.kind;
    return a.address < b.address;
  });
  return out;
}

}  // namespace mb::ui
