#pragma once
// What the shell's Problems panel lists for Modbus: the problems derived from the engine's state,
// ordered by severity, and the shell's records made from them.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "korv/records.hpp"
#include "korv/severity.hpp"
#include "mb/engine/shared.hpp"
#include "store/store.hpp"

namespace mb::ui {

struct ModbusProblem {
  std::optional<std::size_t> register_index;
  std::string connection;
  std::optional<std::uint8_t> unit;
  std::string title;
  std::string subject;
  std::string detail;
  // error: the connection failed or a unit does not answer; warning: an alarm; info: advice (a
  // sentinel reading, the adapter's latency timer).
  korv::Severity severity = korv::Severity::error;
  bool operator==(const ModbusProblem&) const = default;
};

// "SSH host key changed", "Permission denied", "Connection refused" or "Connection failed".
std::string failure_title(engine::FailureKind failure);

// The problems of the connections the engine runs, stable-sorted by severity.
std::vector<ModbusProblem> build_problems(const engine::SharedModel& model, std::uint64_t now_us);
// The problems list as the shell shows it: the tone of each severity, the tab that shows it and
// the register it names.
std::vector<korv::Problem> shell_problems(const std::vector<ModbusProblem>& problems, const ModbusStore& store);

}  // namespace mb::ui
