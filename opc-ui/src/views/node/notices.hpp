#pragma once
// The notices of the node views: a paragraph of plain, strong and code segments beside an icon,
// with the few drawing pieces the node views share (their icons by name, a laid-out label).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vantry/text.hpp"
#include "vantry/theme.hpp"

namespace opc::ui {

enum class SegmentKind : std::uint8_t { Plain = 0, Strong = 1, Code = 2, FaintCode = 3 };
struct NoticeSegment {
  SegmentKind kind = SegmentKind::Plain;
  std::string text;
  friend bool operator==(const NoticeSegment&, const NoticeSegment&) = default;
};
struct ViewNotice {
  std::string_view icon;  // the kit icon's name; empty for a plain line
  std::vector<NoticeSegment> segments;
};

// The segments' texts joined.
std::string notice_text(const ViewNotice& notice);

// The paragraph of a notice: each segment in its kind's font and colour, nothing between them.
vantry::TextJob notice_text_job(const std::vector<NoticeSegment>& segments, vantry::Palette theme);
// The notice: a panel-coloured box with the icon at its left and the paragraph wrapped beside
// it; a notice without an icon is a plain 11-pt faint label.
void view_notice(const ViewNotice& notice);

// The icon font's glyph of one of the icon names the node views use; "" for another name.
std::string node_glyph(std::string_view name);
// A job of one text in one font and colour.
vantry::TextJob text_job(std::string_view text, vantry::FontId font, vantry::Color colour);
// The job laid out (wrapped at `wrap` when above 0) as one label at the cursor.
void job_label(vantry::TextJob job, float wrap = 0);

}  // namespace opc::ui
