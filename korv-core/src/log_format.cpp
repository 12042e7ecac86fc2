// The log line: UTC time with microseconds, the level column, open spans, target, message
// and fields. Control bytes in the texts are written escaped, so an event is always exactly
// one line and never carries a terminal escape sequence.
#include <chrono>
#include <string>

#include "korv/log.hpp"

namespace korv {
namespace {

void append_text(std::string& out, std::string_view text) {
  static constexpr char hex[] = "0123456789abcdef";
  std::size_t clean_from = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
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
      default: {
        const char esc[4] = {'\\', 'x', hex[c >> 4], hex[c & 0xF]};
        out.append(esc, 4);
      }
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
  const auto day = floor<days>(us);
  const year_month_day ymd{day};
  const hh_mm_ss hms{us - day};
  int year = static_cast<int>(ymd.year());
  if (year < 0) year = 0;  // four digits; no log line predates year 0
  char text[] = "0000-00-00T00:00:00.000000Z";
  put_digits(text + 4, year % 10000, 4);
  put_digits(text + 7, static_cast<unsigned>(ymd.month()), 2);
  put_digits(text + 10, static_cast<unsigned>(ymd.day()), 2);
  put_digits(text + 13, hms.hours().count(), 2);
  put_digits(text + 16, hms.minutes().count(), 2);
  put_digits(text + 19, hms.seconds().count(), 2);
  put_digits(text + 26, hms.subseconds().count(), 6);
  out.append(text, sizeof text - 1);
}

}  // namespace

std::string format_log_line(std::chrono::system_clock::time_point when, Level level,
                            std::string_view target, std::string_view message,
                            std::span<const LogField> fields, std::span<const SpanRecord> spans) {
  std::size_t size = 40 + target.size() + message.size();
  for (const LogField& field : fields) size += 2 + field.name.size() + field.value.size();
  std::string out;
  out.reserve(size);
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
  return out;
}

}  // namespace korv
