#pragma once
// The welcome page's model: its actions, its connection rows and the feature lines' layout.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "actions/app_action.hpp"
#include "vantry/welcome.hpp"

namespace korvel {

class App;

struct WelcomeModel {
  vantry::WelcomePage page;
  std::vector<std::vector<AppAction>> start_actions;         // one list per start entry
  std::vector<std::optional<std::string>> connect_targets;   // a connection id; none: the "All {} connections" row
  // Per row: the simulator offer that a click runs instead of opening the connection, when a
  // front end offers its simulator on that connection and the connection is not connected.
  std::vector<std::optional<AppAction>> connect_offers;
};

WelcomeModel welcome_model(const App& app);

// The three feature lines laid out for the width available and the window width.
vantry::WelcomeTips welcome_tips(float available_width, float window_width);

// The page's estimated height; a shorter area scrolls over a page of exactly this height.
float welcome_page_height(std::size_t actions, std::size_t rows, float tips_height, float window_width);

}  // namespace korvel
