#pragma once
// Small questions the frame's views ask of the App: the active connection, its name, the
// number of open problems, a connection colour, a tab's glyph and title.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korv/frontend.hpp"
#include "vantry/theme.hpp"

namespace korvel {

class App;
class Registry;

// #rrggbb (leading hash signs skipped, one "+" allowed, exactly 7 bytes), else #6E7380.
vantry::Color parse_hex_color(std::string_view text);
inline constexpr vantry::Color unknown_connection_colour = vantry::rgb(0x6E7380);

std::optional<korv::ConnectionEntry> active_connection(const App& app);
std::string active_connection_name(const App& app);
// The problems that are not mere information: the front ends', and with the App the shell's too.
std::size_t count_open_problems(const Registry& registry);
std::size_t count_open_problems(const App& app);

// The front end that owns a tab: by its connection, else by its kind; nullptr for none.
korv::FrontEnd* tab_owner(const Registry& registry, const korv::TabRef& tab);

struct TabLabel {
  std::string glyph;
  std::string title;
};
TabLabel tab_label(const App& app, const korv::TabRef& tab);

// The name of the project site with this id, else the id itself.
std::string connection_site_text(const std::vector<korv::Site>& sites, std::string_view site);

// A copy of the text that lives for the rest of the process; equal texts give one copy.
std::string_view intern_text(std::string_view text);

// The front ends' goto entries in registry order, each with its front end's index.
std::vector<std::pair<std::size_t, korv::Action>> goto_actions(const Registry& registry);

}  // namespace korvel
