/*
 * Builds the short texts that describe a logged exchange and the serial port it ran on. The
 * function-code lookups at the top feed the rest: frame_summary cuts the PDU out of the request,
 * takes the register table from the code and writes addresses through the shared notation. Most of
 * the text builders append to a string the caller owns, so a caller can join several into one line
 * and must clear it itself. serial_port_label stands apart and combines the path's spelling with
 * what the file system and sysfs report.
 */
#include "views/traffic/fmt.hpp"

#include <algorithm>
#include <fstream>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "korv/hex.hpp"
#include "mb/frame.hpp"

namespace mb::ui {

RegisterKind function_table(std::uint8_t function) {
  // Clearing the top bit lets an exception reply find the table of the function it answers: 0x84
  // becomes 4, input registers.
  switch (function & 0x7F) {
    case 1:
    case 5:
    case 15: return RegisterKind::Coil;
    case 2: return RegisterKind::Discrete;
    case 4: return RegisterKind::Input;
    default: return RegisterKind::Holding;
  }
}

bool function_moves_bits(std::uint8_t function) {
  const auto kind = function_table(function);
  return kind == RegisterKind::Coil || kind == RegisterKind::Discrete;
}

// Matches the exact code, so a caller holding an exception code has to clear the top bit first, as
// push_short_name does.
std::string_view function_short_name(std::uint8_t code) {
  switch (code) {
    case 1: return "Read coils";
    case 2: return "Read DI";
    case 3: return "Read HR";
    case 4: return "Read IR";
    case 5: return "Write coil";
    case 6: return "Write HR";
    case 15: return "Write coils";
    case 16: return "Write HRs";
    case 23: return "R/W HRs";
    default: return {};
  }
}

std::string_view function_long_name(std::uint8_t code) { return function_name(code); }

std::span<const std::uint8_t> request_pdu_of(std::span<const std::uint8_t> frame, bool mbap) {
  if (mbap) return frame.size() > 7 ? frame.subspan(7) : std::span<const std::uint8_t>{};
  // Drops the address byte and the two CRC bytes: an 8-byte read request yields the 5 bytes from
  // index 1. The size test also keeps size - 3 from wrapping. The CRC itself is not checked here.
  return frame.size() > 3 ? frame.subspan(1, frame.size() - 3) : std::span<const std::uint8_t>{};
}

namespace {

// The lookup ignores the exception bit, but an unnamed code is printed as it came: 65 gives "FC
// 65".
void push_short_name(std::uint8_t function, std::string& out) {
  const auto name = function_short_name(function & 0x7F);
  if (name.empty()) {
    fmt::format_to(std::back_inserter(out), "FC {}", function);
  } else {
    out += name;
  }
}

}  // namespace

void push_register_range(std::uint16_t first, std::uint16_t count, RegisterKind kind, AddressNotation notation,
                         std::string& out) {
  out += format_register_address(first, kind, notation);
  if (count < 2) return;
  // Added in 32 bits so the sum cannot wrap before it is capped: first 65530 with count 10 gives
  // 65539, shown as 65535.
  const std::uint32_t last = std::min<std::uint32_t>(std::uint32_t{first} + count - 1, 65535);
  out += "\u2013";
  out += format_register_address(static_cast<std::uint16_t>(last), kind, notation);
}

void frame_summary(std::span<const std::uint8_t> frame, std::uint8_t unit, bool mbap, AddressNotation notation,
                   const DeviceMap* map, std::string& out) {
  const auto pdu = request_pdu_of(frame, mbap);
  if (pdu.empty()) {
    out += "malformed request";
    return;
  }
  const std::uint8_t function = pdu[0];
  // Five bytes are the function code and two 16-bit words, high byte first. The second word is a
  // quantity, or for function 6 the value written. Shorter PDUs get just the function's name.
  if (pdu.size() >= 5) {
    const auto address = static_cast<std::uint16_t>((pdu[1] << 8) | pdu[2]);
    const auto word = static_cast<std::uint16_t>((pdu[3] << 8) | pdu[4]);
    switch (function) {
      case 1:
      case 2:
      case 3:
      case 4:
      case 15:
      case 16:
        out += function_short_name(function);
        out += ' ';
        push_register_range(address, word, function_table(function), notation, out);
        fmt::format_to(std::back_inserter(out), " ({})", word);
        break;
      case 5:
        out += "Write coil ";
        out += format_register_address(address, RegisterKind::Coil, notation);
        // FF 00 is the one pattern read as ON; any other value shows as OFF.
        out += pdu[3] == 0xFF && pdu[4] == 0x00 ? " ON" : " OFF";
        break;
      case 6:
        out += "Write HR ";
        out += format_register_address(address, RegisterKind::Holding, notation);
        fmt::format_to(std::back_inserter(out), " = 0x{:04X}", word);
        if (map) {
          for (const auto& r : map->registers) {
            if (r.kind == RegisterKind::Holding && r.address == address) {
              out += ' ';
              out += r.name;
              break;
            }
          }
        }
        break;
      default: push_short_name(function, out);
    }
  } else {
    push_short_name(function, out);
  }
  if (unit == 0) out += " broadcast";
}

void exception_text(const ExchangeOutcome& outcome, std::uint8_t unit, std::string& out) {
  using Kind = ExchangeOutcome::Kind;
  switch (outcome.kind) {
    // No unit answers a broadcast, so an Ok outcome for unit 0 means it was sent, not that it was
    // confirmed.
    case Kind::Ok: out += unit == 0 ? "broadcast" : "ok"; break;
    case Kind::Exception:
      fmt::format_to(std::back_inserter(out), "exception {:02X} {}", outcome.exception, exception_name(outcome.exception));
      break;
    case Kind::NoReply: out += "timeout"; break;
    case Kind::CrcMismatch: out += "CRC mismatch"; break;
    case Kind::Failed: fmt::format_to(std::back_inserter(out), "malformed: {}", outcome.failure); break;
  }
}

void frame_hex_text(std::span<const std::uint8_t> bytes, std::string& out) { korv::append_hex(out, bytes); }

std::string frame_hex(std::span<const std::uint8_t> bytes) {
  std::string out;
  frame_hex_text(bytes, out);
  return out;
}

namespace {

// Takes the first two non-empty parts after "usb-": "usb-Vendor_Model_rest" gives "Vendor Model".
// A second part of "USB" is generic and dropped, so "usb-Vendor_USB_Serial" gives "Vendor".
std::optional<std::string> adapter_of(std::string_view last) {
  if (!last.starts_with("usb-")) return std::nullopt;
  last.remove_prefix(4);
  std::vector<std::string_view> pieces;
  while (!last.empty() && pieces.size() < 2) {
    const auto cut = last.find('_');
    const auto piece = last.substr(0, cut);
    if (!piece.empty()) pieces.push_back(piece);
    // Must leave the loop at the last part: npos + 1 wraps to 0, so nothing would be removed and
    // the same part would be read again.
    if (cut == std::string_view::npos) break;
    last.remove_prefix(cut + 1);
  }
  if (pieces.empty()) return std::nullopt;
  if (pieces.size() < 2 || pieces[1] == "USB") return std::string(pieces[0]);
  return fmt::format("{} {}", pieces[0], pieces[1]);
}

std::optional<std::uint32_t> read_latency(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::uint32_t ms = 0;
  // A file that is absent, unreadable or does not start with a number gives no latency rather than
  // 0.
  if (!(in >> ms)) return std::nullopt;
  return ms;
}

}  // namespace

SerialPortLabel serial_port_label(std::string_view path, const std::filesystem::path& sysfs_root) {
  SerialPortLabel label;
  const auto slash = path.find_last_of('/');
  const std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
  // Read from the path as given, because resolving a by-id link replaces the descriptive name with
  // the plain device name.
  label.adapter = adapter_of(last);
  std::error_code ec;
  // The error_code overload reports a missing port through ec instead of throwing, so an unplugged
  // adapter still gets a label.
  const auto resolved = std::filesystem::canonical(std::filesystem::path(std::string(path)), ec);
  // A port that does not resolve keeps the name the user gave it.
  const bool resolves = !ec && resolved.has_filename();
  const std::string name = resolves ? resolved.filename().string() : std::string(last);
  // A bare number (a pseudo-terminal's /dev/pts/1) names nothing on its own: the path does.
  const bool number = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
  label.device = !number ? name : resolves ? resolved.string() : std::string(path);
  label.ftdi = label.adapter && label.adapter->starts_with("FTDI");
  if (!name.empty() && !number) {
    // sysfs lists the adapter under its device name, which is why the resolved name is used here
    // and not the by-id one.
    label.latency_ms = read_latency(sysfs_root / "bus" / "usb-serial" / "devices" / name / "latency_timer");
  }
  return label;
}

}  // namespace mb::ui
