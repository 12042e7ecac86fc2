// The log line: UTC time with microseconds, the level column, open spans, target, message
// and fields. Control bytes in the texts are written escaped, so an event is always exactly
// one line and never carries a terminal escape sequence; so are bytes that are not UTF-8, so
// the file stays valid UTF-8 text.
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>

#include "korv/log.hpp"
#include "korv/text/unicode.hpp"

namespace korv {
namespace {

// Whether any of the eight bytes may need escaping: below 0x20 (a tab too, which the caller
// keeps), 0x7f, or from 0x80 on (UTF-8, checked one character at a time).
constexpr bool may_need_escape(std::uint64_t w) {
  constexpr std::uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
  const std::uint64_t below_space = (w - 0x20 * ones) & ~w & highs;
  const std::uint64_t del = w ^ (0x7f * ones);
  return (below_space | ((del - ones) & ~del & highs) | (w & highs)) != 0;
}

void append_hex_escape(std::string& out, unsigned char c) {
  static constexpr char hex[] = "0123456789abcdef";
  const char esc[4] = {'\\', 'x', hex[c >> 4], hex[c & 0xF]};
  out.append(esc, 4);
}

void append_text(std::string& out, std::string_view text) {
  std::size_t clean_from = 0;
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n; ++i) {
    while (i + 8 <= n) {
      std::uint64_t w;
      std::memcpy(&w, text.data() + i, 8);
      if (may_need_escape(w)) break;
      i += 8;
    }
    if (i >= n) break;
    auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      // A well-formed character stays as it is; each byte of an ill-formed one is escaped.
      const korv::text::DecodedChar d = korv::text::decode_utf8_at(text, i);
      if (d.valid) {
        i += d.length - 1;
        continue;
      }
      out.append(text.substr(clean_from, i - clean_from));
      for (std::size_t k = 0; k < d.length; ++k) append_hex_escape(out, static_cast<unsigned char>(text[i + k]));
      i += d.length - 1;
      clean_from = i + 1;
      continue;
    }
    if (c >= 0x20 && c != 0x7f) continue;
    if (c == '\t') continue;
    out.append(text.substr(clean_from, i - clean_from));
    clean_from = i + 1;
    switch (c) {
      case '\n':
        out.append("\\n");
        break;
      case '\r':
        out.append("\\r");
        break;
      default:
        append_hex_escape(out, c);
    }
  }
  out.append(text.substr(clean_from));
}

// Writes `value` as exactly `digits` decimal digits, zero-padded, ending before `end`.
void put_digits(char* end, long long value, int digits) {
  for (int i = 0; i < digits; ++i) {
    *--end = static_cast<char>('0' + value % 10);
    value /= 10;
  }
}

void append_time(std::string& out, std::chrono::system_clock::time_point when) {
  using namespace std::chrono;
  const auto us = floor<microseconds>(when);
  const auto second = floor<seconds>(us);
  // The text up to the seconds changes once a second: each thread keeps the latest.
  thread_local struct {
    bool set = false;
    sys_seconds second{};
    char text[28] = "0000-00-00T00:00:00.000000Z";
  } last;
  if (!last.set || second != last.second) {
    const auto day = floor<days>(us);
    const year_month_day ymd{day};
    const hh_mm_ss hms{second - day};
    int year = static_cast<int>(ymd.year());
    if (year < 0) year = 0;  // four digits; no log line predates year 0
    put_digits(last.text + 4, year % 10000, 4);
    put_digits(last.text + 7, static_cast<unsigned>(ymd.month()), 2);
    put_digits(last.text + 10, static_cast<unsigned>(ymd.day()), 2);
    put_digits(last.text + 13, hms.hours().count(), 2);
    put_digits(last.text + 16, hms.minutes().count(), 2);
    put_digits(last.text + 19, hms.seconds().count(), 2);
    last.second = second;
    last.set = true;
  }
  put_digits(last.text + 26, (us - second).count(), 6);
  out.append(last.text, sizeof last.text - 1);
}

}  // namespace

std::string format_log_line(std::chrono::system_clock::time_point when, Level level,
                            std::string_view target, std::string_view message,
                            std::span<const LogField> fields, std::span<const SpanRecord> spans) {
  std::size_t size = 40 + target.size() + message.size();
  for (const LogField& field : fields) size += 2 + field.name.size() + field.value.size();
  std::string out;
  out.reserve(size);
  append_log_line(out, when, level, target, message, fields, spans);
  return out;
}

void append_log_line(std::string& out, std::chrono::system_clock::time_point when, Level level,
                     std::string_view target, std::string_view message, std::span<const LogField> fields,
                     std::span<const SpanRecord> spans) {
  append_time(out, when);
  out.push_back(' ');
  out.append(level_column(level));
  out.push_back(' ');
  for (const SpanRecord& span : spans) {
    append_text(out, span.name);
    if (!span.fields.empty()) {
      out.push_back('{');
      bool first = true;
      for (const auto& [name, value] : span.fields) {
        if (!first) out.push_back(' ');
        first = false;
        append_text(out, name);
        out.push_back('=');
        append_text(out, value);
      }
      out.push_back('}');
    }
    out.push_back(':');
  }
  if (!spans.empty()) out.push_back(' ');
  append_text(out, target);
  out.append(": ");
  append_text(out, message);
  for (const LogField& field : fields) {
    out.push_back(' ');
    append_text(out, field.name);
    out.push_back('=');
    append_text(out, field.value);
  }
  out.push_back('\n');
}

}  // namespace korv
