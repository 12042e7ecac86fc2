#pragma once
// The Modbus answer of the workbench's decoder page: requests and exception replies broken
// down field by field, and read replies or positional register blobs matched against a chosen
// register map, with the notes and rows of that decode cached on the bytes.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "korv/records.hpp"
#include "korv/severity.hpp"
#include "mb/address.hpp"
#include "mb/map.hpp"

namespace mb::ui {

struct DecoderNote {
  korv::Severity severity = korv::Severity::warning;
  std::string text;
  bool operator==(const DecoderNote&) const = default;
};

struct RowStatus {
  enum class Kind : std::uint8_t { Ok, NotApplicable, Invalid };
  Kind kind = Kind::Ok;
  std::string reason;  // "before first", "not in blob", or why it is invalid
  bool operator==(const RowStatus&) const = default;
};

struct DecodedRow {
  std::string address;
  std::string name;
  std::string type_text;
  std::string hex;
  std::string value;
  std::string unit;
  RowStatus status;
  bool operator==(const DecodedRow&) const = default;
};

struct DecoderState {
  std::string map_name;
  std::string first_register_text;
  std::vector<DecoderNote> notes;
  std::vector<DecodedRow> rows;
  std::string widest_address;
  std::optional<korv::Severity> header_severity;  // none: the bytes decode cleanly
  std::string header_text;
  std::uint64_t cache_hash = 0;
  const void* cache_map = nullptr;
  std::uint16_t cache_first = 0;
  std::uint8_t cache_notation = 255;  // 255: nothing decoded yet
  std::uint16_t first_register = 0;
  // The table the first register is in: a read reply's (input registers for FC04), holding
  // registers for a blob.
  RegisterKind first_table = RegisterKind::Holding;
  bool first_register_invalid = false;
  std::uint8_t last_notation = 255;
  // The bytes the maps folder was last looked at for: a new paste looks again, so a map copied
  // in meanwhile is offered.
  std::optional<std::vector<std::uint8_t>> maps_looked_for;
};

// How a pasted frame reads before any map: a request or an exception reply when its framing
// checks out, else nothing (the map path takes it). An RTU request reads as a request also
// when its CRC is wrong.
enum class FrameClass : std::uint8_t { None, Request, Exception };
// True when the bytes have the length of an RTU request of their function code (1 to 6, 15, 16),
// whatever their CRC says.
bool rtu_request_shape(std::span<const std::uint8_t> bytes);
// "CRC mismatch: expected 0xB438, got 0xB538" (the CRC the bytes make, then the one their last
// two bytes carry, low byte first) when they differ; nothing when they match or the bytes are
// fewer than 4.
std::optional<std::string> rtu_crc_fault(std::span<const std::uint8_t> bytes);
FrameClass classify_frame(std::span<const std::uint8_t> bytes, bool tcp);
// The summary line of a request or exception reply.
std::string framed_summary(std::span<const std::uint8_t> bytes, bool tcp, FrameClass kind);

// Decodes the bytes against the map into the state's notes, rows and header (cached on the
// bytes, the map, the first register and the notation). A read reply is matched against the
// map's registers of the table its function code reads, a blob against holding and input.
void decode_against_map(DecoderState& state, std::span<const std::uint8_t> bytes, const DeviceMap& map,
                        AddressNotation notation);
// The "first" field edited: parsed in the notation, an empty text meaning 0.
void edit_first_register(DecoderState& state, AddressNotation notation);

class ModbusStore;

// What the decoder page reads and keeps: its own state, the store whose maps it offers (the
// maps folder is looked at again for each new paste) and the notation addresses are shown in.
struct DecoderViewContext {
  DecoderState& state;
  ModbusStore& store;
  AddressNotation notation = AddressNotation::Protocol;
};
// What the page asked of the front end in its frame.
struct DecoderAsks {
  bool maps_added = false;  // the look at the maps folder found new maps: the rows are stale
};

// The decoder page's body for a Modbus format ("mb-tcp", "mb-rtu"): a request or exception
// reply field by field, else the bytes decoded against the chosen map of the maps folder.
DecoderAsks decode_view(const DecoderViewContext& ctx, std::string_view format, std::span<const std::uint8_t> bytes);

}  // namespace mb::ui
