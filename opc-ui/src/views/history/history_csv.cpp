/*
 * Writes history samples as CSV text and derives a file name for them from a node's text. Each
 * sample becomes one line of time, value, status in hex and status text, in that order, which has
 * to match the header constant.
 */
#include "views/history/history_csv.hpp"

#include <charconv>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "opc/codec/status_codes.hpp"
#include "opc/codec/value_csv.hpp"
#include "model/text/value_forms.hpp"

namespace opc::ui {

std::string history_number_text(double value) { return plain_number_text(value); }

// The decoded value wins over `number`, since a double can't hold each 64-bit integer exactly.
std::string history_value_cell(const HistorySample& sample) {
  if (sample.value) return csv_cell(export_value_text(*sample.value));
  return sample.number ? history_number_text(*sample.number) : csv_cell(sample.text);
}

std::string history_time_text(std::int64_t unix_ms) {
  constexpr std::int64_t earliest = -11644473600000;  // 1601-01-01
  // The upper bound keeps the shifted time times 10000 within a signed 64-bit integer. A time
  // outside the bounds gives an empty cell.
  if (unix_ms < earliest || unix_ms > std::numeric_limits<std::int64_t>::max() / 10000 - 11644473600000) return {};
  const auto f = datetime_fields(static_cast<std::uint64_t>((unix_ms + 11644473600000) * 10000));
  if (!f) return {};
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}Z", f->year, f->month, f->day, f->hour, f->minute,
                     f->second, f->millisecond);
}

std::string history_csv_text(std::span<const HistorySample> samples) {
  std::string out(history_csv_header);
  out += '\n';
  for (const HistorySample& s : samples) {
    out += history_time_text(s.time);
    out += ',';
    out += history_value_cell(s);
    out += fmt::format(",0x{:08X},", s.status);
    out += csv_cell(status_code_full_text(s.status));
    out += '\n';
  }
  return out;
}

// "ns=2;s=Pump 1" becomes "history-2-s-Pump-1.csv". Dashes at both ends are trimmed, and a name
// with nothing else left becomes "node".
std::string history_default_name(std::string_view query_text) {
  while (query_text.starts_with("ns=")) query_text.remove_prefix(3);
  std::string name;
  name.reserve(query_text.size());
  for (char c : query_text) {
    if ((static_cast<unsigned char>(c) & 0xC0) == 0x80) continue;  // one "-" per character
    const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_';
    name.push_back(kept ? c : '-');
  }
  const auto first = name.find_first_not_of('-');
  if (first == std::string::npos) {
    name = "node";
  } else {
    name = name.substr(first, name.find_last_not_of('-') - first + 1);
  }
  return "history-" + name + ".csv";
}

}  // namespace opc::ui
