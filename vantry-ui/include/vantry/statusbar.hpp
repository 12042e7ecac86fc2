#pragma once
// The status bar: one row of small items across the bottom strip of the window. The owner
// builds the items every frame and reads one response per item; the kit never acts on a click.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "vantry/response.hpp"
#include "vantry/theme.hpp"

namespace vantry {

enum class StatusKind : std::uint8_t { workspace, text, action, connection, spacer };

struct StatusItem {
  StatusKind kind = StatusKind::text;
  std::string text;
  std::optional<std::string> detail;  // workspace
  std::optional<Color> mark;          // workspace
  bool name_first = true;             // workspace
  bool online = false;                // connection
  bool pulse = false;                 // connection
  std::optional<std::string> glyph;   // text, action
  std::optional<Color> glyph_color;
  std::optional<Color> text_color;
  std::optional<Color> fill;
  std::optional<float> min_window_width;
  std::optional<std::string> key;
  std::optional<std::pair<float, std::uint8_t>> shrink;  // minimum width, priority
  float extra_width = 0;
  bool monospace = false;
};

// Draws the bar over the whole rectangle of the current drawing area (the owner opens a strip
// exactly 26 high); one slot per item.
std::vector<std::optional<Response>> kit_status_bar(std::span<const StatusItem> items);

}  // namespace vantry
