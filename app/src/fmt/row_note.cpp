/*
 * Moves the given texts into a note and sets its tone to 0, so callers wanting another tone change
 * it afterwards.
 */
#include "fmt/row_note.hpp"

namespace korvel {

RowNote row_note(std::string icon, std::optional<std::string> label, std::string text,
                 std::optional<std::string> action) {
  RowNote note;
  note.text = std::move(text);
  note.action_label = std::move(label);
  note.action = std::move(action);
  note.icon = std::move(icon);
  note.tone = 0;
  return note;
}

}  // namespace korvel
