#pragma once
// Checkbox, switch and segmented control.
#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vantry/paint.hpp"
#include "vantry/popups.hpp"
#include "vantry/response.hpp"
#include "vantry/text.hpp"

namespace vantry {

Response kit_checkbox(bool& value, std::string_view label, FontId label_font, bool muted, float height, bool enabled);
void kit_paint_checkbox_box(const Painter& painter, ImVec2 centre, bool checked, Palette pal);
Response kit_switch(bool& value, std::string_view label, std::optional<std::string_view> note = std::nullopt);
// The knob's centre x offset from the left for an animation value t.
inline float switch_knob_offset(float t) { return 11.0f + 10.0f * t; }

// Width of one segment from its measured texts (pure).
float segment_width(bool compact, bool has_glyph, float shown_label_width, bool label_shown,
                    std::optional<float> secondary_width);

inline constexpr std::size_t kMaxSegments = 16;

template <class T>
struct SegItem {
  std::optional<std::string> glyph;
  std::optional<std::string> compact_label;
  std::optional<std::string> secondary;
  std::optional<std::string> tooltip;
  std::string label;
  T value{};
  bool enabled = true;
};

// One item measured: the shown label's layout (none when the item shows no label text), the
// item's width (segment_width) and the secondary text's layout.
struct SegLayout {
  std::optional<Galley> label;
  float width = 0;
  std::optional<Galley> secondary;
  std::string shown;  // the label text shown
};

namespace detail {
struct SegView {
  const std::string* glyph;
  const std::string* compact_label;
  const std::string* secondary;
  const std::string* tooltip;
  const std::string* label;
  bool enabled;
  bool current;
};
// Draws the control, at least `min_width` wide (the room past the items' own widths shared out
// among them); returns the index clicked to become current, if any.
std::optional<std::size_t> seg_show(std::span<const SegView> items, bool compact, float min_width = 0);
// Measures one item, its label and secondary text laid out at 13 pt in the given colours.
SegLayout seg_item_layout(const SegView& item, bool compact, Color label, Color secondary);
}  // namespace detail

template <class T>
struct SegControl {
  // One item's layout and width, measured the way the control paints it.
  static SegLayout item_layout(const SegItem<T>& it, bool compact, Color label, Color secondary) {
    const detail::SegView view{it.glyph ? &*it.glyph : nullptr, it.compact_label ? &*it.compact_label : nullptr,
                               it.secondary ? &*it.secondary : nullptr, it.tooltip ? &*it.tooltip : nullptr, &it.label,
                               it.enabled, false};
    return detail::seg_item_layout(view, compact, label, secondary);
  }
  static bool show(T& current, std::span<const SegItem<T>> items, bool compact = false, float min_width = 0) {
    IM_ASSERT(items.size() <= kMaxSegments);
    std::array<detail::SegView, kMaxSegments> views{};
    std::size_t n = std::min(items.size(), kMaxSegments);
    for (std::size_t i = 0; i < n; ++i) {
      const auto& it = items[i];
      views[i] = {it.glyph ? &*it.glyph : nullptr, it.compact_label ? &*it.compact_label : nullptr,
                  it.secondary ? &*it.secondary : nullptr, it.tooltip ? &*it.tooltip : nullptr, &it.label,
                  it.enabled, it.value == current};
    }
    auto hit = detail::seg_show(std::span<const detail::SegView>(views.data(), n), compact, min_width);
    if (hit && !(items[*hit].value == current)) {
      current = items[*hit].value;
      return true;
    }
    return false;
  }
};

// The select: a framed field that opens its options over itself.
inline constexpr float kSelectHeight = 30.0f;
// How a select draws its field and list. The defaults are the kit's own select; a caller whose
// box is drawn otherwise (a dialog's taller box with a proportional name) sets what differs.
struct SelectLook {
  float height = kSelectHeight;
  FontId text_font = monospace(12.5f);
  float text_left = 18;     // the current text's x from the left edge, after the caption
  float text_reserve = 44;  // the text is cut with "…" at the width minus this and the caption
  float chevron_size = 12;
  float chevron_inset = 14;    // the chevron's centre from the right edge
  float chevron_fill_mix = 0;  // the share of the field's fill mixed into the chevron's muted colour
  std::optional<float> list_max_height;  // beyond it the open list scrolls; unset: every row shows
  // The focused field's halo and accent outline only while focus rings are shown (keyboard use),
  // not after a pointer choice left the keyboard focus on it.
  bool focus_ring_when_shown = false;
};
Response kit_select_option(std::string_view text, bool is_current);
bool kit_select(std::string_view caption, std::span<const std::string> options, std::size_t& current, float width,
                const SelectLook& look = {});
inline bool kit_select(std::string_view caption, std::span<const std::string> options, std::size_t& current,
                       float width, float height) {
  SelectLook look;
  look.height = height;
  return kit_select(caption, options, current, width, look);
}
// The list's top relative to the field's centre for a stored index: that option's row centred
// on the field, whatever the field's height.
inline float select_list_top(float field_centre_y, std::size_t index) {
  return field_centre_y - 19.0f - 28.0f * static_cast<float>(index);
}

}  // namespace vantry
