/*
 * Cuts text into adjoining highlight spans in one forward pass: a span's first byte picks its
 * class, then a scan finds its end. Nothing is validated, so malformed JSON still gets spans. The
 * returning overload delegates to the one that fills the caller's vector.
 */
#include "views/map/json_spans.hpp"

namespace mb::ui {

namespace {

using vantry::DocSpanKind;

bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }
bool letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool digit(char c) { return c >= '0' && c <= '9'; }

// The length of one UTF-8 character starting with `lead` (1 for a stray continuation byte).
std::size_t char_length(unsigned char lead) {
  if (lead >= 0xF0 && lead < 0xF8) return 4;
  if (lead >= 0xE0) return lead < 0xF0 ? 3 : 1;
  if (lead >= 0xC0) return 2;
  return 1;
}

}  // namespace

std::vector<vantry::DocSpan> json_highlight_spans(std::string_view text) {
  std::vector<vantry::DocSpan> spans;
  json_highlight_spans(text, spans);
  return spans;
}

void json_highlight_spans(std::string_view t, std::vector<vantry::DocSpan>& spans) {
  spans.clear();
  std::size_t i = 0;
  while (i < t.size()) {
    // At least one byte is taken per pass, so the loop ends on any input.
    std::size_t end = i + 1;
    DocSpanKind kind = DocSpanKind::punct;
    const char c = t[i];
    if (c == '"') {
      while (end < t.size() && t[end] != '"') end += t[end] == '\\' ? 2 : 1;
      // Takes in the closing quote. A backslash as last byte sends the scan past the text: `"a\`
      // reaches 4 and is cut back to 3.
      end = std::min(end + 1, t.size());
      std::size_t next = end;
      while (next < t.size() && (t[next] == ' ' || t[next] == '\t')) ++next;
      // Newlines are not skipped above, so a name whose colon is on the next line counts as a
      // string.
      kind = next < t.size() && t[next] == ':' ? DocSpanKind::key : DocSpanKind::string;
    } else if (c == '-' || digit(c)) {
      while (end < t.size() && (digit(t[end]) || t[end] == '+' || t[end] == '-' || t[end] == '.' || t[end] == 'e' ||
                                t[end] == 'E'))
        ++end;
      kind = DocSpanKind::number;
    } else if (letter(c)) {
      while (end < t.size() && letter(t[end])) ++end;
      kind = DocSpanKind::extra;
    } else if (blank(c)) {
      while (end < t.size() && blank(t[end])) ++end;
      kind = DocSpanKind::plain;
    } else {
      // Keeps a multi-byte character whole, unless the text ends inside it.
      end = std::min(i + char_length(static_cast<unsigned char>(c)), t.size());
    }
    const bool joins = kind == DocSpanKind::plain || kind == DocSpanKind::punct;
    // For `}],` one punct span grows from 0-1 to 0-3.
    if (joins && !spans.empty() && spans.back().kind == kind && spans.back().end == i) spans.back().end = end;
    else spans.push_back(vantry::DocSpan{i, end, kind});
    i = end;
  }
}

}  // namespace mb::ui
