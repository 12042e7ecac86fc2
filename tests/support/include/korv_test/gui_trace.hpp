#pragma once
// The program's UI trace as a test reads it: one JSON object per line, each a text the kit
// drew in the latest frame with its rectangle in window pixels, its element id and its role.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korv_test {

struct TraceText {
  std::string text;
  double x = 0, y = 0, w = 0, h = 0;
  std::optional<std::uint64_t> id;
  std::string role;
  std::string font;  // the font family's name: "proportional", "monospace", "icons" ...

  // The point a click on it goes to, in whole window pixels.
  int centre_x() const;
  int centre_y() const;
};

// The lines of a trace; nothing when a line is not such an object.
std::optional<std::vector<TraceText>> parse_ui_trace(std::string_view text);
// The trace file's texts; nothing while the file does not exist or does not parse.
std::optional<std::vector<TraceText>> read_ui_trace(const std::filesystem::path& path);

// The first text equal to `text` (and of `role`, unless empty).
const TraceText* find_trace_text(const std::vector<TraceText>& texts, std::string_view text,
                                 std::string_view role = {});
// The first text equal to `text` drawn on the line of a text equal to `row` and right of it, as a
// table's cell is on its row.
const TraceText* find_text_on_row(const std::vector<TraceText>& texts, std::string_view row, std::string_view text);

}  // namespace korv_test
