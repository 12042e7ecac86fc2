#pragma once
// The named codes of a live connection: its state, login kind, write guard, the class of its
// failure, the store a certificate row lists, its address-space search state, and a flag a
// server may leave unreported. Where a code is stored, read from the environment or compared
// with an engine's number, its value is that number.
#include <cstdint>

#include "opc/pki/stored_certificates.hpp"

namespace opc::ui {

// The connection state codes of the live model.
enum class StateCode : std::uint8_t {
  Connected = 0,
  Untrusted = 1,
  Rejected = 2,
  LoginRefused = 3,
  Connecting = 4,
  Failed = 5,
  NotConnected = 6,
};

enum class LoginKind : std::uint8_t { Anonymous = 0, UserName = 1, Certificate = 2 };

// What guards the writes of a connection; OPC_UI_BENCH_GUARD gives the bench's.
enum class WriteGuard : std::uint8_t { None = 0, LivePlant = 1, ReadOnly = 2 };

// The class of a failed connect, by what the user can do about it.
enum class FailureClass : std::uint8_t {
  Unreachable = 0,
  CertificateRejected = 1,
  NotTrustedByServer = 2,
  LoginRefused = 3,
  ClearTextPassword = 4,
  SecurityNotOffered = 5,
  KeyPassphrase = 6,
  ConnectionFailed = 7,
};

// A search of the server's address space.
enum class SearchState : std::uint8_t { Running = 0, Complete = 1, Truncated = 2, Cancelled = 3, Disconnected = 4 };

// A flag the server reports, or leaves unreported (or unreadable).
enum class TriState : std::uint8_t { False = 0, True = 1, Unknown = 2 };

}  // namespace opc::ui
