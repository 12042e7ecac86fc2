#include "vantry/grid_layouts.hpp"

#include "vantry/kit_fonts.hpp"
#include "widgets/grid_frame.hpp"

namespace vantry {

namespace {

// More cells than a tall window shows many times over: past it, the cells not drawn in the
// frame before are let go.
constexpr std::size_t kept_bound = 4096;

std::uint64_t cell_key(const CellStyle& style) { return (style.row << 8) ^ style.column; }

}  // namespace

// A new entry matches no cell: a cell laid out here has a text or a suffix.
bool GridLayouts::same(const Entry& e, const CellStyle& style, float room) const {
  return e.row == style.row && e.column == style.column && e.room == room && e.face == style.face &&
         e.underline == style.underline && e.text_colour == style.text_colour &&
         e.suffix_colour == style.suffix_colour && e.text == style.text && e.suffix == style.suffix;
}

const Galley& GridLayouts::layout(const CellStyle& style, float room) {
  ImGuiContext* context = ImGui::GetCurrentContext();
  const std::uint64_t fonts = kit_fonts_generation();
  const int frame = ImGui::GetFrameCount();
  // Layouts measured with other fonts or glyphs are not this context's.
  if (context != context_ || fonts != fonts_) {
    entries_.clear();
    context_ = context;
    fonts_ = fonts;
  }
  if (frame != frame_) {
    if (entries_.size() > kept_bound) std::erase_if(entries_, [&](const auto& kv) { return kv.second.used < frame_; });
    frame_ = frame;
  }
  const std::uint64_t key = cell_key(style);
  auto it = entries_.find(key);
  if (it == entries_.end()) it = entries_.emplace(key, Entry{}).first;
  Entry& e = it->second;
  if (!same(e, style, room)) {
    e.text = style.text;
    e.suffix = style.suffix;
    e.text_colour = style.text_colour;
    e.suffix_colour = style.suffix_colour;
    e.face = style.face;
    e.underline = style.underline;
    e.room = room;
    e.row = style.row;
    e.column = style.column;
    e.galley = detail::styled_cell_layout(style, room);
  }
  e.used = frame;
  return e.galley;
}

void grid_paint_cell_styled(const Painter& painter, const ImRect& rect, const CellStyle& style, bool right_align,
                            GridLayouts& layouts) {
  if (style.text.empty() && style.suffix.empty()) {
    detail::paint_styled_cell(painter, rect, style, right_align, nullptr);
    return;
  }
  detail::paint_styled_cell(painter, rect, style, right_align,
                            &layouts.layout(style, detail::styled_cell_room(rect, style)));
}

}  // namespace vantry
