#pragma once
// The short texts of a logged Modbus exchange: its one-line summary, its outcome, its bytes in
// hex, an address range in the user's notation, and what a serial port path names.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "mb/address.hpp"
#include "mb/map.hpp"
#include "mb/pdu.hpp"

namespace mb::ui {

// The register table a function code works on (its top bit cleared): 1, 5 and 15 coils, 2
// discrete inputs, 4 input registers, every other code holding registers.
RegisterKind function_table(std::uint8_t function);
// Whether the function moves bits (coils or discrete inputs).
bool function_moves_bits(std::uint8_t function);
// "Read HR", "Write coils", ... for the codes the frame table names; empty for the others.
std::string_view function_short_name(std::uint8_t code);
// "Read holding registers", ..., "Unknown function".
std::string_view function_long_name(std::uint8_t code);

// Where the PDU of a request frame lies: after the 7-byte MBAP header, or between the unit
// byte and the CRC of an RTU frame; empty when the frame is too short to hold one.
std::span<const std::uint8_t> request_pdu_of(std::span<const std::uint8_t> frame, bool mbap);

// What a request asked for ("Read HR 40001–40010 (10)"), " broadcast" added for unit 0.
void frame_summary(std::span<const std::uint8_t> frame, std::uint8_t unit, bool mbap, AddressNotation notation,
                   const DeviceMap* map, std::string& out);
// "ok", "broadcast", "exception 02 Illegal data address", "timeout", "CRC mismatch", "malformed: …".
void exception_text(const ExchangeOutcome& outcome, std::uint8_t unit, std::string& out);
// The bytes as upper-case hex pairs separated by single spaces.
void frame_hex_text(std::span<const std::uint8_t> bytes, std::string& out);
std::string frame_hex(std::span<const std::uint8_t> bytes);
// The first address, and for two or more an en dash and the last one (at most 65535).
void push_register_range(std::uint16_t first, std::uint16_t count, RegisterKind kind, AddressNotation notation,
                         std::string& out);

struct SerialPortLabel {
  std::string device;                       // ttyUSB0
  std::optional<std::string> adapter;       // "FTDI FT232R" from a by-id name
  bool ftdi = false;                        // the adapter text begins with "FTDI"
  std::optional<std::uint32_t> latency_ms;  // the adapter's latency timer, when the system tells it
  bool operator==(const SerialPortLabel&) const = default;
};
// The device the path resolves to (else the path's last component), the adapter of a by-id
// name, and the latency timer read from `sysfs_root`/bus/usb-serial/devices/<device>/latency_timer.
SerialPortLabel serial_port_label(std::string_view path, const std::filesystem::path& sysfs_root = "/sys");

}  // namespace mb::ui
