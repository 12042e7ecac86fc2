/*
 * Gives names, descriptions and display texts for OPC UA status codes, and finds a code by its
 * name. Lookups by code go through find_row, which ignores the low 16 bits; status_info_bits reads
 * those bits separately, and status_code_full_text puts both together.
 */
#include "opc/codec/status_codes.hpp"

#include <algorithm>
#include <unordered_map>

#include <fmt/format.h>

#include "status_code_data.inc"

namespace opc {

namespace {
// The rows must be sorted by code and have zero low 16 bits, or the bisection misses them.
const StatusCodeRow* find_row(std::uint32_t code) {
  std::uint32_t key = code & 0xFFFF0000u;
  const auto* first = std::begin(generated::status_rows);
  const auto* last = std::end(generated::status_rows);
  const auto* it = std::lower_bound(first, last, key, [](const StatusCodeRow& row, std::uint32_t k) { return row.code < k; });
  if (it != last && it->code == key) return it;
  return nullptr;
}
}  // namespace

std::span<const StatusCodeRow> status_code_table() { return generated::status_rows; }

std::optional<std::string_view> status_code_name(std::uint32_t code) {
  if (const auto* row = find_row(code)) return row->name;
  return std::nullopt;
}

std::optional<std::string_view> status_code_description(std::uint32_t code) {
  if (const auto* row = find_row(code)) return row->description;
  return std::nullopt;
}

std::string status_code_text(std::uint32_t code) {
  if (const auto* row = find_row(code)) return std::string(row->name);
  std::string_view word = "Good";
  // The top two bits are the severity: 00 Good, 01 Uncertain, the rest Bad. An unlisted 0x80FF0001
  // becomes "Bad_0x80FF0000".
  if ((code >> 30) == 1) word = "Uncertain";
  else if (code >= 0x40000000u) word = "Bad";
  return fmt::format("{}_0x{:08X}", word, code & 0xFFFF0000u);
}

std::vector<std::string_view> status_info_bits(std::uint32_t code) {
  std::vector<std::string_view> out;
  // Both bits are required: 0x400 marks the info bits as valid for a data value, 0x80 is the
  // overflow itself.
  if ((code & 0x480u) == 0x480u) out.push_back("Overflow");
  if ((code & 3u) == 1u) out.push_back("Calculated");
  else if ((code & 3u) == 2u) out.push_back("Interpolated");
  if (code & 4u) out.push_back("Partial");
  return out;
}

std::string status_code_full_text(std::uint32_t code) {
  std::string out = status_code_text(code);
  for (auto bit : status_info_bits(code)) {
    out += ", ";
    out += bit;
  }
  return out;
}

std::optional<std::uint32_t> status_code_by_name(std::string_view name) {
  // Built on first use and never freed, so it stays usable during program exit.
  static const auto* const by_name = [] {
    auto* map = new std::unordered_map<std::string_view, std::uint32_t>();
    for (const auto& row : generated::status_rows) map->emplace(row.name, row.code);
    return map;
  }();
  auto it = by_name->find(name);
  if (it == by_name->end()) return std::nullopt;
  return it->second;
}

}  // namespace opc
