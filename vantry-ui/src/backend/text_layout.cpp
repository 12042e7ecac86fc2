#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "backend/font_metrics.hpp"
#include "backend/glyph_demand.hpp"
#include "backend/kit_context.hpp"
#include "vantry/paint.hpp"
#include "vantry/text.hpp"

namespace vantry {
namespace {

struct Atom {
  int section;
  std::uint32_t begin, end;  // bytes in the section's text
  float lead;              // leading space of the section before this atom
  float advance;
  bool space, newline;
};

using detail::FontMetrics;

FontMetrics metrics_of(FontId id) { return detail::font_metrics(id); }

thread_local std::uint64_t glyph_lookups = 0;

float char_advance(const FontMetrics& m, unsigned c, float letter_spacing) {
  ++glyph_lookups;
  if (m.font == nullptr) return 0;
  return m.font->GetCharAdvance(static_cast<ImWchar>(c)) * m.scale + letter_spacing;
}

}  // namespace

std::uint64_t kit_text_glyph_lookups() { return glyph_lookups; }

detail::FontMetrics detail::font_metrics(FontId id) {
  ImFont* f = kit_im_font(id);
  if (f == nullptr || f->FontSize <= 0) return {f, 1.0f, id.size, id.size};
  float s = id.size / f->FontSize;
  float asc = f->Ascent * s;
  float h = (f->Ascent - f->Descent) * s;
  return {f, s, asc, h > 0 ? h : id.size};
}

std::string Galley::text() const {
  std::string out;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    if (r > 0) out += '\n';
    for (const auto& p : rows[r].pieces) out += p.text;
  }
  return out;
}

namespace {

// The atoms [a, b) with their leading space.
float width_of(const std::vector<Atom>& atoms, int a, int b) {
  float w = 0;
  for (int i = a; i < b; ++i) w += atoms[i].lead + atoms[i].advance;
  return w;
}

// One atom per character of every section, in order, made as the rows ask for them; an empty
// section with a leading space keeps that space as an atom of its own.
class AtomSplitter {
 public:
  AtomSplitter(const std::vector<TextSection>& sections, const std::vector<FontMetrics>& fm, bool newlines_start_rows)
      : sections_(sections), fm_(fm), newlines_start_rows_(newlines_start_rows) {}

  // The next atom; false after the last.
  bool next(Atom& out) {
    for (; section_ < static_cast<int>(sections_.size()); ++section_, at_ = 0, entered_ = false) {
      const auto& sec = sections_[section_];
      if (!entered_) {
        entered_ = true;
        if (sec.text.empty() && sec.leading_space > 0) {
          out = {section_, 0, 0, sec.leading_space, 0, false, false};
          return true;
        }
      }
      if (at_ < sec.text.size()) {
        out = character(sec);
        return true;
      }
    }
    return false;
  }

 private:
  Atom character(const TextSection& sec) {
    const char* p = sec.text.data() + at_;
    const char* end = sec.text.data() + sec.text.size();
    unsigned c = static_cast<unsigned char>(*p);
    int n = 1;
    if (c >= 0x80) {
      n = ImTextCharFromUtf8(&c, p, end);
      if (n <= 0) n = 1;
    }
    const auto begin = static_cast<std::uint32_t>(at_);
    Atom a{section_, begin, begin + static_cast<std::uint32_t>(n), at_ == 0 ? sec.leading_space : 0.0f, 0,
           c == ' ' || c == '\t', c == '\n'};
    if (c == '\r') {
      a.advance = 0;
    } else if (a.newline) {
      if (!newlines_start_rows_) a.advance = char_advance(fm_[section_], ' ', sec.letter_spacing);
    } else {
      a.advance = char_advance(fm_[section_], c, sec.letter_spacing);
    }
    at_ += static_cast<std::size_t>(n);
    return a;
  }

  const std::vector<TextSection>& sections_;
  const std::vector<FontMetrics>& fm_;
  bool newlines_start_rows_;
  int section_ = 0;
  std::size_t at_ = 0;   // the next character's byte in the section
  bool entered_ = false;  // the section's leading-space atom is behind
};

// The atoms [begin, end) of each row: a line break starts a row when the job says so, and a
// character passing the wrap width breaks the row after its last blank, or before that
// character when the job breaks anywhere. The atoms are split as the walk reaches them, and
// with a row limit the walk ends once that many rows are closed: a row follows them, so the
// last one kept overflows, and nothing after it is measured. True when it ended so.
bool break_rows(AtomSplitter& splitter, const TextJob& job, float wrap, std::vector<Atom>& atoms,
                std::vector<std::pair<int, int>>& rows) {
  const std::size_t limit = job.max_rows > 0 ? static_cast<std::size_t>(job.max_rows) : 0;
  int start = 0;
  float x = 0;
  // The row's last blank is followed as the atoms go by, so a long word that fits nowhere
  // costs no search back over the row for every character of it.
  int last_space = -1;
  for (Atom a; splitter.next(a);) {
    const int i = static_cast<int>(atoms.size());
    atoms.push_back(a);
    if (a.newline && job.newlines_start_rows) {
      rows.push_back({start, i});
      start = i + 1;
      last_space = -1;
      x = 0;
      if (rows.size() == limit) return true;
      continue;
    }
    float w = a.lead + a.advance;
    if (x + w > wrap + 1e-3f && i > start && !a.space) {
      if (!job.break_anywhere && last_space >= start) {
        rows.push_back({start, last_space + 1});
        start = last_space + 1;
        last_space = -1;
        x = width_of(atoms, start, i);
        if (rows.size() == limit) return true;
      } else if (job.break_anywhere) {
        rows.push_back({start, i});
        start = i;
        x = 0;
        if (rows.size() == limit) return true;
      }
    }
    if (a.space) last_space = i;
    x += w;
  }
  rows.push_back({start, static_cast<int>(atoms.size())});
  return false;
}

// What every row of one layout is built from.
struct RowInputs {
  const std::vector<Atom>& atoms;
  const std::vector<FontMetrics>& fm;
  const std::vector<TextSection>& sections;
  const TextJob& job;
  float wrap;
};

// The overflow mark closing the last row kept: its section and width. The row's end `b` moves
// back until the kept atoms and the mark fit the wrap width.
struct Ellipsis {
  int section = -1;
  float width = 0;
};

Ellipsis fit_ellipsis(const RowInputs& in, int a, int& b) {
  const auto& atoms = in.atoms;
  const int n = static_cast<int>(atoms.size());
  Ellipsis e;
  e.section = b > a ? atoms[b - 1].section : (a < n ? atoms[a].section : 0);
  const std::string& mark = in.job.overflow;
  for (const char* p = mark.data(); p < mark.data() + mark.size();) {
    unsigned c = 0;
    int k = ImTextCharFromUtf8(&c, p, mark.data() + mark.size());
    e.width += char_advance(in.fm[e.section], c, 0);
    p += k > 0 ? k : 1;
  }
  float kept = width_of(atoms, a, b);
  while (b > a && kept + e.width > in.wrap + 1e-3f) {
    --b;
    kept -= atoms[b].lead + atoms[b].advance;
  }
  return e;
}

// The largest ascent and row height of the sections the row shows; an empty row takes its
// next atom's section, or the last section.
struct RowMetrics {
  float ascent = 0, height = 0;
};

RowMetrics row_metrics(const RowInputs& in, int a, int b, int ellipsis_section) {
  const int n = static_cast<int>(in.atoms.size());
  RowMetrics m;
  auto consider = [&](int si) {
    m.ascent = std::max(m.ascent, in.fm[si].ascent);
    float lh = in.sections[si].line_height > 0 ? in.sections[si].line_height : in.fm[si].row_height;
    m.height = std::max(m.height, lh);
  };
  for (int i = a, last = -1; i < b; ++i)
    if (in.atoms[i].section != last) consider(last = in.atoms[i].section);
  if (a == b && !in.sections.empty()) consider(a < n ? in.atoms[a].section : static_cast<int>(in.sections.size()) - 1);
  if (ellipsis_section >= 0) consider(ellipsis_section);
  return m;
}

// The pieces of the row's atoms [a, b), on the row's baseline: a new piece where the section
// changes or a leading space comes. Gives the x after the last atom.
float add_pieces(const RowInputs& in, int a, int b, float top, float ascent, GalleyRow& row) {
  float px = 0;
  GalleyPiece* cur = nullptr;
  // Bytes of the current piece's section still to be appended to its text: ordinary atoms
  // are taken as one run, so a piece's text grows once per run, not once per character.
  std::size_t run_begin = 0, run_end = 0;
  const auto flush = [&] {
    if (cur != nullptr && run_end > run_begin)
      cur->text.append(in.sections[cur->section].text, run_begin, run_end - run_begin);
    run_begin = run_end = 0;
  };
  for (int i = a; i < b; ++i) {
    const Atom& at = in.atoms[i];
    px += at.lead;
    if (cur == nullptr || cur->section != at.section || at.lead > 0) {
      flush();
      row.pieces.push_back({at.section, {}, {px, top + ascent - in.fm[at.section].ascent}, 0});
      cur = &row.pieces.back();
    }
    const auto& txt = in.sections[at.section].text;
    if (at.newline || txt[at.begin] == '\r') {
      flush();
      if (at.newline) cur->text += ' ';
    } else if (run_end == at.begin && run_end > run_begin) {
      run_end = at.end;
    } else {
      flush();
      run_begin = at.begin;
      run_end = at.end;
    }
    cur->width += at.advance;
    px += at.advance;
  }
  flush();
  return px;
}

// One row at `top` from its atoms. A wrapped row drops its trailing blanks from its width; the
// overflow row ends with the job's overflow mark, with `elided` set.
GalleyRow build_row(const RowInputs& in, std::pair<int, int> span, bool wrapped, bool overflow, float top,
                    bool& elided) {
  auto [a, b] = span;
  GalleyRow row;
  row.top = top;
  Ellipsis ellipsis;
  if (overflow && !in.job.overflow.empty() && !in.sections.empty()) {
    ellipsis = fit_ellipsis(in, a, b);
    elided = true;
  }
  int shown_end = b;
  if (wrapped)
    while (shown_end > a && in.atoms[shown_end - 1].space) --shown_end;
  const RowMetrics m = row_metrics(in, a, b, ellipsis.section);
  const float px = add_pieces(in, a, b, top, m.ascent, row);
  row.width = std::min(px, width_of(in.atoms, a, shown_end));
  if (ellipsis.section >= 0) {
    const float y = top + m.ascent - in.fm[ellipsis.section].ascent;
    row.pieces.push_back({ellipsis.section, in.job.overflow, {row.width, y}, ellipsis.width});
    row.width += ellipsis.width;
  }
  row.height = m.height;
  return row;
}

// Each row moved across by its share of the galley's spare width.
void align_rows(Galley& g, float halign) {
  if (halign <= 0) return;
  for (auto& row : g.rows) {
    float dx = (g.size.x - row.width) * halign;
    for (auto& p : row.pieces) p.pos.x += dx;
  }
}

}  // namespace

Galley kit_layout(TextJob job) {
  Galley g;
  g.sections = std::move(job.sections);
  // Scratch kept per thread: a table of visible cells lays out thousands of texts a frame.
  thread_local std::vector<FontMetrics> fm_scratch;
  thread_local std::vector<Atom> atom_scratch;
  thread_local std::vector<std::pair<int, int>> row_scratch;
  std::vector<FontMetrics>& fm = fm_scratch;
  std::vector<Atom>& atoms = atom_scratch;
  std::vector<std::pair<int, int>>& rows = row_scratch;
  fm.clear();
  atoms.clear();
  rows.clear();
  for (const auto& s : g.sections) fm.push_back(metrics_of(s.font));
  if (job.max_rows <= 0) {
    std::size_t bytes = 0;
    for (const auto& s : g.sections) bytes += s.text.size() + 1;
    atoms.reserve(bytes);
  }

  const float wrap = std::isfinite(job.wrap_width) ? std::max(job.wrap_width, 0.0f) : INFINITY;
  AtomSplitter splitter(g.sections, fm, job.newlines_start_rows);
  const int overflow_row = break_rows(splitter, job, wrap, atoms, rows) ? job.max_rows - 1 : -1;

  const RowInputs in{atoms, fm, g.sections, job, wrap};
  g.rows.reserve(rows.size());
  float top = 0;
  for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
    const bool overflow = r == overflow_row;
    const bool wrapped = r + 1 < static_cast<int>(rows.size()) || overflow;
    GalleyRow row = build_row(in, rows[r], wrapped, overflow, top, g.elided);
    top += row.height;
    g.size.x = std::max(g.size.x, row.width);
    g.rows.push_back(std::move(row));
  }
  g.size.y = top;
  align_rows(g, job.halign);
  return g;
}

std::vector<TextRowSpan> kit_wrap_rows(std::string_view text, FontId font, float width) {
  const FontMetrics m = metrics_of(font);
  const float wrap = std::isfinite(width) ? std::max(width, 0.0f) : INFINITY;
  std::vector<TextRowSpan> rows;
  const char* base = text.data();
  const char* end = base + text.size();
  const char* p = base;
  std::uint32_t start = 0;
  std::int64_t after_space = -1;  // the byte after the row's last blank
  float x = 0, x_after_space = 0;
  while (p < end) {
    const auto at = static_cast<std::uint32_t>(p - base);
    unsigned c = static_cast<unsigned char>(*p);
    int k = 1;
    if (c >= 0x80) {
      k = ImTextCharFromUtf8(&c, p, end);
      if (k <= 0) k = 1;
    }
    p += k;
    if (c == '\n') {
      rows.push_back({start, at});
      start = static_cast<std::uint32_t>(p - base);
      after_space = -1;
      x = 0;
      continue;
    }
    const bool space = c == ' ' || c == '\t';
    const float w = c == '\r' ? 0.0f : char_advance(m, c, 0);
    if (x + w > wrap + 1e-3f && at > start && !space) {
      if (after_space > start) {
        rows.push_back({start, static_cast<std::uint32_t>(after_space)});
        start = static_cast<std::uint32_t>(after_space);
        x -= x_after_space;
      } else {
        rows.push_back({start, at});
        start = at;
        x = 0;
      }
      after_space = -1;
    }
    x += w;
    if (space) {
      after_space = p - base;
      x_after_space = x;
    }
  }
  rows.push_back({start, static_cast<std::uint32_t>(text.size())});
  return rows;
}

namespace {

// Text of one font that fits one row, built as kit_layout builds it without the walk: the
// labels of buttons, tabs and bars are laid out every frame.
std::optional<Galley> one_row_galley(std::string_view text, FontId font, Color color, float width) {
  if (text.empty()) return std::nullopt;
  const auto line = kit_plain_line(text, font, width);
  if (!line) return std::nullopt;
  Galley g;
  g.sections.push_back({std::string(text), font, color});
  g.rows.push_back({0, line->height, line->width, {{0, std::string(text), {0, 0}, line->width}}});
  g.size = {line->width, line->height};
  return g;
}

}  // namespace

Galley kit_layout_plain(std::string_view text, FontId font, Color color) {
  if (auto g = one_row_galley(text, font, color, INFINITY)) return std::move(*g);
  TextJob job;
  job.add(text, font, color);
  return kit_layout(std::move(job));
}

TextJob kit_one_line(TextJob job, float width) {
  job.wrap_width = std::max(width, 0.0f);
  job.max_rows = 1;
  job.break_anywhere = true;
  job.newlines_start_rows = false;
  return job;
}

Galley kit_layout_text(std::string_view text, FontId font, Color color, float width) {
  if (auto g = one_row_galley(text, font, color, std::isnan(width) ? 0.0f : width)) return std::move(*g);
  TextJob job;
  job.add(text, font, color);
  return kit_layout(kit_one_line(std::move(job), std::isnan(width) ? 0.0f : width));
}

Galley kit_layout_wrapped(std::string_view text, FontId font, Color color, float width) {
  TextJob job;
  job.add(text, font, color);
  job.wrap_width = std::max(width, 0.0f);
  return kit_layout(std::move(job));
}

CenteredGalley kit_layout_in_line_height(TextJob job, float line_height) {
  float largest = 0;
  for (auto& s : job.sections) {
    largest = std::max(largest, kit_font_row_height(s.font));
    s.line_height = line_height;
  }
  CenteredGalley out;
  out.galley = kit_layout(std::move(job));
  out.top_offset = round_point(std::max(0.0f, (line_height - largest) / 2.0f));
  return out;
}

SmallText kit_small_text_job(bool dark, std::string_view text, float width) {
  TextJob job;
  job.add(text, proportional(11), palette_for(dark)[Role::text_faint]);
  job.wrap_width = std::max(width - 24.0f, 1.0f);
  auto c = kit_layout_in_line_height(std::move(job), 15.95f);
  SmallText s;
  s.height = c.galley.size.y + 17.0f;
  s.top_offset = c.top_offset;
  s.galley = std::move(c.galley);
  return s;
}

Galley kit_text_galley(std::string_view text, FontId font, float wrap_width) {
  return kit_layout_wrapped(text, font, kit_theme()[Role::text_muted], wrap_width);
}

std::optional<PlainLine> kit_plain_line(std::string_view text, FontId font, float width) {
  const FontMetrics m = metrics_of(font);
  float wrap = std::max(width, 0.0f);
  if (!std::isfinite(wrap)) wrap = INFINITY;
  // The same walk as kit_layout's: a character that would pass the width after the first one
  // starts a second row, which one-line text cuts and marks.
  float x = 0;
  const char* p = text.data();
  const char* end = p + text.size();
  for (bool first = true; p < end; first = false) {
    unsigned c = static_cast<unsigned char>(*p);
    int n = 1;
    if (c >= 0x80) {
      n = ImTextCharFromUtf8(&c, p, end);
      if (n <= 0) n = 1;
    }
    if (c == '\n' || c == '\r') return std::nullopt;
    const float w = char_advance(m, c, 0);
    if (x + w > wrap + 1e-3f && !first && c != ' ' && c != '\t') return std::nullopt;
    x += w;
    p += n;
  }
  return PlainLine{m.font, x, m.row_height};
}

void paint_plain_line(const Painter& painter, ImVec2 pos, const PlainLine& line, std::string_view text, FontId font,
                      Color color) {
  if (text.empty()) return;
  const Color c = painter.opacity() < 1 ? kit_color_scale(color, painter.opacity()) : color;
  if (painter.list() != nullptr && c.a != 0 && line.font != nullptr) {
    detail::want_glyphs(line.font, text);
    painter.list()->AddText(line.font, font.size, pos, to_straight(c), text.data(), text.data() + text.size());
  }
  if (kit_recording()) {
    DrawRecord r;
    r.kind = DrawKind::text;
    r.min = pos;
    r.max = ImVec2{pos.x + line.width, pos.y + line.height};
    r.color = kit_color_scale(color, painter.opacity());
    r.text = std::string(text);
    r.font = font;
    detail::record(std::move(r));
  }
}

void paint_galley(const Painter& painter, ImVec2 pos, const Galley& g, std::optional<Color> tint) {
  if (g.rows.empty()) return;
  const bool recording = kit_recording();
  std::string all;  // the recorded text, built only while recording
  Color first_color{};
  FontId first_font{};
  bool have_first = false;
  for (const auto& row : g.rows) {
    if (recording && !all.empty()) all += '\n';
    for (const auto& p : row.pieces) {
      const auto& sec = g.sections[p.section];
      Color c = tint.value_or(sec.color);
      if (!have_first) {
        first_color = c;
        first_font = sec.font;
        have_first = true;
      }
      if (recording) all += p.text;
      ImVec2 at{pos.x + p.pos.x, pos.y + p.pos.y};
      if (sec.background.a != 0)
        painter.fill_rect(at, {at.x + p.width, pos.y + row.top + row.height}, 0, sec.background);
      detail::draw_text(painter.list(), at, sec.font, painter.opacity() < 1 ? kit_color_scale(c, painter.opacity()) : c, p.text);
      if (sec.underline) {
        float y = snap_pixel_centre(pos.y + row.top + row.height - 1.0f);
        painter.line({at.x, y}, {at.x + p.width, y}, 1.0f, sec.underline_color.a != 0 && !tint ? sec.underline_color : c);
      }
    }
  }
  if (recording && !all.empty()) {
    DrawRecord r;
    r.kind = DrawKind::text;
    r.min = pos;
    r.max = ImVec2{pos.x + g.size.x, pos.y + g.size.y};
    r.color = kit_color_scale(first_color, painter.opacity());
    r.text = std::move(all);
    r.font = first_font;
    detail::record(std::move(r));
  }
}

}  // namespace vantry
