// Payload texts of the value rows: JSON leaves, hex, cut texts, date-times and numbers.
#include <array>
#include <cmath>

#include "korv/hex.hpp"
#include "korv/text/shortest_decimal.hpp"
#include "korv/text/unicode.hpp"
#include "mqtt/engine/recording/rows.hpp"
#include "recording/exact_json.hpp"
#include "recording/json_rows.hpp"

namespace mqtt::engine {
namespace {

// Counted in characters, not bytes, and including the ellipsis that marks a cut.
constexpr std::size_t value_text_limit = 1024;
constexpr std::size_t hex_bytes_kept = 512;

// The length of the Unicode White_Space character at the start (or, `back`, the end) of `s`.
std::size_t white_space_at(std::string_view s, bool back) {
  static constexpr std::array<std::string_view, 19> multi = {
      "\u0085", "\u00A0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003", "\u2004", "\u2005", "\u2006",
      "\u2007", "\u2008", "\u2009", "\u200A", "\u2028", "\u2029", "\u202F", "\u205F", "\u3000"};
  if (s.empty()) return 0;
  const char c = back ? s.back() : s.front();
  // The range from tab to carriage return takes in line feed, vertical tab and form feed as well.
  if (c == ' ' || (c >= '\t' && c <= '\r')) return 1;
  if (static_cast<unsigned char>(c) < 0x80) return 0;
  for (std::string_view w : multi)
    if (back ? s.ends_with(w) : s.starts_with(w)) return w.size();
  return 0;
}

// Reads the characters from `from` up to, not including, `to` as a decimal number with an optional
// sign. An empty or out-of-range span, a lone sign or a non-digit gives none. There is no overflow
// check: the callers pass at most four characters.
std::optional<std::int64_t> field(std::string_view s, std::size_t from, std::size_t to) {
  if (to > s.size() || from >= to) return std::nullopt;
  std::string_view f = s.substr(from, to - from);
  bool negative = false;
  if (f[0] == '+' || f[0] == '-') {
    negative = f[0] == '-';
    f.remove_prefix(1);
  }
  if (f.empty()) return std::nullopt;
  std::int64_t v = 0;
  for (char c : f) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  return negative ? -v : v;
}

bool ascii_at(std::string_view s, std::size_t i) { return i < s.size() && static_cast<unsigned char>(s[i]) < 0x80; }

}  // namespace

std::string_view trim_white_space(std::string_view s) {
  while (std::size_t n = white_space_at(s, false)) s.remove_prefix(n);
  while (std::size_t n = white_space_at(s, true)) s.remove_suffix(n);
  return s;
}

// Characters are counted by skipping UTF-8 continuation bytes, so a cut never falls inside one.
// `cut` is noted where the 1024th character starts but is used only once a 1025th turns up: a text
// of 1024 characters comes back whole, while one of 1025 becomes its first 1023 plus the ellipsis.
std::string cut_value_text(std::string_view text) {
  std::size_t chars = 0;
  std::size_t cut = text.size();
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (chars == value_text_limit - 1) cut = i;
    if (++chars > value_text_limit) return std::string(text.substr(0, cut)) + "\u2026";
  }
  return std::string(text);
}

// Longer payloads are cut at 512 bytes without a mark, so the text is at most 1026 characters:
// "0x" and two digits a byte.
std::string payload_hex_text(ByteView bytes) {
  const std::size_t n = std::min(bytes.size(), hex_bytes_kept);
  std::string out = "0x";
  out.reserve(2 + 2 * n);
  korv::append_hex(out, bytes.first(n), "");
  return out;
}

// Takes a date and time of 19 characters, then an optional fraction and an optional zone, and
// gives milliseconds since 1970 in UTC. A text without a zone is read as UTC.
std::optional<std::int64_t> parse_timestamp_ms(std::string_view text) {
  const std::string_view s = trim_white_space(text);
  const std::size_t n = s.size();
  if (n < 19) return std::nullopt;
  for (std::size_t i = 0; i < 19; ++i)
    if (!ascii_at(s, i)) return std::nullopt;
  const auto year = field(s, 0, 4), month = field(s, 5, 7), day = field(s, 8, 10);
  if (s[4] != '-' || s[7] != '-' || !(s[10] == 'T' || s[10] == 't' || s[10] == ' ')) return std::nullopt;
  const auto hour = field(s, 11, 13), minute = field(s, 14, 16), second = field(s, 17, 19);
  if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
  std::int64_t ms = 0;
  std::size_t rest = 19;
  if (n > 19 && s[19] == '.') {
    std::size_t i = 20;
    int kept = 0;
    while (i < n && s[i] >= '0' && s[i] <= '9') {
      // Digits past the third are consumed but dropped, and shorter fractions are padded below:
      // ".5" gives 500 and ".1239" gives 123.
      if (kept < 3) {
        ms = ms * 10 + (s[i] - '0');
        ++kept;
      }
      ++i;
    }
    for (; kept < 3; ++kept) ms *= 10;
    rest = i;
  }
  const std::string_view zone = s.substr(rest);
  std::int64_t offset_ms = 0;
  if (!(zone.empty() || zone == "Z" || zone == "z")) {
    if (zone.size() < 3 || (zone[0] != '+' && zone[0] != '-')) return std::nullopt;
    for (std::size_t i = 0; i < 3; ++i)
      if (!ascii_at(zone, i)) return std::nullopt;
    if (!ascii_at(zone, zone.size() - 1) || !ascii_at(zone, zone.size() - 2)) return std::nullopt;
    // Taking the minutes from the last two characters reads "+05:30" and "+0530" alike, as 330
    // minutes or 19,800,000 ms.
    const auto oh = field(zone, 1, 3), om = field(zone, zone.size() - 2, zone.size());
    if (!oh || !om) return std::nullopt;
    offset_ms = (*oh * 60 + *om) * 60000;
    if (zone[0] == '-') offset_ms = -offset_ms;
  }
  // The year is counted from March, so that a leap day comes last and the month lengths follow one
  // formula. January and February therefore belong to the year before.
  const std::int64_t y = *month < 3 ? *year - 1 : *year;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - 400 * era;
  const std::int64_t mp = ((*month + 9) % 12 + 12) % 12;
  const std::int64_t days = 146097 * era + 365 * yoe + yoe / 4 - yoe / 100 + (153 * mp + 2) / 5 + *day;
  // The constant is 1970-01-01 in this day count: y is 1969, era 4, yoe 369 and mp 10, which gives
  // 719469 days, or 62162121600000 ms.
  const std::int64_t total = (((days * 24 + *hour) * 60 + *minute) * 60 + *second) * 1000 + ms - 62162121600000LL;
  // A zone ahead of UTC shows a later local time for the same instant, so its offset is taken off.
  return total - offset_ms;
}

std::optional<std::string> finite_number_text(double value) {
  if (!std::isfinite(value)) return std::nullopt;
  return korv::text::shortest_decimal(value);
}

// Walks the value depth first and adds one row per leaf, growing the path on the way: with path
// "p", {"a":[5,6]} gives "p.a[0]" and "p.a[1]". The size test on entry holds the rows to
// json_rows_kept, since a call adds at most one row itself. An empty array or object above the
// depth limit adds none.
void json_value_rows(const nlohmann::json& value, std::string path, unsigned depth, std::vector<JsonValueRow>& rows) {
  if (rows.size() >= json_rows_kept) return;
  switch (value.type()) {
    case nlohmann::json::value_t::null: rows.push_back({std::move(path), "null", std::nullopt}); return;
    case nlohmann::json::value_t::boolean: {
      const bool b = value.get<bool>();
      rows.push_back({std::move(path), b ? "true" : "false", b ? "1" : "0"});
      return;
    }
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned: {
      // An integer keeps its own digits: a 64-bit one does not fit a double.
      std::string digits = value.dump();
      // A braced list is evaluated left to right, so the copy for the text column is taken before
      // `digits` is moved into the number column.
      rows.push_back({std::move(path), digits, std::move(digits)});
      return;
    }
    case nlohmann::json::value_t::number_float:
      rows.push_back({std::move(path), value.dump(), finite_number_text(value.get<double>())});
      return;
    case nlohmann::json::value_t::string: rows.push_back({std::move(path), value.get<std::string>(), std::nullopt}); return;
    case nlohmann::json::value_t::array:
    case nlohmann::json::value_t::object:
      // At the depth limit the container is not opened: its compact text becomes a single row
      // without a number, which also bounds the recursion.
      if (depth >= json_rows_depth) {
        rows.push_back({std::move(path), compact_json_text(value), std::nullopt});
        return;
      }
      if (value.is_array()) {
        std::size_t i = 0;
        for (const auto& element : value) json_value_rows(element, path + "[" + std::to_string(i++) + "]", depth + 1, rows);
      } else {
        for (const auto& [key, member] : value.items()) json_value_rows(member, path + "." + key, depth + 1, rows);
      }
      return;
    case nlohmann::json::value_t::binary: {
      // An integer past 64 bits, as written: exact in both columns.
      std::string digits = exact_integer_digits(value);
      rows.push_back({std::move(path), digits, std::move(digits)});
      return;
    }
    default: rows.push_back({std::move(path), value.dump(), std::nullopt}); return;
  }
}

}  // namespace mqtt::engine
