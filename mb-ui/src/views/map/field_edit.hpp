#pragma once
// Reading a typed cell into one field of a register, refusing it with a sentence for the user,
// and applying a committed cell to the working map.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "mb/address.hpp"
#include "mb/map.hpp"
#include "mb/map_columns.hpp"
#include "views/map/editor_state.hpp"

namespace mb::ui {

// Stores the trimmed text in the field, or gives the refusal and leaves the register as it was.
std::expected<void, std::string> apply_register_field(MapRegister& reg, MapColumn field, std::string_view text,
                                                      AddressNotation notation);
// The text with every "−" (U+2212) written as "-".
std::string with_ascii_minus(std::string_view text);
// A finite double; "−" (U+2212) reads as "-".
std::expected<double, std::string> parse_finite_number(std::string_view text);

// Applies a committed cell: a change marks the map unsaved; a refusal keeps the cell open with
// its text in the error style and sets the notice "Not applied".
void commit_register_cell(NoticeSlot& notice, MapEditorState& state, std::size_t row, MapColumn field,
                          std::string_view text, AddressNotation notation);

}  // namespace mb::ui
