#pragma once
// The inspector panel: a details pane at the right of a view (at the bottom in a narrow
// window) whose width is shared by every view, kept in the kit's per-id memory.
#include <functional>
#include <optional>
#include <string>

namespace vantry {

std::optional<float> inspector_stored_width();
// Clamped to 280..640 and rounded (non-finite: 380); stored with a repaint only on change.
void inspector_set_width(float width);
float inspector_drag_width();

// The bottom layout's height (pure): min(available, max(round(0.45 available), foot + 36)).
float inspector_bottom_height(float available_height, float foot_height);

// Whether the window is 960 points wide or less, where the inspector stands below the content
// (the compact layout) instead of at its right: the rule InspectorPanel::show applies, for a
// view that lays itself out to match.
bool inspector_compact();

struct InspectorHeader {
  std::string title;
  std::optional<std::string> second;
  std::optional<std::string> copy_text;  // what the "Copy" button puts on the clipboard; none or empty: no button
  std::optional<std::string> note = std::nullopt;  // a faint 11-pt note at the header's right, before the Copy button
  bool second_mono = false;  // the subtitle in the monospace face (a code word, an address)
};

struct InspectorPanel {
  // Draws the panel at the right (or bottom) edge of the current area and takes its room
  // from the area; the closures draw the content and the optional foot. True when the
  // header's Copy button was clicked (there is none without a copy text, or with an empty one).
  static bool show(const char* panel_id, const InspectorHeader& header, const std::function<void()>& content,
                   const std::function<void()>& foot = {});
};

}  // namespace vantry
