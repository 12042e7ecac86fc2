#pragma once
// The register write dialog's frame: derives its values from the engine's state, draws the
// rows, the progress panel or the live-plant confirmation and the footer, then acts.
#include <cstdint>
#include <optional>
#include <vector>

#include "korv/records.hpp"
#include "mb/address.hpp"
#include "mb/engine/commands.hpp"
#include "mb/engine/shared.hpp"
#include "dialogs/register_write/register_write.hpp"
#include "vantry/text.hpp"
#include "vantry/theme.hpp"

namespace mb::ui {

struct RegisterWriteContext {
  const engine::SharedModel& model;
  vantry::Palette palette;
  AddressNotation notation = AddressNotation::Protocol;
  std::vector<engine::ModbusEngineCommand>& commands;
  std::uint64_t& write_counter;
  std::optional<korv::request::Notice>& notice;
};

// The title: "Write " and " on unit {}?" in the semibold face at 15 pt around the register's
// name in the medium monospace face at 14 pt.
vantry::TextJob write_title_job(std::string_view name, std::uint8_t unit, const vantry::Palette& pal);

// One frame of the dialog, inside the engine's read lock; answers whether it stays open.
bool register_write_frame(RegisterWriteContext& ctx, RegisterWriteState& state);

}  // namespace mb::ui
