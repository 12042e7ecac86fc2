#pragma once
// The address view of one connection: read any address once or on an interval, see it as bits
// or 16- and 32-bit numbers, write it through the write dialog, add it to the device's map.
#include <cstdint>
#include <optional>

#include "views/address/address_model.hpp"
#include "dialogs/register_write/register_write.hpp"
#include "views/views.hpp"

namespace mb::ui {

struct ModbusViewContext;

// What the view asked of the tab in its frame.
struct AddressViewAsks {
  std::optional<RegisterWriteState> write;  // the write dialog to open
  std::optional<AddressAddToMap> add_to_map;
};

// One frame; reads take their ids from `read_counter` (the last id taken, shared by the tabs).
void address_view(ModbusViewContext& ctx, AddressViewState& state, std::uint64_t& read_counter, AddressViewAsks& asks);

}  // namespace mb::ui
