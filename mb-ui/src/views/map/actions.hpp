#pragma once
// Adding, duplicating and deleting registers of the working map, each at the first free address
// after the register it follows.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "mb/map.hpp"
#include "views/map/editor_state.hpp"

namespace mb::ui {

struct AddRegister {};
struct DuplicateRegister { std::size_t index = 0; };
struct DeleteRegister { std::size_t index = 0; };
using RegisterAction = std::variant<AddRegister, DuplicateRegister, DeleteRegister>;

// The address, preferably at or after `preferred`, where `width` items fit into `table` without
// overlapping its registers; none when the table has no room.
std::optional<std::uint16_t> find_free_address(const std::vector<MapRegister>& registers, RegisterKind table,
                                               std::uint32_t preferred, std::uint32_t width);

void map_register_action(NoticeSlot& notice, MapEditorState& state, const RegisterAction& action);

}  // namespace mb::ui
