#pragma once
// The status bar's model: the segments the kit lays out and what a click on each does.
#include <cstddef>
#include <string>
#include <variant>
#include <vector>

#include "vantry/statusbar.hpp"

namespace korvel {

class App;

namespace status {
struct None {};
struct ConnectionMenu {};
struct SwitchConnection {};
struct ShowProblems {};
struct ChooseNotation {};
struct ProtocolAction {
  std::string action;
  std::size_t front_end = 0;
};
}  // namespace status
using StatusAction = std::variant<status::None, status::ConnectionMenu, status::SwitchConnection,
                                  status::ShowProblems, status::ChooseNotation, status::ProtocolAction>;

struct StatusModel {
  std::vector<vantry::StatusItem> items;
  std::vector<StatusAction> actions;  // one per item
};

StatusModel status_model(const App& app, bool dark);

}  // namespace korvel
