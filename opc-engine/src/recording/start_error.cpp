// The texts of the engine's and the simulator's start errors.
#include "opc/recording/start_error.hpp"

#include <fmt/format.h>

namespace opc {

// Builds the simulator's I/O start error from a step and a system error code, and turns any start
// error into one line of text by visiting the variant.
StartError simulator_io_error(std::string step, const std::error_code& error) {
  return StartSimulatorIo{std::move(step), error.message()};
}

std::string engine_start_error_text(const StartError& error) {
  struct Text {
    std::string operator()(const StartMessageEndedEarly& e) const {
      return fmt::format("input ends at byte {}: {} needs {} more bytes", e.offset, e.what, e.missing);
    }
    std::string operator()(const StartSimulatorFailed& e) const { return "simulator could not start: " + e.message; }
    std::string operator()(const StartSimulatorIo& e) const {
      return fmt::format("simulator I/O error while {}: {}", e.step, e.reason);
    }
    std::string operator()(const StartEngineFailed& e) const { return "engine could not start: " + e.error.message(); }
  };
  // The visitor needs an overload for each alternative of StartError, so adding an alternative
  // without a text stops the build instead of giving an empty message.
  return std::visit(Text{}, error);
}

}  // namespace opc
