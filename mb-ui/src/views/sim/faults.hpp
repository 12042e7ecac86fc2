#pragma once
// The simulator's fault parameters as typed: reading a field, the defaults a fault gets when it
// is switched on over zero parameters, and the texts of the cards.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "mb/engine/model.hpp"

namespace mb::ui {

enum class FaultParam : std::uint8_t { DelayMs = 0, DelayShare = 1, SilenceEvery = 2, BadCrcShare = 3 };

// A whole number in the parameter's range (trailing "%" allowed), or none.
std::optional<std::uint32_t> parse_fault_param(std::string_view text, FaultParam param);
// Stores an accepted text and says whether the value changed; a refused text is rewritten to
// the current value.
bool commit_fault_param(std::string& text, engine::SimulatorFaults& faults, FaultParam param);
std::uint32_t fault_param_value(const engine::SimulatorFaults& faults, FaultParam param);
// Zero parameters of a fault that is on become 250 ms on 10 %, 1 in 5, 1 %; true when any did.
bool apply_fault_defaults(engine::SimulatorFaults& faults);

// "Answers 01 86 03 + CRC to a write outside …".
std::string exception_card_explanation(std::uint8_t unit);
// "Waits t3.5 before replying · 4.01 ms at 9600 8E1".
std::string rtu_timing_title(std::uint32_t baud, std::string_view line);

}  // namespace mb::ui
