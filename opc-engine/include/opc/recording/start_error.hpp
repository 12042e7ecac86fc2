#pragma once
// Why the engine thread or the bench simulator could not be started or kept running, and the
// one-line text the user reads for it.
#include <cstdint>
#include <string>
#include <system_error>
#include <variant>

namespace opc {

struct StartMessageEndedEarly {
  std::string what;  // what was being read
  std::uint64_t offset = 0;
  std::uint64_t missing = 0;
};
struct StartSimulatorFailed {
  std::string message;
};
struct StartSimulatorIo {
  std::string step;    // "creating the PKI directory", "resolving the host name", "reading the bound address"
  std::string reason;  // the system's own text for the failure ("Permission denied")
};
struct StartEngineFailed {
  std::error_code error;
};
using StartError = std::variant<StartMessageEndedEarly, StartSimulatorFailed, StartSimulatorIo, StartEngineFailed>;

// An I/O failure at a step, with the system's text for its error code.
StartError simulator_io_error(std::string step, const std::error_code& error);

// "input ends at byte 12: Message header needs 1 more bytes", "simulator could not start: ...",
// "simulator I/O error while creating the PKI directory: ...", "engine could not start: ...".
std::string engine_start_error_text(const StartError& error);

}  // namespace opc
