#pragma once
// The notes of an OPC UA connection's explorer row: what it is doing and what the user can do
// about it, by its state.
#include <string_view>
#include <vector>

#include "korv/records.hpp"
#include "model/model.hpp"

namespace opc::ui {

// In display order; an id the live model does not hold gives none.
std::vector<korv::RowNote> connection_row_notes(const LiveModel& model, std::string_view id);

}  // namespace opc::ui
