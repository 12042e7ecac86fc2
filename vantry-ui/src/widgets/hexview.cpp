/*
 * Draws bytes as rows of hex digits, coloured by field, with highlights for selection, group and
 * pointer, and tells which byte and field lie under the mouse. hexview_show first gathers
 * highlights and a colour per byte, then builds each visible row with hexview_row_text, lays it
 * out and paints it. The standard form scrolls rows of a fixed byte count; the compact form fits
 * the count to the width and keeps the layouts of undecorated rows between frames. A linked view
 * shares its hovered field with a list through a HexLink in the kit's memory, read at the start
 * and updated at the end.
 */
#include "vantry/hex_view.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include <imgui_internal.h>
#include <korv/panic.hpp>

#include "vantry/memory.hpp"
#include "vantry/paint.hpp"
#include "vantry/record.hpp"
#include "vantry/repaint.hpp"
#include "vantry/response.hpp"
#include "vantry/rows.hpp"

namespace vantry {

// An index past the end is a caller's error and panics; the functions below check against len()
// first.
HexField HexFieldList::get(std::size_t index) const {
  if (index >= fields_.size()) korv::panic("hex field index out of range");
  return fields_[index];
}

// ---- arithmetic ----

std::vector<std::uint8_t> hexview_field_map(std::size_t count, const HexFieldSource& fields) {
  // One colour index per byte, 0 where no field lies. Groups are passed over and later fields
  // overwrite earlier ones. For 8 bytes, a field 2..5 of colour 3 followed by 4..20 of colour 5
  // gives 0 0 3 3 5 5 5 5.
  std::vector<std::uint8_t> map(count, 0);
  for (std::size_t i = 0, n = fields.len(); i < n; ++i) {
    HexField f = fields.get(i);
    if (!f.range || f.group) continue;
    std::uint64_t a = std::min<std::uint64_t>(f.range->start, count), b = std::min<std::uint64_t>(f.range->end, count);
    for (std::uint64_t k = a; k < b; ++k) map[k] = f.colour;
  }
  return map;
}

std::optional<std::size_t> hexview_field_at(const HexFieldSource& fields, std::uint64_t offset) {
  std::optional<std::size_t> best;
  std::uint64_t best_depth = 0;
  for (std::size_t i = 0, n = fields.len(); i < n; ++i) {
    HexField f = fields.get(i);
    if (!f.range || !f.range->contains(offset)) continue;
    // The deepest field wins, and at equal depth the later one. Groups take part, so a byte
    // covered by a group alone yields the group.
    if (!best || f.depth >= best_depth) {
      best = i;
      best_depth = f.depth;
    }
  }
  return best;
}

Role hexview_colour_role(std::uint8_t index) { return field_color_role(index > 7 ? 0 : index); }

// The highlights do not add up: the first that holds the byte decides. hexview_row_text compares
// the result with kHexSelection for equality, so the constant must be returned unchanged.
float HexHighlights::strength(std::uint64_t b) const {
  if (selection && selection->contains(b)) return kHexSelection;
  if (group && group->contains(b)) return kHexGroup;
  if (pointer && pointer->contains(b)) return kHexPointer;
  return 0;
}

namespace {
// With a length of 10, 5..20 becomes 5..10 and 12..20 becomes the empty 10..10. The start is
// clamped first, so an end before it also gives an empty range.
ByteRange clamp_range(ByteRange r, std::uint64_t len) {
  r.start = std::min(r.start, len);
  r.end = std::min(std::max(r.end, r.start), len);
  return r;
}
// A missing list, an index the list no longer has and a field without a range all give no
// highlight.
std::optional<ByteRange> field_range(const HexFieldSource* fields, std::optional<std::size_t> index, std::uint64_t len) {
  if (fields == nullptr || !index || *index >= fields->len()) return std::nullopt;
  HexField f = fields->get(*index);
  if (!f.range) return std::nullopt;
  return clamp_range(*f.range, len);
}
}  // namespace

HexHighlights hexview_highlights(const HexView& v, const std::optional<HexLink>& link) {
  HexHighlights h;
  std::uint64_t len = v.data.size();
  // An explicit byte selection takes precedence over the selected field's range.
  if (v.selection) h.selection = clamp_range(*v.selection, len);
  else h.selection = field_range(v.fields, v.selected_field, len);
  if (v.tint_group && v.fields != nullptr) {
    std::optional<std::size_t> from = v.selected_field;
    if (!from && v.selection) from = hexview_field_at(*v.fields, v.selection->start);
    if (from && *from < v.fields->len()) {
      std::uint64_t depth = v.fields->get(*from).depth;
      // Walks back to the nearest earlier group of smaller depth, which relies on groups standing
      // before their members. With depths 0, 1, 2, 2, the first two being groups, index 3 finds
      // index 1. The search ends there even when that group has no range.
      for (std::size_t k = *from; k-- > 0;) {
        HexField g = v.fields->get(k);
        if (g.group && g.depth < depth) {
          if (g.range) h.group = clamp_range(*g.range, len);
          break;
        }
      }
    }
  }
  if (v.linked && link) {
    // The list's hover comes before the view's own.
    std::optional<std::size_t> p = link->list_hovered ? link->list_hovered : link->view_hovered;
    h.pointer = field_range(v.fields, p, len);
  }
  if (v.fields != nullptr)
    for (std::size_t i = 0, n = v.fields->len(); i < n; ++i) {
      HexField f = v.fields->get(i);
      if (f.range && f.marked) h.marked.push_back({clamp_range(*f.range, len), f.colour});
    }
  return h;
}

// Rounds up, so one byte past a full row starts another; no bytes give no rows.
std::uint64_t hexview_rows(std::size_t length) { return (length + kHexBytesPerRow - 1) / kHexBytesPerRow; }

float hexview_standard_height(std::size_t length, float max_height) {
  float natural = static_cast<float>(hexview_rows(length)) * kHexRowHeight + 8;
  // NaN as max_height means no limit.
  return std::isnan(max_height) ? natural : std::min(natural, max_height);
}

// A byte takes three characters, two digits and a space, and the half-character shift splits each
// space between its neighbours. With w = 8, byte 0 covers d from -4 up to 20 and byte 1 from 20 up
// to 44. The negated comparisons also turn NaN away.
std::optional<std::uint64_t> hexview_hit_column(float d, float w) {
  if (!(w > 0) || !(d >= -w / 2)) return std::nullopt;
  double c = std::floor((static_cast<double>(d) + w / 2) / (3.0 * w));
  if (!(c >= 0)) return std::nullopt;
  if (c > 1e12) c = 1e12;  // saturate before the conversion
  return static_cast<std::uint64_t>(c);
}

// For 600 of width and characters 7 wide, (600 - 24) / 21 rounds down to 27 bytes. The result is
// at least 1, since callers divide by it.
std::size_t hexview_compact_bytes_per_row(float avail, float w) {
  if (!(w > 0)) return 1;
  double v = std::floor((static_cast<double>(avail) - 24) / (3.0 * w));
  if (!(v >= 1)) return 1;
  if (v > 1e6) v = 1e6;
  return static_cast<std::size_t>(v);
}

// Emits a section per byte and one per space between, so n bytes give 2n - 1 sections. The
// underline list runs parallel to the sections and must grow with each of them.
HexRowText hexview_row_text(std::span<const std::uint8_t> data, std::size_t first, std::size_t count,
                            std::span<const std::uint8_t> map, const HexHighlights& hl, Palette theme, FontId font) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  HexRowText out;
  Color accent = theme[Role::accent];
  auto marked_of = [&](std::uint64_t b) -> const std::pair<ByteRange, std::uint8_t>* {
    for (const auto& m : hl.marked)
      if (m.first.contains(b)) return &m;
    return nullptr;
  };
  std::size_t end = std::min(first + count, data.size());
  for (std::size_t b = first; b < end; ++b) {
    if (b > first) {
      float s0 = hl.strength(b - 1), s1 = hl.strength(b);
      TextSection sp{" ", font, theme[Role::text_muted]};
      std::optional<Color> ul;
      const auto* m = marked_of(b - 1);
      // A space is underlined only when one mark covers both its neighbours; two marks that merely
      // touch stay apart.
      if (m != nullptr && m->first.contains(b)) ul = kit_color_scale(theme[hexview_colour_role(m->second)], 0.7f);
      // Takes the weaker of the two strengths, so a highlight runs on between its bytes without
      // spilling past its ends.
      if (s0 > 0 && s1 > 0) sp.background = kit_color_scale(accent, std::min(s0, s1));
      out.job.sections.push_back(std::move(sp));
      out.underline.push_back(ul);
    }
    float s = hl.strength(b);
    // A map shorter than the data is allowed; the bytes beyond it get colour 0.
    std::uint8_t ci = b < map.size() ? map[b] : 0;
    char pair[3] = {kDigits[data[b] >> 4], kDigits[data[b] & 0xF], 0};
    TextSection sec{pair, font, s == kHexSelection ? theme[Role::text] : theme[hexview_colour_role(ci)]};
    if (s > 0) sec.background = kit_color_scale(accent, s);
    std::optional<Color> ul;
    // A mark's underline replaces the border-coloured one that colour 7 brings.
    if (const auto* m = marked_of(b)) ul = kit_color_scale(theme[hexview_colour_role(m->second)], 0.7f);
    else if (ci == 7) ul = theme[Role::border];
    out.job.sections.push_back(std::move(sec));
    out.underline.push_back(ul);
  }
  out.job.newlines_start_rows = false;
  return out;
}

// ---- the link ----

ImGuiID hexview_link_id(ImGuiID id) { return ImHashStr("hexview-link", 0, id); }
std::optional<HexLink> hexview_link_read(ImGuiID id) { return kit_memory_get<HexLink>(hexview_link_id(id)); }
void hexview_link_write(ImGuiID id, const HexLink& link) { kit_memory_set<HexLink>(hexview_link_id(id), link); }

// ---- drawing ----

namespace {

// Joins neighbouring sections drawn alike (a row is two sections a byte), so a row lays out
// as a few runs of text instead of one run per byte pair and space.
void join_alike(HexRowText& row) {
  // Compacts in place: kept never passes i, so a section is read before its slot is written.
  // Underlines move along with their sections. A section with leading space is not joined, as the
  // merged text would lose the gap.
  std::vector<TextSection>& sections = row.job.sections;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < sections.size(); ++i) {
    if (kept > 0) {
      TextSection& last = sections[kept - 1];
      const TextSection& next = sections[i];
      if (next.font == last.font && next.color == last.color && next.background == last.background &&
          next.underline == last.underline && next.leading_space == 0 && next.line_height == last.line_height &&
          next.letter_spacing == last.letter_spacing && row.underline[i] == row.underline[kept - 1]) {
        last.text += next.text;
        continue;
      }
    }
    if (kept != i) {
      sections[kept] = std::move(sections[i]);
      row.underline[kept] = row.underline[i];
    }
    ++kept;
  }
  sections.resize(kept);
  row.underline.resize(kept);
}

// A row laid out, with the underline colour of each of its sections.
struct LaidRow {
  std::size_t row = 0;
  Galley galley;
  std::vector<std::optional<Color>> underline;
};

LaidRow lay_row(std::size_t index, HexRowText row) {
  // Joining comes before layout because the galley's pieces name their section by index, and that
  // index must fit the joined underline list.
  join_alike(row);
  return {index, kit_layout(std::move(row.job)), std::move(row.underline)};
}

void paint_laid(const Painter& p, ImVec2 pos, const LaidRow& row) {
  const Galley& g = row.galley;
  paint_galley(p, pos, g);
  for (const auto& r : g.rows)
    for (const auto& piece : r.pieces) {
      const auto& ul = row.underline[piece.section];
      if (!ul) continue;
      float y = snap_pixel_centre(pos.y + r.top + r.height - 1.0f);
      p.line({pos.x + piece.pos.x, y}, {pos.x + piece.pos.x + piece.width, y}, 1.0f, *ul);
    }
}

// For rows painted at once and not kept; the row index 0 is not read.
void paint_row(const Painter& p, ImVec2 pos, HexRowText row) { paint_laid(p, pos, lay_row(0, std::move(row))); }

// The rows a compact view laid out last, kept while the same bytes show in the same place and
// colours, so a still payload costs no layout frame after frame.
struct KeptRows {
  ImGuiID id = 0;
  std::uint64_t key = 0;
  std::vector<LaidRow> rows;
};

// The third parameter carries a hash on, so several buffers chain into one key.
std::uint64_t fnv1a(const void* data, std::size_t size, std::uint64_t h = 14695981039346656037ull) {
  const auto* b = static_cast<const unsigned char*>(data);
  for (std::size_t i = 0; i < size; ++i) h = (h ^ b[i]) * 1099511628211ull;
  return h;
}

// Four slots reused in turn. A fifth view drops the oldest entry, which then costs a new layout
// but changes nothing on screen. The reference stays good only until its slot is handed to another
// id.
KeptRows& kept_rows(ImGuiID id) {
  static std::array<KeptRows, 4> kept;
  static std::size_t next = 0;
  for (auto& k : kept)
    if (k.id == id) return k;
  KeptRows& slot = kept[next++ % kept.size()];
  slot = KeptRows{id, 0, {}};
  return slot;
}

float char_width(FontId font, float* height = nullptr) {
  Galley g = kit_layout_plain("0", font, Color{});
  if (height != nullptr) *height = g.size.y;
  return g.size.x;
}

}  // namespace

void hexview_show(HexViewResponse& out, const HexView& v) {
  out = {};
  Palette pal = kit_theme();
  std::optional<HexLink> link = v.linked ? hexview_link_read(v.id) : std::nullopt;
  HexHighlights hl = hexview_highlights(v, link);
  // Declared outside the branch because map may point into it until the last row is built.
  std::vector<std::uint8_t> computed;
  std::span<const std::uint8_t> map;
  if (v.colour_map) map = *v.colour_map;
  else if (v.fields != nullptr) {
    computed = hexview_field_map(v.data.size(), *v.fields);
    map = computed;
  }
  // Without fields the rows sense hover only.
  Sense sense = v.fields != nullptr ? Sense::click : Sense::hover;
  float avail = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  std::size_t len = v.data.size();
  ImGuiID hex_id = ImHashStr("hex", 0, v.id);
  ImVec2 mouse = ImGui::GetIO().MousePos;

  if (!v.compact) {
    float h = hexview_standard_height(len, v.max_height);
    if (len == 0) {
      kit_allocate({avail, h}, hex_id, Sense::hover);
    } else {
      // Content height, scroll target, visible range and row position all use this pitch and must
      // go on doing so.
      float pitch = kHexRowHeight + ImGui::GetStyle().ItemSpacing.y;
      std::uint64_t rows = hexview_rows(len);
      if (v.scroll_to_selection && hl.selection) {
        double row = static_cast<double>(hl.selection->start / kHexBytesPerRow);
        // Leaves one row in view above the selection: row 10 with a pitch of 20 scrolls to 180,
        // and row 0 stays at 0. The -1 leaves the horizontal scroll alone.
        ImGui::SetNextWindowScroll({-1.0f, static_cast<float>(std::max((row - 1) * pitch, 0.0))});
      }
      // Only visible rows become items, so the full height has to be declared for the scrollbar to
      // cover the rest.
      ImGui::SetNextWindowContentSize({0, static_cast<float>(static_cast<double>(rows) * pitch)});
      ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
      bool open = ImGui::BeginChild(hex_id, {avail, std::max(h, 1.0f)}, false, 0);
      ImGui::PopStyleVar();
      if (open) {
        ImGuiWindow* w = ImGui::GetCurrentWindow();
        // Only the rows inside the clip rectangle: a view taller than the scroll area around it
        // (no height limit) is cut by that area's clip, not by its own height.
        const float origin = w->Pos.y - w->Scroll.y;
        float scroll = std::max(w->InnerClipRect.Min.y - origin, 0.0f);
        float view = std::max(w->InnerClipRect.GetHeight(), 0.0f);
        auto to_row = [&](double x) -> std::uint64_t {
          if (!(x > 0)) return 0;
          return x >= static_cast<double>(rows) ? rows : static_cast<std::uint64_t>(x);
        };
        // Rounding outward keeps partly visible rows. With pitch 20, scroll 50 and a view of 100,
        // first is 2 and last is 8, so rows 2 to 7 are drawn.
        std::uint64_t first = to_row(std::floor(scroll / pitch)), last = to_row(std::ceil((scroll + view) / pitch));
        float cw = char_width(monospace(12));
        Painter p = Painter::window();
        float row_w = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
        for (std::uint64_t r = first; r < last; ++r) {
          ImGui::SetCursorPos({0, static_cast<float>(static_cast<double>(r) * pitch)});
          // Hashed from the row number, so a row keeps its id while others scroll in and out.
          ImGuiID rid = ImHashData(&r, sizeof r, hex_id);
          Response resp = kit_allocate({row_w, kHexRowHeight}, rid, sense);
          std::size_t b0 = static_cast<std::size_t>(r) * kHexBytesPerRow;
          std::size_t count = std::min(kHexBytesPerRow, len - b0);
          HexRowText text = hexview_row_text(v.data, b0, count, map, hl, pal, monospace(12));
          float cy = (resp.rect.Min.y + resp.rect.Max.y) / 2;
          float th = kit_font_row_height(monospace(12));
          paint_row(p, {resp.rect.Min.x + 12, cy - th / 2}, std::move(text));
          if (resp.hovered) {
            auto col = hexview_hit_column(mouse.x - (resp.rect.Min.x + 12), cw);
            // The last row may be short; the pointer past its final byte hits nothing.
            if (col && *col < count) {
              out.hovered_byte = b0 + *col;
              if (resp.clicked) out.clicked_byte = out.hovered_byte;
            }
          }
        }
      }
      ImGui::EndChild();
    }
  } else {
    float ch = 0;
    float cw = char_width(monospace(12.5f), &ch);
    std::size_t bpr = hexview_compact_bytes_per_row(avail, cw);
    // An empty payload still counts as one row, which gives the area a height.
    std::size_t rows = std::max<std::size_t>((len + bpr - 1) / bpr, 1);
    // Taller than max_height: the rows scroll in a box of that height.
    const bool boxed = v.max_height > 0 && static_cast<float>(rows) * ch + 8 > v.max_height;
    if (boxed) {
      ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
      ImGui::BeginChild(ImHashStr("box", 0, hex_id), {avail, v.max_height}, false, 0);
      ImGui::PopStyleVar();
      // The box can offer less width than the space around it, for instance beside a scrollbar, so
      // bytes per row and row count are worked out again.
      avail = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
      bpr = hexview_compact_bytes_per_row(avail, cw);
      rows = std::max<std::size_t>((len + bpr - 1) / bpr, 1);
    }
    Response area = kit_allocate({avail, static_cast<float>(rows) * ch + 8}, hex_id, sense);
    Painter p = Painter::window();
    float top = area.rect.Min.y + 1;
    // Only the rows the clip rectangle can show: a large payload has tens of thousands.
    const ImRect clip = ImGui::GetCurrentWindow()->ClipRect;
    const auto row_at = [&](float y) -> std::size_t {
      const double r = std::floor((y - top) / std::max(ch, 1.0f));
      return r <= 0 ? 0 : r >= static_cast<double>(rows) ? rows : static_cast<std::size_t>(r);
    };
    const std::size_t shown_begin = row_at(clip.Min.y);
    // The end is exclusive, so the extra one takes in the row that the lower edge cuts.
    const std::size_t shown_end = std::min(rows, row_at(clip.Max.y) + 1);
    // Only undecorated rows are kept: the key below covers no highlight, mark or colour map, so
    // decorated rows are laid out afresh each frame.
    const bool plain = !hl.selection && !hl.group && !hl.pointer && hl.marked.empty() && map.empty();
    KeptRows scratch;
    KeptRows& laid = plain ? kept_rows(hex_id) : scratch;
    std::uint64_t key = 0;
    if (plain && len > 0 && shown_begin < shown_end) {
      const std::size_t from = std::min(len, shown_begin * bpr), to = std::min(len, shown_end * bpr);
      const std::array<double, 6> shape{static_cast<double>(shown_begin), static_cast<double>(shown_end),
                                        static_cast<double>(bpr), static_cast<double>(len), cw, ch};
      // Hashes the visible bytes, then the geometry, then the palette. Whatever else comes to
      // affect a plain row's look has to enter this key, or stale rows stay on screen.
      key = fnv1a(&pal, sizeof pal, fnv1a(shape.data(), sizeof shape, fnv1a(v.data.data() + from, to - from)));
    }
    if (!plain || key != laid.key) {
      laid.key = key;
      laid.rows.clear();
      for (std::size_t i = shown_begin; i < shown_end && len > 0; ++i) {
        std::size_t b0 = i * bpr;
        if (b0 >= len) break;
        laid.rows.push_back(lay_row(i, hexview_row_text(v.data, b0, std::min(bpr, len - b0), map, hl, pal, monospace(12.5f))));
      }
    }
    for (const LaidRow& row : laid.rows) {
      float y = top + static_cast<float>(row.row) * ch;
      if (!ImGui::IsRectVisible({area.rect.Min.x, y}, {area.rect.Max.x, y + ch})) continue;
      paint_laid(p, {area.rect.Min.x + 12, y}, row);
    }
    if (area.hovered && ch > 0 && len > 0) {
      double rr = std::floor((mouse.y - top) / ch);
      if (rr >= 0 && rr < static_cast<double>(rows)) {
        std::size_t row = static_cast<std::size_t>(rr);
        auto col = hexview_hit_column(mouse.x - (area.rect.Min.x + 12), cw);
        // The inner min keeps the unsigned subtraction from wrapping. With 10 bytes at 4 a row,
        // row 2 holds 2.
        std::size_t in_row = std::min(bpr, len - std::min(len, row * bpr));
        if (col && *col < in_row) {
          out.hovered_byte = row * bpr + *col;
          if (area.clicked) out.clicked_byte = out.hovered_byte;
        }
      }
    }
    if (boxed) ImGui::EndChild();
  }

  if (v.fields != nullptr) {
    if (out.hovered_byte) out.hovered_field = hexview_field_at(*v.fields, *out.hovered_byte);
    if (out.clicked_byte) out.clicked_field = hexview_field_at(*v.fields, *out.clicked_byte);
    if (out.hovered_field) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  }
  if (v.linked) {
    std::optional<HexLink> now = hexview_link_read(v.id);
    std::optional<std::size_t> stored = now ? now->view_hovered : std::nullopt;
    // Writes and asks for a repaint only on a change, so a still pointer does not keep the window
    // redrawing. The highlights of this frame used the old link, hence the extra frame. The list's
    // own half of the link is passed through untouched.
    if (stored != out.hovered_field) {
      hexview_link_write(v.id, HexLink{now ? now->list_hovered : std::nullopt, out.hovered_field});
      kit_request_repaint_after(0);
    }
  }
}

}  // namespace vantry
