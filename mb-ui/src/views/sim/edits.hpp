#pragma once
// Register edits of the simulator: a typed value or parameter text, or a picked generator,
// turned into the engine commands that carry it out, or refused.
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "mb/engine/commands.hpp"
#include "mb/engine/model.hpp"
#include "mb/map.hpp"

namespace mb::ui {

// What the simulator's grid shows of one register.
struct SimRow {
  std::size_t index = 0;
  DataType type;
  std::optional<double> value;
  engine::ValueGenerator generator;
};

// The generator list's names, in order: "fixed", "ramp", "noise", "step", "sine".
std::string_view generator_name(engine::ValueGenerator::Kind kind);
// The generator a pick from the list starts with (its defaults around the current value).
engine::ValueGenerator picked_generator(std::size_t option, std::optional<double> value);

// The commands of a pick; none when the kind stays.
std::vector<engine::ModbusEngineCommand> sim_pick(std::string_view id, const SimRow& row, std::size_t option);
// The commands of a typed value or params text; none means refused (the cell reopens).
std::optional<std::vector<engine::ModbusEngineCommand>> sim_typed_value(std::string_view id, const SimRow& row,
                                                                        std::string_view text);
std::optional<std::vector<engine::ModbusEngineCommand>> sim_typed_params(std::string_view id, const SimRow& row,
                                                                         std::string_view text);

}  // namespace mb::ui
