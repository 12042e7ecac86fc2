/*
 * Turns history samples into CSV text, one line per sample after a header, and suggests a name for
 * the file. Each line takes its time, value and status from helpers; free text goes through
 * csv_cell, while numbers and times are written bare. Doubles and floats share one formatter that
 * avoids exponents, so a finite number reads as plain digits.
 */
#include "flows/history/history_csv.hpp"

#include <charconv>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "opc/codec/status_codes.hpp"
#include "opc/codec/value_csv.hpp"
#include "text/value_forms.hpp"

namespace opc::ui {

namespace {

// Kept generic because to_chars gives the fewest digits that read back to the same value of its
// own type: a float 0.1 stays 0.1 instead of showing the digits of a widened double.
template <class F>
std::string plain_shortest_text(F value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  std::string text(buf, static_cast<std::size_t>(end - buf));
  const auto e_at = text.find('e');
  if (e_at == std::string::npos) return text;
  // Exponent form rewritten as plain digits.
  std::string sign;
  std::string mantissa = text.substr(0, e_at);
  if (!mantissa.empty() && mantissa.front() == '-') {
    sign = "-";
    mantissa.erase(0, 1);
  }
  int exponent = 0;
  std::string_view exp_text = std::string_view(text).substr(e_at + 1);
  // from_chars does not accept a leading plus sign; left in place, it would make the parse fail
  // and the exponent stay 0.
  if (!exp_text.empty() && exp_text.front() == '+') exp_text.remove_prefix(1);
  std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exponent);
  const auto point = mantissa.find('.');
  std::string digits = mantissa;
  int whole = static_cast<int>(mantissa.size());
  if (point != std::string::npos) {
    digits.erase(point, 1);
    whole = static_cast<int>(point);
  }
  whole += exponent;  // digits before the decimal point
  std::string out = sign;
  // 1.5e-07 has digits 15 and whole 1 - 7 = -6, giving 0.00000015; 1e+22 has whole 23 and gets 22
  // zeros after its 1.
  if (whole <= 0) {
    out += "0." + std::string(static_cast<std::size_t>(-whole), '0') + digits;
  } else if (static_cast<std::size_t>(whole) >= digits.size()) {
    out += digits + std::string(static_cast<std::size_t>(whole) - digits.size(), '0');
  } else {
    out += digits.substr(0, static_cast<std::size_t>(whole)) + "." + digits.substr(static_cast<std::size_t>(whole));
  }
  return out;
}

}  // namespace

std::string history_number_text(double value) { return plain_shortest_text(value); }
std::string history_number_text(float value) { return plain_shortest_text(value); }

std::string history_value_cell(const HistorySample& sample) {
  if (sample.value) {
    if (const WireValue* scalar = sample.value->as_scalar()) {
      if (const float* f = scalar->get_if<WireValue::Float>()) return history_number_text(*f);
      if (const double* d = scalar->get_if<WireValue::Double>()) return history_number_text(*d);
    }
    return csv_cell(csv_value_text(&*sample.value));
  }
  return sample.number ? history_number_text(*sample.number) : csv_cell(sample.text);
}

std::string history_time_text(std::int64_t unix_ms) {
  constexpr std::int64_t earliest = -11644473600000;  // 1601-01-01
  // The check comes before the arithmetic, since shifting the epoch to 1601 and multiplying by
  // 10000 for 100 ns ticks must neither go negative nor overflow.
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
    // A time out of range leaves this cell empty, but the row is still written.
    out += history_time_text(s.time);
    out += ',';
    out += history_value_cell(s);
    out += fmt::format(",0x{:08X},", s.status);
    out += csv_cell(status_code_full_text(s.status));
    out += '\n';
  }
  return out;
}

// ns=2;s=Tank.Level becomes history-2-s-Tank.Level.csv. Dashes at either end are trimmed, and a
// query with no kept character yields history-node.csv.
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
