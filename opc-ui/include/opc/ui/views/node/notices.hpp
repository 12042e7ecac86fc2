#pragma once
// The notices of the node views: a paragraph of plain, strong and code segments beside an icon.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace opc::ui {

enum class SegmentKind : std::uint8_t { Plain = 0, Strong = 1, Code = 2 };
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

}  // namespace opc::ui
