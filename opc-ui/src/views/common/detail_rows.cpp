// The UTC clock texts from the OPC UA DateTime scale, the span text, and the inspector's shared
// rows drawn with the kit.
#include "views/common/detail_rows.hpp"

#include <cmath>
#include <limits>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "model/text/value_text.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/paint.hpp"
#include "vantry/popups.hpp"
#include "vantry/response.hpp"

namespace opc::ui::views {

namespace {

// 134774 days of 86400000 ms. Adding it moves a Unix time to the 1601 epoch.
constexpr std::int64_t ms_1601_to_1970 = 11644473600000;
// In 100 ns ticks since 1601, and exclusive: the last millisecond accepted is 9999-12-31
// 23:59:59.999.
constexpr std::int64_t ticks_end = 2650467744000000000;  // 10000-01-01 00:00 UTC

// Days since 1970-01-01 to a proleptic Gregorian date.
void civil_from_days(std::int64_t z, std::int64_t& y, int& m, int& d) {
  // Moves day zero to 0000-03-01. With years starting in March, the leap day is the last day of a
  // year and needs no special case in the month arithmetic.
  z += 719468;
  // An era is 400 years, always 146097 days. Subtracting 146096 from a negative z makes the
  // truncating division round down, so day -1 falls in era -1 and doe stays in 0 to 146096.
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  // Takes out the leap days before dividing by 365, which gives a year of the era from 0 to 399.
  // For 1970-01-01, z is 719468, era 4, doe 135080 and yoe 369, so y starts as 1969.
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = yoe + era * 400;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months counted from March repeat a pattern of 153 days per five months. Continuing the
  // example, doy 306 gives mp 10, day 1 and month 1.
  const std::int64_t mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // January and February close the March-based year, so they belong to the next calendar year:
  // 1969 becomes 1970 in the example.
  if (m <= 2) ++y;
}

}  // namespace

// Leaves out untouched when it returns false, so callers must test the result before reading the
// fields.
bool utc_fields(std::int64_t unix_ms, UtcFields& out) {
  std::int64_t shifted = 0;
  // The sum can only overflow upwards, as the offset is positive. The maximum put in its place
  // overflows the multiplication below, so such a time is refused as out of range.
  if (__builtin_add_overflow(unix_ms, ms_1601_to_1970, &shifted)) shifted = std::numeric_limits<std::int64_t>::max();
  std::int64_t ticks = 0;
  if (__builtin_mul_overflow(shifted, std::int64_t{10000}, &ticks)) return false;
  if (ticks < 0 || ticks >= ticks_end) return false;
  // Inside the range the milliseconds fit: work in them, floored.
  const std::int64_t ms = ticks / 10000 - ms_1601_to_1970;
  std::int64_t days = ms / 86400000;
  std::int64_t rest = ms % 86400000;
  // Division truncates towards zero, so times before 1970 leave a negative rest. For -1 ms, days
  // becomes -1 and rest 86399999, which reads 1969-12-31 23:59:59.999.
  if (rest < 0) {
    rest += 86400000;
    --days;
  }
  civil_from_days(days, out.year, out.month, out.day);
  // Integer division cuts each field: a rest of 52205120 gives 14:30:05.120.
  out.hour = static_cast<int>(rest / 3600000);
  out.minute = static_cast<int>(rest / 60000 % 60);
  out.second = static_cast<int>(rest / 1000 % 60);
  out.millisecond = static_cast<int>(rest % 1000);
  return true;
}

std::string utc_hour_minute_text(std::int64_t unix_ms) {
  UtcFields f;
  if (!utc_fields(unix_ms, f)) return "-";
  return fmt::format("{:02}:{:02}", f.hour, f.minute);
}

std::string utc_clock_text(std::int64_t unix_ms) {
  UtcFields f;
  if (!utc_fields(unix_ms, f)) return "-";
  return fmt::format("{:02}:{:02}:{:02}", f.hour, f.minute, f.second);
}

std::string utc_clock_ms_text(std::int64_t unix_ms) {
  UtcFields f;
  if (!utc_fields(unix_ms, f)) return "-";
  return fmt::format("{:02}:{:02}:{:02}.{:03}", f.hour, f.minute, f.second, f.millisecond);
}

std::string utc_date_clock_text(std::int64_t unix_ms) {
  UtcFields f;
  if (!utc_fields(unix_ms, f)) return "-";
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", f.year, f.month, f.day, f.hour, f.minute, f.second);
}

std::string utc_date_clock_ms_text(std::int64_t unix_ms) {
  UtcFields f;
  if (!utc_fields(unix_ms, f)) return "-";
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}.{:03}", f.year, f.month, f.day, f.hour, f.minute, f.second,
                     f.millisecond);
}

std::string span_text(std::int64_t ms) {
  const double s = static_cast<double>(ms < 0 ? 0 : ms) / 1000.0;
  // Seconds are shown up to 90 s, minutes up to an hour, then hours with minutes. Here the text is
  // rounded to whole seconds.
  if (s < 90) return fmt::format("{:.0f} s", s);
  if (s < 3600) {
    const double m = s / 60;
    // Drops a decimal that would read as zero: 15.02 minutes gives "15 min", while 1.5 keeps its
    // fraction.
    if (std::abs(m - std::round(m)) < 0.05) return fmt::format("{:.0f} min", m);
    return fmt::format("{:.1f} min", m);
  }
  // Rounds to whole minutes before splitting, so the remainder can never read 60: 7190 s becomes
  // 120 minutes and "2 h", not "1 h 60 min".
  const auto minutes = static_cast<std::int64_t>(std::round(s / 60));
  if (minutes % 60 == 0) return fmt::format("{} h", minutes / 60);
  return fmt::format("{} h {} min", minutes / 60, minutes % 60);
}

// The row's ID comes from the key text, so keys drawn in the same ID scope should differ.
void inspector_key(std::string_view key, vantry::TextJob value, vantry::Palette theme) {
  using vantry::Role;
  const float width = ImGui::GetContentRegionAvail().x;
  const vantry::Response row =
      vantry::kit_allocate({width, 23}, ImGui::GetID(key.data(), key.data() + key.size()), vantry::Sense::hover);
  const vantry::Painter painter = vantry::Painter::window();
  painter.hline(row.rect.Min.x, row.rect.Max.x, row.rect.Min.y + 0.5f, theme[Role::band]);
  const vantry::Galley k = vantry::kit_layout_plain(key, vantry::proportional(11), theme[Role::text_muted]);
  const float mid = (row.rect.Min.y + row.rect.Max.y) / 2;
  vantry::paint_galley(painter, {row.rect.Min.x + 10, mid - k.size.y / 2}, k);
  // These three settings replace whatever the caller put in the job. Breaking anywhere lets a long
  // value without spaces, such as a node id, fill the line before it is cut.
  value.max_rows = 1;
  value.break_anywhere = true;
  // 124 pt before the value and 8 pt after it: a 300 pt row leaves 168.
  value.wrap_width = std::max(0.0f, width - 132);
  const vantry::Galley v = vantry::kit_layout(std::move(value));
  vantry::paint_galley(painter, {row.rect.Min.x + 124, mid - v.size.y / 2}, v);
}

void icon_note(std::string_view glyph, const std::vector<NoteSection>& sections, bool alert, vantry::Palette theme) {
  using vantry::Role;
  const vantry::Color base = alert ? theme[Role::danger] : theme[Role::text_faint];
  const vantry::Color strong = alert ? theme[Role::danger] : theme[Role::text_muted];
  vantry::TextJob job;
  for (const NoteSection& s : sections)
    job.add(s.text, s.strong ? vantry::kit_font_mono_medium(11) : vantry::proportional(11), s.strong ? strong : base);
  const float width = ImGui::GetContentRegionAvail().x;
  // Takes off 12 pt on each side, the 12 pt glyph and a 6 pt gap: 300 pt leaves 258 for the text.
  job.wrap_width = std::max(1.0f, width - 24 - 12 - 6);
  const vantry::Galley text = vantry::kit_layout(std::move(job));
  // The text is laid out first because its wrapped height sets the area. The height is at least
  // the glyph's 14 pt line, plus 6 above and 4 below.
  const float height = std::max(14.0f, text.size.y) + 6 + 4;
  const vantry::Response area = vantry::kit_allocate({width, height}, ImGui::GetID("icon-note"), vantry::Sense::hover);
  const vantry::Painter painter = vantry::Painter::window();
  const ImVec2 origin{area.rect.Min.x + 12, area.rect.Min.y + 6};
  vantry::kit_paint_glyph(painter, {origin.x + 6, origin.y + 7}, glyph, 12, base);
  vantry::paint_galley(painter, {origin.x + 12 + 6, origin.y}, text);
}

void count_line(std::uint64_t count, std::string_view word, vantry::Palette theme) {
  // The count passes through a double, which is exact up to 2^53.
  count_text_line(number_text(static_cast<double>(count), 0), word, theme);
}

void count_text_line(std::string_view count, std::string_view word, vantry::Palette theme) {
  using vantry::Role;
  const vantry::Galley n = vantry::kit_layout_plain(count, vantry::kit_font(12), theme[Role::text]);
  const vantry::Galley w = vantry::kit_layout_plain(word, vantry::proportional(12), theme[Role::text_muted]);
  const float height = std::max(n.size.y, w.size.y);
  const vantry::Response area =
      vantry::kit_allocate({n.size.x + 4 + w.size.x, height}, ImGui::GetID("count-line"), vantry::Sense::hover);
  const vantry::Painter painter = vantry::Painter::window();
  vantry::paint_galley(painter, area.rect.Min, n);
  vantry::paint_galley(painter, {area.rect.Min.x + n.size.x + 4, area.rect.Min.y + (height - w.size.y) / 2}, w);
}

void inspector_footer_pair(std::string_view left, std::string_view right, vantry::FontId right_font,
                           vantry::Palette theme) {
  using vantry::Role;
  const vantry::Galley l = vantry::kit_layout_plain(left, vantry::proportional(11), theme[Role::text_faint]);
  const vantry::Galley r = vantry::kit_layout_plain(right, right_font, theme[Role::text_faint]);
  const vantry::Response foot = vantry::kit_allocate({ImGui::GetContentRegionAvail().x, std::max(l.size.y, r.size.y)},
                                                     ImGui::GetID("inspector-foot"), vantry::Sense::hover);
  const vantry::Painter painter = vantry::Painter::window();
  vantry::paint_galley(painter, foot.rect.Min, l);
  // Rounded down to 1/32 pt. With 200 pt, a left text of 60 and a right one of 80, the gap is 35
  // and the right text runs from 107 to 187. When the texts do not fit, the gap is 0 and 12 pt
  // still part them.
  const float gap = std::max(0.0f, std::floor((foot.rect.GetWidth() - l.size.x - r.size.x - 25) * 32) / 32);
  vantry::paint_galley(painter, {foot.rect.Min.x + l.size.x + 12 + gap, foot.rect.Min.y}, r);
}

void continuation_hint(vantry::Palette theme) {
  using vantry::Role;
  const vantry::Galley t =
      vantry::kit_layout_plain("continuation point: more data", vantry::proportional(12), theme[Role::warning]);
  const float height = std::max(12.0f, t.size.y);
  const vantry::Response area =
      vantry::kit_allocate({t.size.x + 4 + 12, height}, ImGui::GetID("continuation-hint"), vantry::Sense::hover);
  const vantry::Painter painter = vantry::Painter::window();
  vantry::paint_galley(painter, {area.rect.Min.x, area.rect.Min.y + (height - t.size.y) / 2}, t);
  // The last 12 pt of the allocated width are the glyph's, so its centre lies 6 pt from the right
  // edge.
  const ImVec2 centre{area.rect.Max.x - 6, area.rect.Min.y + height / 2};
  if (ImGui::IsRectVisible({centre.x - 6, centre.y - 6}, {centre.x + 6, centre.y + 6}))
    vantry::kit_paint_glyph(painter, centre, vantry::icon_glyph("info").view(), 12, theme[Role::warning]);
}

void cut_cell_tooltip(const vantry::GridCellCtx& cell, std::string_view text, vantry::FontId font) {
  // Built by hand from the cell's rectangle instead of being allocated, so the cursor and the
  // grid's layout do not move.
  vantry::Response anchor;
  anchor.id = ImGui::GetID(fmt::format("cut-cell-{}-{}", cell.row, cell.column).c_str());
  anchor.rect = cell.rect;
  anchor.hovered = ImGui::IsMouseHoveringRect(cell.rect.Min, cell.rect.Max);
  // Leaves before the text is measured, so only the cell under the pointer pays for a layout.
  if (!anchor.hovered) return;
  // 20 is the 10 pt padding on both sides: in a 120 pt cell, a text of up to 100 pt is whole and
  // gets no tooltip.
  if (vantry::kit_layout_plain(text, font, vantry::kit_theme()[vantry::Role::text]).size.x <= cell.rect.GetWidth() - 20) return;
  vantry::kit_hover_tooltip(anchor, text);
}

}  // namespace opc::ui::views
