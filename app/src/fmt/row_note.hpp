#pragma once
// One note line under a connection row of the explorer, and its neutral constructor.
#include <cstdint>
#include <optional>
#include <string>

namespace korvel {

struct RowNote {
  std::string text;
  std::optional<std::string> badge;         // a label shown with the note
  std::optional<std::string> action_label;  // the label of the note's action
  std::optional<std::string> action;        // the action id handed to the front end's run_action
  std::string icon;                         // a glyph of the icon font
  std::uint8_t tone = 0;                    // 0 neutral
};

// A neutral note: the glyph, the optional action label, the text and the optional action id;
// no badge.
RowNote row_note(std::string icon, std::optional<std::string> label, std::string text,
                 std::optional<std::string> action);

}  // namespace korvel
