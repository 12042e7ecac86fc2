#pragma once
// "Test connection": open the serial port, the TCP socket or the SSH tunnel the form
// describes and close it again at once, on a worker thread of its own ("mb-test-serial",
// "mb-test-tcp", "mb-test-ssh"), which sends one TestOutcome.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "mb/engine/profile.hpp"
#include "mb/engine/services.hpp"
#include "dialogs/new_conn/connection_form.hpp"
#include "dialogs/new_conn/context.hpp"

namespace mb::ui {

// ---- Serial -------------------------------------------------------------------------------
// Why a serial open failed.
enum class PortOpenProblem : std::uint8_t { NotFound, Busy, AccessDenied, Other };
struct PortOpenError {
  int error_number = 0;  // errno, 0 when the failure has none
  std::string text;      // the system's description
};
PortOpenProblem classify_open_error(const PortOpenError& error);
// Opens the port as the engine does (O_RDWR | O_NOCTTY | O_NONBLOCK, TIOCEXCL, the line's
// termios settings) and closes it again.
using PortOpener = std::function<std::expected<void, PortOpenError>(const std::string& path, const engine::LineSettings&)>;
PortOpener system_port_opener();
// The part of the path after its last "/".
std::string short_port_name(std::string_view path);
// The outcome of one serial test through the opener.
TestOutcome serial_test_outcome(const std::string& path, const engine::LineSettings& line, const PortOpener& open);
void serial_test_worker(OneShot<TestOutcome>::Sender result, std::string path, engine::LineSettings line,
                        PortOpener open = system_port_opener());

// ---- TCP ----------------------------------------------------------------------------------
void tcp_test_worker(OneShot<TestOutcome>::Sender result, std::string host, std::uint16_t port);

// ---- SSH ----------------------------------------------------------------------------------
// The secret the SSH test logs in with: typed in the form, saved for the edited connection,
// or none.
struct TypedSecret {
  std::string text;
  bool operator==(const TypedSecret&) const = default;
};
struct SavedSecret {
  std::string connection;
  engine::SshSecretKind kind = engine::SshSecretKind::Password;
  bool operator==(const SavedSecret&) const = default;
};
using TestSecret = std::variant<std::monostate, TypedSecret, SavedSecret>;
// The form's choice: the typed text of its method; else the saved one, only while the SSH
// host, port and user are still those it was saved for; else none.
TestSecret test_secret_for(const ConnectionForm& form);

struct SshTestJob {
  engine::SshProfile profile;
  std::string device_host;
  std::uint16_t device_port = 502;
  std::string known_hosts_path;
  TestSecret secret;
  std::shared_ptr<engine::ModbusSecretSource> secrets;
};
TestOutcome ssh_test_outcome(SshTestJob job);
void ssh_test_worker(OneShot<TestOutcome>::Sender result, SshTestJob job);

// ---- The footer's button ------------------------------------------------------------------
// Validates, then starts the transport's worker (or answers at once for the simulator).
void start_connection_test(ModbusDialogContext& ctx, ConnectionDialogState& state);
// The dialog's poll of a running test, once a frame; true while it is still pending.
bool poll_connection_test(ConnectionDialogState& state);

}  // namespace mb::ui
