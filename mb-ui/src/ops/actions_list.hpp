#pragma once
// The Modbus answers of the workbench's actions list: its entries built from the saved
// connections and maps, the simulator offer and the serial port scan, and the action ids that
// open a tab.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korv/records.hpp"
#include "mb/address.hpp"
#include "store/store.hpp"
#include "views/workspace/views.hpp"

namespace mb::ui {

// The action id that opens a view's tab: "tab:<view>:<item>:<connection>".
std::string tab_action_id(const ModbusView& view, const std::optional<std::string>& connection);
// The tab such an id names (its argument after "tab:"), none when it names no Modbus view.
std::optional<korv::TabRef> tab_of_action(std::string_view argument);

// "Start the Modbus simulator", offered by the shell where no connection exists yet.
std::optional<korv::Action> simulator_offer_action();
// "Scan for serial ports".
std::optional<korv::Action> discover_ports_action();
// The actions list: the fixed actions, devices, registers ("reg:<address>:<unit>:<id>"), the
// "Go to" entries and the maps, stably sorted by group.
std::vector<korv::Action> modbus_actions(const ModbusStore& store, bool polling, AddressNotation notation,
                                         std::size_t recordings);

}  // namespace mb::ui
