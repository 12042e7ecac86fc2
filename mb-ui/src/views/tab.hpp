#pragma once
// The Modbus tab's view drawn for one frame, and what the view asked the module for in it.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "dialogs/register_write/register_write.hpp"
#include "korv/records.hpp"
#include "mb/address.hpp"
#include "views/address/address_model.hpp"
#include "views/scan/scan_view.hpp"
#include "views/traffic/traffic_model.hpp"
#include "views/views.hpp"
#include "views/common/workspace.hpp"

namespace mb::ui {

// What a view asked for in its frame, for the module to carry out after the engine's lock is
// released, in the order of the fields.
struct TabAsks {
  bool toggle_polling = false;
  std::optional<DecoderRequest> open_decoder;
  std::optional<AddressNotation> notation;  // the one the device page picked
  std::optional<std::uint8_t> scan_ranges;  // the unit whose address ranges to scan
  bool look_at_maps = false;                // a unit scan started: its guesses see a map copied in
  std::optional<std::uint8_t> change_map;   // the unit to give another map
  bool edit_connection = false;
  std::optional<RegisterWriteState> write;
  std::optional<AddressAddToMap> address_add;
  std::optional<std::uint8_t> open_device;
  std::optional<std::pair<std::uint8_t, std::optional<std::string>>> add_device;
  std::optional<ScanPage::AddToMap> add_to_map;
};

// What a view's frame changes besides its own state.
struct TabRecords {
  ModbusStore& store;
  std::vector<engine::ModbusEngineCommand>& commands;
  std::uint64_t& write_counter;  // the last request id a register write took
  std::uint64_t& read_counter;   // the last request id an address read took
  bool dialog_open = false;      // a dialog over the page takes the keys
};

// One frame of the view a tab shows, drawn by one visit over the view states while `ctx` holds
// the engine's locked state; what it asked for comes back.
TabAsks draw_tab_view(ModbusViewContext& ctx, TabRecords& records, ViewState& state);

}  // namespace mb::ui
