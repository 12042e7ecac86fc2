#pragma once
// The one way to build a palette `Action`: each field named where it is set, so no caller
// passes its texts in an order of its own.
//
//   out.push_back(korv::action("Actions", "Start the simulator")
//                     .detail("RTU + TCP on 127.0.0.1:5020")
//                     .runs("simulator")
//                     .glyph(icon));
//
// The builder converts to `korv::Action` where one is expected; `build()` gives it outright
// (e.g. to return it in a `std::optional`). Fields left unset keep `Action`'s defaults.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "korv/records.hpp"

namespace korv {

class ActionBuilder {
 public:
  ActionBuilder(std::string group, std::string title) {
    a_.group = std::move(group);
    a_.title = std::move(title);
  }
  ActionBuilder&& detail(std::string text) && {
    a_.detail = std::move(text);
    return std::move(*this);
  }
  ActionBuilder&& connection(std::optional<std::string> id) && {
    a_.connection = std::move(id);
    return std::move(*this);
  }
  ActionBuilder&& hint(std::optional<std::string> text) && {
    a_.hint = std::move(text);
    return std::move(*this);
  }
  // The action id the owning front end's `run_action` receives.
  ActionBuilder&& runs(std::string action_id) && {
    a_.target = std::move(action_id);
    return std::move(*this);
  }
  // A target the shell carries out itself, or either kind as it comes.
  ActionBuilder&& target(std::variant<std::string, ShellTarget> target) && {
    a_.target = std::move(target);
    return std::move(*this);
  }
  ActionBuilder&& glyph(std::string_view glyph) && {
    a_.glyph = std::string(glyph);
    return std::move(*this);
  }
  // The title in the monospace face (topic paths, register names, NodeIds).
  ActionBuilder&& mono(bool on = true) && {
    a_.mono = on;
    return std::move(*this);
  }
  Action build() && { return std::move(a_); }
  operator Action() && { return std::move(a_); }  // NOLINT: converts where an Action is expected

 private:
  Action a_;
};

// Starts an action in `group` titled `title`.
inline ActionBuilder action(std::string group, std::string title) {
  return ActionBuilder(std::move(group), std::move(title));
}

}  // namespace korv
