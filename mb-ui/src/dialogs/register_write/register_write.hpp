#pragma once
// The register write dialog: its state, what it derives from the engine each frame, what the
// user's input does to it (queueing the one write, connecting, the closing notice), and the
// texts of its rows. Nothing reaches a device except through this dialog's Write.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korv/records.hpp"
#include "mb/engine/commands.hpp"
#include "mb/engine/shared.hpp"
#include "mb/map.hpp"
#include "views/device/write/value_preview.hpp"

namespace mb::ui {

// A register that is not in the device's map (the address view builds it), with the words last
// read from its address (possibly none).
struct AdhocRegister {
  MapRegister reg;
  std::vector<std::uint16_t> words;
  bool operator==(const AdhocRegister&) const = default;
};

struct RegisterWriteState {
  std::optional<std::uint64_t> request;  // the write's id once queued
  std::string connection;
  std::string value_text;
  std::string confirm_text;  // typed into the live-plant confirmation
  std::optional<std::vector<std::uint16_t>> before;  // the current value frozen at sending
  std::uint64_t register_index = 0;  // in the device's map, without `adhoc`
  std::optional<AdhocRegister> adhoc;
  std::uint64_t revision_at_send = 0;
  bool focused = false;
  bool reported = false;
  // Set after the first frame: a key press of the frame that opened the dialog never sends.
  bool shown = false;
  std::uint8_t unit = 0;
};

// What the engine says of the dialog's request.
struct WriteRequestResult {
  enum class Kind : std::uint8_t { None, Pending, Done, Failed };
  Kind kind = Kind::None;
  std::optional<std::vector<std::uint16_t>> readback;  // Done
  std::uint64_t ms = 0;  // Done: the time it took, rounded up
  std::string text;      // Failed
  engine::FailureKind failure = engine::FailureKind::Other;  // Failed
};
// The result of a write request among the connection's writes: pending until its entry is
// finished (or while it has none).
WriteRequestResult cached_write_result(const engine::ConnectionState& connection, std::optional<std::uint64_t> request);

// What a frame of the dialog works from.
struct RegisterWriteView {
  MapRegister reg;
  std::string device_name;
  std::string connection_name;
  std::string connection_colour;
  ValuePreviewResult preview;
  WriteRequestResult result;
  std::vector<std::uint16_t> before_words;
  bool sent = false;
  bool final_result = false;  // Done or Failed
  bool live_plant = false;
  bool confirmed = false;
  bool offer_connect = false;
  bool readback = true;
  bool mbap = false;  // a Modbus TCP connection: the request goes out in an MBAP frame
};

// None when the connection, the device, its map or the register is gone: the dialog closes.
std::optional<RegisterWriteView> derive_register_write(const engine::SharedModel& model, const RegisterWriteState& state);

// Whether the live-plant confirmation holds: always off a live plant; else the typed text,
// trimmed, equals the expected one byte for byte. An empty expected text never matches an
// empty typing: the connection's name is asked for instead.
bool write_confirmed(bool live_plant, std::string_view typed, std::string_view name, std::string_view connection_name);
// The text the live-plant confirmation asks for: the register's name, or the connection's
// name when the register has none.
std::string_view confirmation_text(std::string_view name, std::string_view connection_name);

// What the user did in the frame.
struct RegisterWriteInput {
  bool close_clicked = false;
  bool dismiss = false;  // Cancel or Done
  bool write_clicked = false;
  bool connect_clicked = false;
  bool enter = false;         // Enter pressed without modifiers
  bool should_close = false;  // backdrop or Escape
};

// Acts on the input after the body: Enter as Done or Write, the one write queued, Connect, and
// the notice once the result is final. Answers whether the dialog stays open.
bool apply_register_write(RegisterWriteState& state, const RegisterWriteView& view, RegisterWriteInput input,
                          std::uint64_t revision, std::vector<engine::ModbusEngineCommand>& commands,
                          std::uint64_t& write_counter, std::optional<korv::request::Notice>& notice);

// Row texts.
// The Modicon reference: the table digit, then the address + 1 padded to 4 digits below 9999,
// to 5 from there: holding 9998 is 49999, 9999 is 410000.
std::string modicon_reference(RegisterKind kind, std::uint16_t address);
// "-5 → 0xFFFB (two's complement, 65531)", "250 → 0x00FA".
std::string write_raw_text(const ValueWritePreview& preview);
// The current value from the words, "—" without any.
std::string write_current_text(const MapRegister& reg, const std::vector<std::uint16_t>& words);
// The new value: the preview's number, or the typed text when the preview refused it.
std::string write_new_text(const MapRegister& reg, const ValuePreviewResult& preview, std::string_view typed);
// The Value row's two sides, current and new: the texts above, unless the write changes the
// words and both read alike ("50.0 → 50.0" for 49.98 → 50): then each side's exact text.
struct ValueChangeTexts {
  std::string before;
  std::string after;
};
ValueChangeTexts write_value_change(const MapRegister& reg, const std::vector<std::uint16_t>& before,
                                    const ValuePreviewResult& preview, std::string_view typed);
// "Read back with FC03 and compare", or "No read back (off for this connection)".
std::string write_then_text(RegisterKind kind, bool readback);
struct ReadbackLine {
  std::string text;
  bool matches = false;
};
ReadbackLine readback_line(const MapRegister& reg, const std::vector<std::uint16_t>& sent,
                           const std::vector<std::uint16_t>& read);
// The read function code of a table: coils 1, discrete inputs 2, input registers 4, holding 3.
std::uint8_t table_read_function(RegisterKind kind);

}  // namespace mb::ui
