// Reading an action id: its verb picks the action from one table, whose entry reads the argument.
#include "actions/action.hpp"

#include <algorithm>
#include <array>

#include "actions/actions_list.hpp"
#include "store/settings.hpp"

namespace mb::ui {
namespace {

// Turns an action id into one typed action. parse_action cuts the id at its first colon, finds the
// verb in a constant table and lets that entry's function read the rest; without a colon the
// argument is empty. A known verb with an unreadable argument mostly gives Ignored, an unlisted
// verb gives Unknown, so the caller gets an action either way. Nothing is carried out here.
std::pair<std::string_view, std::string_view> split_first(std::string_view text) {
  const auto colon = text.find(':');
  if (colon == std::string_view::npos) return {text, {}};
  return {text.substr(0, colon), text.substr(colon + 1)};
}

// The connection id may hold ':', so the unit and the index are read from the end.
ModbusAction focus_register_of(std::string_view argument) {
  // For "plc:a:3:12" the last colon is at 7 and the middle one at 5, giving connection "plc:a",
  // unit 3 and index 12.
  const auto last = argument.rfind(':');
  // A colon at 0 has to be refused here: last - 1 would wrap round, the second search would find
  // the same colon, and ":5" would read as unit 5, index 5 of an unnamed connection.
  if (last == std::string_view::npos || last == 0) return action::Ignored{};
  const auto middle = argument.rfind(':', last - 1);
  if (middle == std::string_view::npos) return action::Ignored{};
  // The limit is the largest value a uint8_t holds, so the cast below loses nothing.
  const auto unit = strict_unsigned(argument.substr(middle + 1, last - middle - 1), 255);
  const auto index = strict_unsigned(argument.substr(last + 1), UINT64_MAX);
  if (!unit || !index) return action::Ignored{};
  return action::FocusRegister{std::string(argument.substr(0, middle)), static_cast<std::uint8_t>(*unit), *index};
}

// Unlike the register link this never gives Ignored: a part that is missing or does not read stays
// unset, so "plc:300" opens the tool on plc without a unit.
ModbusAction address_tool_of(std::string_view argument) {
  const auto [connection, unit_text] = split_first(argument);
  action::OpenAddressTool open;
  if (!connection.empty()) open.connection = std::string(connection);
  if (const auto unit = strict_unsigned(unit_text, 255)) open.unit = static_cast<std::uint8_t>(*unit);
  return open;
}

using Make = ModbusAction (*)(std::string_view argument);

// make is a plain function pointer, so an entry can be a named function or a lambda without
// captures, and the table can be constexpr.
struct Verb {
  std::string_view name;
  Make make;
};

// The verbs; the ones that take no argument ignore it.
constexpr std::array<Verb, 17> verbs{{
    {"bus", [](std::string_view a) -> ModbusAction { return action::OpenBus{std::string(a)}; }},
    {"tab",
     [](std::string_view a) -> ModbusAction {
       if (auto tab = tab_of_action(a)) return action::OpenTab{std::move(*tab)};
       return action::Ignored{};
     }},
    {"reg", focus_register_of},
    {"address", address_tool_of},
    {"recording", [](std::string_view a) -> ModbusAction { return action::OpenRecording{std::string(a)}; }},
    {"retry", [](std::string_view a) -> ModbusAction { return action::Connect{std::string(a)}; }},
    {"sim-start", [](std::string_view a) -> ModbusAction { return action::StartSimulator{std::string(a)}; }},
    {"sim-stop", [](std::string_view a) -> ModbusAction { return action::StopSimulator{std::string(a)}; }},
    {"readnow", [](std::string_view) -> ModbusAction { return action::ReadNow{}; }},
    {"polling", [](std::string_view) -> ModbusAction { return action::TogglePolling{}; }},
    {"simulator", [](std::string_view) -> ModbusAction { return action::StartSampleSimulator{}; }},
    {"newconn", [](std::string_view) -> ModbusAction { return action::NewConnection{false}; }},
    {"ports", [](std::string_view) -> ModbusAction { return action::NewConnection{true}; }},
    {"import", [](std::string_view) -> ModbusAction { return action::Transfer{TransferRequest::import_file}; }},
    {"export", [](std::string_view) -> ModbusAction { return action::Transfer{TransferRequest::export_file}; }},
    {"newmap", [](std::string_view) -> ModbusAction { return action::NewMap{}; }},
    {"notation",
     [](std::string_view a) -> ModbusAction {
       if (auto notation = notation_of_key(a)) return action::SetNotation{*notation};
       return action::Ignored{};
     }},
}};

}  // namespace

ModbusAction parse_action(std::string_view id) {
  const auto [verb, argument] = split_first(id);
  // The whole verb must match exactly, case included. With "bus:a:b" the verb is "bus" and the
  // argument "a:b".
  const auto it = std::find_if(verbs.begin(), verbs.end(), [&](const Verb& v) { return v.name == verb; });
  // The full id is kept, not just the verb, so that the log line can show it.
  if (it == verbs.end()) return action::Unknown{std::string(id)};
  return it->make(argument);
}

}  // namespace mb::ui
