// The module's view states and the steps over them, carried out on the records it lends.
#include "module/mb_module.hpp"
#include "views/decoder/decoder_view.hpp"

namespace mb::ui {

// The reference is to the kept state, not a copy: run_action sets the focused register through it,
// and tab_body draws from the state found under the same connection and view.
ViewState& ModbusModule::view_state(const std::optional<std::string>& connection, const ModbusView& view) {
  return ops_context().view_state(connection, view);
}

void ModbusModule::connect_if_idle(std::string_view id) { ops_context().connect_if_idle(id); }

void ModbusModule::open_address_tool(std::vector<korv::WorkbenchRequest>& requests, const std::string& id,
                                     std::optional<std::uint8_t> unit) {
  ops_context().open_address_tool(requests, id, unit);
}

void ModbusModule::decoder_body(std::string_view format, std::span<const std::uint8_t> bytes,
                                std::vector<korv::WorkbenchRequest>& requests) {
  // Maps added from the decoder make the explorer rows out of date. The events and commands are
  // then handled as at the end of a tab's frame.
  if (decode_view({decoder_, store_, notation_}, format, bytes).maps_added) mark_rows_stale();
  apply_ui_events(requests);
  flush_engine_commands();
}

const SidebarNode* ModbusModule::row_of(std::string_view id) const { return row_in(rows_, id); }

}  // namespace mb::ui
