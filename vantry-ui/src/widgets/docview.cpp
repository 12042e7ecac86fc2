#include "vantry/document_view.hpp"

#include <algorithm>

#include <korv/text/unicode.hpp>

namespace vantry {

Role docview_kind_role(DocSpanKind kind) {
  switch (kind) {
    case DocSpanKind::key: return Role::purple;
    case DocSpanKind::string: return Role::value1;
    case DocSpanKind::number: return Role::value2;
    case DocSpanKind::extra: return Role::value3;
    case DocSpanKind::punct: return Role::grey1;
    case DocSpanKind::comment: return Role::grey2;
    case DocSpanKind::plain: return Role::text;
    case DocSpanKind::muted: return Role::text_muted;
  }
  return Role::text;
}

namespace {
void parse_line(std::string_view text, std::size_t ls, std::size_t le, std::vector<DocSpan>& out) {
  std::size_t p = ls;
  while (p < le) {
    auto c = korv::text::decode_utf8_at(text.substr(0, le), p);
    if (!c.valid || !korv::text::is_white_space(c.code)) break;
    p += c.length;
  }
  if (p >= le) return;
  auto add = [&](std::size_t a, std::size_t b, DocSpanKind k) {
    if (b > a) out.push_back({a, b, k});
  };
  if (text[p] == '#') {
    add(p, le, DocSpanKind::comment);
    return;
  }
  if (le - p >= 2 && text[p] == '-' && text[p + 1] == ' ') {
    add(p, p + 2, DocSpanKind::punct);
    p += 2;
  }
  std::string_view rest = text.substr(p, le - p);
  std::size_t k = rest.find(": ");
  if (k != std::string_view::npos) {
    add(p, p + k, DocSpanKind::key);
    add(p + k, p + k + 1, DocSpanKind::punct);
    if (p + k + 2 < le) {
      char first = text[p + k + 2];
      DocSpanKind kind = (first >= '0' && first <= '9') ? DocSpanKind::number
                         : first == '{'                 ? DocSpanKind::punct
                                                        : DocSpanKind::string;
      add(p + k + 1, le, kind);
    }
  } else if (!rest.empty() && rest.back() == ':') {
    add(p, le - 1, DocSpanKind::key);
    add(le - 1, le, DocSpanKind::punct);
  } else {
    add(p, le, DocSpanKind::plain);
  }
}

bool boundary(std::string_view s, std::size_t i) {
  return i == 0 || i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80;
}
}  // namespace

std::vector<DocSpan> docview_parse(std::string_view text) {
  std::vector<DocSpan> out;
  std::size_t ls = 0;
  while (ls < text.size()) {
    std::size_t nl = text.find('\n', ls);
    std::size_t next = nl == std::string_view::npos ? text.size() : nl + 1;
    std::size_t le = nl == std::string_view::npos ? text.size() : nl;
    while (le > ls && (text[le - 1] == '\r' || text[le - 1] == '\n')) --le;
    parse_line(text, ls, le, out);
    ls = next;
  }
  return out;
}

TextJob docview_layout(std::string_view text, std::size_t len, std::span<const DocSpan> spans, FontId font,
                       bool fixed, Palette theme) {
  len = std::min(len, text.size());
  TextJob job;
  auto section = [&](std::size_t a, std::size_t b, Color c) {
    if (b <= a) return;
    job.add(text.substr(a, b - a), font, c);
    if (fixed) job.sections.back().line_height = 20;
  };
  std::size_t pos = 0;
  for (const auto& s : spans) {
    std::size_t a = static_cast<std::size_t>(std::min<std::uint64_t>(s.start, len));
    std::size_t b = static_cast<std::size_t>(std::min<std::uint64_t>(std::max(s.end, s.start), len));
    if (a < pos) continue;
    section(pos, a, theme[Role::text]);
    bool clean = boundary(text, a) && boundary(text, b);
    section(a, b, theme[clean ? docview_kind_role(s.kind) : Role::text]);
    pos = b;
  }
  section(pos, len, theme[Role::text]);
  if (job.sections.empty()) {
    job.add("", font, theme[Role::text]);
    if (fixed) job.sections.back().line_height = 20;
  }
  return job;
}

std::pair<std::size_t, std::size_t> diff_line_counts(std::span<const DiffLine> lines) {
  std::pair<std::size_t, std::size_t> n{0, 0};
  for (const auto& l : lines) {
    if (l.mark == 0) ++n.first;
    else if (l.mark == 1) ++n.second;
  }
  return n;
}

}  // namespace vantry
