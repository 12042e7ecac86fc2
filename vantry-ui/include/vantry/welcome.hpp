#pragma once
// The welcome page's body: brand header, a "Start" and a "Connect" column and up to three
// tips. The workbench supplies every text, the logo painter and the actions.
#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "vantry/models.hpp"
#include "vantry/paint.hpp"
#include "vantry/response.hpp"
#include "vantry/text.hpp"

namespace vantry {

struct WelcomeBadge {
  Color colour;
  std::string text;
};
struct WelcomeGlyph {
  std::string glyph;
};
struct WelcomeDetail {
  std::string text;
  std::optional<std::string> mono;
  std::optional<Color> colour;  // default text faint
};
struct WelcomeShortcut {
  std::string text;
};
struct WelcomeSpinner {};

struct WelcomeEntry {
  std::variant<WelcomeBadge, WelcomeGlyph> mark;
  std::variant<std::monostate, WelcomeDetail, WelcomeShortcut, WelcomeSpinner> trailing;
  std::string label;
  bool enabled = true;
};

struct WelcomePage {
  std::function<void(const Painter&, ImRect)> logo;
  std::string title, subtitle;
  std::vector<WelcomeEntry> start;
  std::vector<WelcomeEntry> connect;
  std::string empty_connect;
  std::array<std::string, 3> tip_glyphs;
};

struct WelcomeTip {
  Galley text;
  float offset = 0;  // horizontal in two columns, vertical in one
};
struct WelcomeTips {
  std::vector<WelcomeTip> tips;
  float height = 0;
};

struct WelcomeResult {
  std::optional<std::size_t> start;
  std::optional<std::size_t> connect;
};

WelcomeResult kit_welcome_actions(ImRect rect, float window_width, const WelcomePage& page, const WelcomeTips& tips);
bool kit_welcome_row(Palette pal, ImRect row, const WelcomeEntry& entry);
void kit_welcome_heading(Color colour, float x, float y, std::string_view text);

}  // namespace vantry
