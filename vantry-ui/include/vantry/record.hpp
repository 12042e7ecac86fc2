#pragma once
// The draw recording: every text the kit paints with its rectangle, font and colour, and
// every fill, stroke and line, each with the id of the widget that painted it. Tests find
// widgets by label through it; a trace file can be written from it.
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "vantry/kit_fonts.hpp"
#include "vantry/theme.hpp"

namespace vantry {

// `focus` marks the item that holds the keyboard focus with its ring shown (its rectangle;
// no paint). `marker` names a look that no text carries, such as an outline shown only while
// its item is hovered or focused (its rectangle and a word; no paint).
enum class DrawKind { text, fill, stroke, line, circle, shadow, focus, marker };

struct DrawRecord {
  DrawKind kind;
  ImVec2 min, max;   // rectangle (line: the two ends)
  Color color;       // premultiplied, after the painter's opacity
  float rounding = 0;
  float thickness = 0;
  std::string text;  // texts only
  FontId font{};     // texts only
  ImGuiID widget = 0;
  // The kind of element that painted it ("button", "tab", "tree-row", "cell", "field",
  // "toast", "label" ...); empty for paints outside any kit element. Static text only.
  std::string_view role;
  // Painted in a window kept hidden this frame (a dialog placed once its size is measured):
  // nothing of it reached the screen, and the trace file leaves it out.
  bool unshown = false;
};
// Two records paint the same thing for the same widget.
bool operator==(const DrawRecord& a, const DrawRecord& b);

void kit_record_start();  // clears and starts recording
void kit_record_stop();
bool kit_recording();
const std::vector<DrawRecord>& kit_recorded();
void kit_record_clear();
// Hands the records so far to `into` (its old contents dropped) and keeps `into`'s storage for
// the next ones: the kit's list is left empty and recording goes on as it was.
void kit_record_take(std::vector<DrawRecord>& into);

// The widget id the next paints are attributed to.
void kit_record_widget(ImGuiID id);
// The role the next paints are attributed to; `role` must outlive the recording (a literal).
void kit_record_role(std::string_view role);

// Convenience for tests: the first text record whose text equals `text`, or null.
const DrawRecord* kit_find_text(std::string_view text);

}  // namespace vantry
