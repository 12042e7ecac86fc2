#pragma once
// The Modbus answers of the workbench's actions list and menus: its entries built from the saved
// connections and maps, the simulator offer and the serial port scan, the action ids that open a
// tab, running an action, and a connection's menu.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korv/records.hpp"
#include "mb/address.hpp"
#include "actions/ops.hpp"
#include "store/store.hpp"
#include "views/views.hpp"

namespace mb::ui {

struct OpsContext;

// The action id that opens a view's tab: "tab:<view>:<item>:<connection>".
std::string tab_action_id(const ModbusView& view, const std::optional<std::string>& connection);
// The tab such an id names (its argument after "tab:"), none when it names no Modbus view.
std::optional<korv::TabRef> tab_of_action(std::string_view argument);

// "Start the Modbus simulator", offered by the shell where no connection exists yet.
std::optional<korv::Action> simulator_offer_action();
// "Scan for serial ports".
std::optional<korv::Action> discover_ports_action();
// The actions list: the fixed actions, devices, registers ("reg:<id>:<unit>:<index in the map>"), the
// "Go to" entries and the maps, stably sorted by group.
std::vector<korv::Action> modbus_actions(const ModbusStore& store, bool polling, AddressNotation notation,
                                         std::size_t recordings);

// Carries out an action of the list, a row note or a status cell by its id; an unknown id is
// logged and does nothing. The caller applies the UI events it queued and sends the commands.
void run_action(OpsContext& c, korv::ShellCtx& ctx, std::string_view id);
// The items of a connection's menu in the explorer (views, recording, edit, duplicate,
// disconnect, delete) by its row and its saved profile, `recording` the connection being
// recorded; the operation of the chosen item comes back, nothing without a row or a profile.
std::vector<ModbusOp> connection_menu(const SidebarNode* node, const ModbusStore& store,
                                      const std::optional<std::string>& recording, const std::string& id);

}  // namespace mb::ui
