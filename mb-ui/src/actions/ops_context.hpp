#pragma once
// What the operations, the UI events and the action ids work on: the module's records lent for
// one call (the store, the engine's state, the command queue, the view states, the dialog slot,
// the UI events, the rows and the switches), and the steps they share over them. A context
// never outlives the call it was made for.
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korv/config_dir.hpp"
#include "korv/records.hpp"
#include "mb/address.hpp"
#include "module/engine_link.hpp"
#include "actions/ops.hpp"
#include "store/store.hpp"
#include "views/views.hpp"

namespace mb::ui {

struct OpsContext {
  ModbusStore& store;
  const EngineLink& engine;
  std::vector<engine::ModbusEngineCommand>& commands;  // sent at the end of the call
  std::map<ViewKey, ViewState>& view_states;
  std::optional<ModbusDialog>& dialog;  // storing one replaces what it held
  std::vector<ModbusUiEvent>& events;   // applied at the end of the call
  const std::vector<SidebarNode>& rows;
  bool& rows_stale;
  bool& polling;
  AddressNotation& notation;
  const std::vector<korv::Site>& sites;
  const korv::EnvLookup& env;  // the fixture variables a new device view takes
  const std::function<void(const std::string&)>& clipboard;  // empty: ImGui's while a GUI is attached
  bool gui_attached = false;

  void queue(engine::ModbusEngineCommand command) { commands.push_back(std::move(command)); }
  void post(ModbusUiEvent event) { events.push_back(std::move(event)); }
  void mark_rows_stale() { rows_stale = true; }
  // The cached row of the connection, nullptr when none.
  const SidebarNode* row_of(std::string_view id) const;

  // The state of a view, made on first use; the first use of a view of a saved connection
  // connects it when the engine has it idle or failed.
  ViewState& view_state(const std::optional<std::string>& connection, const ModbusView& view);
  // Queues a connect of a saved connection that the engine does not run or runs idle or failed.
  void connect_if_idle(std::string_view id);
  // Opens (or focuses) the address tool of a connection, on `unit` when given, else on the
  // connection's first device when the tool is new.
  void open_address_tool(std::vector<korv::WorkbenchRequest>& requests, const std::string& id,
                         std::optional<std::uint8_t> unit);
  // Puts the connection dialog into the slot: the saved connection's form, else a new
  // connection's, in the given site when there is one.
  void open_connection_dialog(std::optional<std::string_view> id, std::optional<std::string_view> site);

  // Saves the profile through the store and hands it to the engine; the error text when the
  // write failed.
  std::expected<void, std::string> save_profile(const engine::ConnectionProfile& profile);
  // Writes the store's settings to settings.json; a failure is logged.
  void save_settings();
  // Takes the notation and saves it in the settings.
  void set_notation(AddressNotation chosen);
  // Polls every connection or none, in the settings too; save_settings writes them.
  void set_polling(bool on) {
    polling = on;
    store.settings.polling = on;
  }
};

}  // namespace mb::ui
