/*
 * Works out, without drawing, what a traffic tab shows: the logged frames that pass the filters,
 * the one inspected and the framing of its bytes. Results are kept in TrafficViewState and rebuilt
 * when their key changes: a version stamp for the toolbar lists, version, frame counter and filter
 * for the matches, sequence number and notation for the inspector's rows. Matches are positions in
 * the log and go stale when it changes, so selection and pause hold sequence numbers instead.
 * rebuild_lists can change the unit filter and the function choice, so it has to run before
 * update_matches, which reads both.
 */
#include <algorithm>

#include <fmt/format.h>

#include "mb/frame.hpp"
#include "views/traffic/fmt.hpp"
#include "views/traffic/traffic_model.hpp"

namespace mb::ui {

using engine::ConnectionState;
using engine::FrameLogEntry;

std::optional<bool> detect_mbap(std::span<const std::uint8_t> bytes) {
  const std::size_t n = bytes.size();
  if (n < 4) return std::nullopt;
  // The CRC has to be tried first, since an RTU frame can pass the header test too: a read of 2
  // registers from address 0 is 8 bytes long, has zeros in bytes 2 and 3, and its count 00 02
  // equals 8 - 6.
  if (rtu_crc_matches(bytes)) return false;
  // The length field counts the bytes after itself: a 12-byte read request carries 00 06, and 12 -
  // 6 = 6. A cut frame fails this and stays undecided.
  if (n >= 8 && bytes[2] == 0 && bytes[3] == 0 && ((bytes[4] << 8) | bytes[5]) == static_cast<int>(n - 6)) return true;
  return std::nullopt;
}

bool frame_is_mbap(engine::TransportProfile::Kind transport, std::span<const std::uint8_t> request) {
  using Kind = engine::TransportProfile::Kind;
  switch (transport) {
    case Kind::Tcp: return true;
    case Kind::Rtu:
    case Kind::RtuOverTcp: return false;
    case Kind::Simulator: break;
  }
  if (auto detected = detect_mbap(request)) return *detected;
  // A damaged frame: an MBAP header has protocol id 0 in bytes 2 and 3.
  return request.size() >= 7 && request[2] == 0 && request[3] == 0;
}

void filter_frame_log(const std::deque<FrameLogEntry>& log, const FrameFilter& filter, std::vector<std::uint32_t>& out) {
  out.clear();
  // The test reads i before lowering it, so a log of 3 visits 2, 1, 0 and an empty log ends at
  // once without the unsigned index wrapping.
  for (std::size_t i = log.size(); i-- > 0;) {
    const FrameLogEntry& e = log[i];
    if (filter.unit && e.unit != *filter.unit) continue;
    if (filter.function && (e.function & 0x7F) != *filter.function) continue;
    if (filter.errors_only && e.outcome.kind == ExchangeOutcome::Kind::Ok) continue;
    if (filter.paused && e.seq > filter.paused_at) continue;
    out.push_back(static_cast<std::uint32_t>(i));
  }
}

std::optional<std::uint8_t> chosen_function(const TrafficViewState& state) {
  if (state.function_choice == 0 || state.function_choice > state.function_codes.size()) return std::nullopt;
  return state.function_codes[state.function_choice - 1];
}

FrameFilter traffic_filter(const TrafficViewState& state, std::optional<std::uint8_t> fixed_unit) {
  FrameFilter f;
  f.paused = state.paused;
  f.paused_at = state.paused_at;
  if (fixed_unit) {
    f.unit = fixed_unit;
    return f;
  }
  f.unit = state.unit_filter;
  f.function = chosen_function(state);
  f.errors_only = state.errors_only;
  return f;
}

void rebuild_lists(TrafficViewState& state, const ConnectionState& connection, std::uint64_t version) {
  if (state.list_stamp == version && !state.function_options.empty()) return;
  // The code is remembered rather than its index, because a newly seen code shifts the list: code
  // 6 is choice 5 among the seven standard codes, but choice 6 once code 2 joins them.
  const std::optional<std::uint8_t> chosen = chosen_function(state);
  std::vector<std::uint8_t> codes{1, 3, 4, 5, 6, 15, 16};
  for (const auto& e : connection.frame_log) {
    const std::uint8_t code = e.function & 0x7F;
    if (std::find(codes.begin(), codes.end(), code) == codes.end()) codes.push_back(code);
  }
  std::sort(codes.begin(), codes.end());
  if (codes != state.function_codes || state.function_options.empty()) {
    state.function_codes = std::move(codes);
    state.function_options.assign(1, "All");
    for (const auto code : state.function_codes) {
      state.function_options.push_back(fmt::format("{:02} {}", code, function_long_name(code)));
    }
    state.function_choice = 0;
    if (chosen) {
      const auto it = std::find(state.function_codes.begin(), state.function_codes.end(), *chosen);
      if (it != state.function_codes.end()) state.function_choice = static_cast<std::size_t>(it - state.function_codes.begin()) + 1;
    }
  }
  state.unit_chips.clear();
  for (const auto& d : connection.devices) state.unit_chips.emplace_back(d.unit, std::to_string(d.unit));
  // A filter on a unit that no device has any more would hide frames with no chip left to show
  // why, so it is dropped.
  if (state.unit_filter &&
      std::none_of(connection.devices.begin(), connection.devices.end(),
                   [&](const engine::DeviceEntry& d) { return d.unit == *state.unit_filter; })) {
    state.unit_filter.reset();
  }
  state.list_stamp = version;
}

void update_matches(TrafficViewState& state, const ConnectionState& connection, std::uint64_t version,
                    std::optional<std::uint8_t> fixed_unit) {
  const MatchKey key{version, connection.frame_counter, traffic_filter(state, fixed_unit)};
  if (state.match_key == key) return;
  filter_frame_log(connection.frame_log, key.filter, state.matches);
  // The count spans the whole log and ignores the toolbar's filters and the pause; only a fixed
  // unit narrows it. It can therefore exceed the number of matches.
  state.error_count = static_cast<std::size_t>(
      std::count_if(connection.frame_log.begin(), connection.frame_log.end(), [&](const FrameLogEntry& e) {
        return e.outcome.kind != ExchangeOutcome::Kind::Ok && (!fixed_unit || e.unit == *fixed_unit);
      }));
  state.match_key = key;
}

std::optional<std::uint32_t> shown_position(const TrafficViewState& state, const ConnectionState& connection) {
  const auto& log = connection.frame_log;
  if (state.selection) {
    for (const auto p : state.matches) {
      if (p < log.size() && log[p].seq == *state.selection) return p;
    }
  }
  // Reached without a selection, or when the selected frame is filtered out or gone from the log.
  // The selection itself is kept, so the frame is shown again once it matches.
  for (const auto p : state.matches) {
    if (p < log.size()) return p;
  }
  return std::nullopt;
}

void toggle_pause(TrafficViewState& state, const ConnectionState& connection) {
  if (state.paused) {
    state.paused = false;
    return;
  }
  state.paused = true;
  state.paused_at = connection.frame_log.empty() ? 0 : connection.frame_log.back().seq;
}

const DeviceMap* map_of_unit(const ConnectionState& connection, std::uint8_t unit) {
  for (const auto& d : connection.devices) {
    if (d.unit == unit) return d.map.get();
  }
  return nullptr;
}

void update_inspector_rows(TrafficViewState& state, const ConnectionState& connection, const FrameLogEntry& entry,
                           AddressNotation notation) {
  const std::pair key{entry.seq, notation};
  if (state.inspected == key) return;
  const DeviceMap* map = map_of_unit(connection, entry.unit);
  state.reply_rows.clear();
  if (entry.request.empty() && entry.reply) {
    // A frame that matches no request: no request to read, and the frame read as a reply.
    state.request_rows.clear();
    state.reply_rows = unmatched_reply_rows(*entry.reply, frame_is_mbap(connection.profile.transport.kind, *entry.reply), map, notation);
    state.inspected = key;
    return;
  }
  const bool mbap = frame_is_mbap(connection.profile.transport.kind, entry.request);
  state.request_rows = frame_field_rows(entry.request, mbap, nullptr, map, notation);
  if (!entry.reply) {
    // A request no reply answered: its id matches nothing that came.
    for (auto& row : state.request_rows) {
      if (row.name != "transaction id") continue;
      // Everything from the two blanks on is replaced, so the id in front of them stays and a
      // value without that text is left alone.
      if (const auto at = row.value.find("  matches"); at != std::string::npos) row.value.replace(at, std::string::npos, "  no reply");
    }
  }
  if (entry.reply) {
    std::optional<ModbusRequest> request;
    // The reply's rows are read with the help of the request. One that does not decode is passed
    // as null, and the reply is still listed.
    if (const auto pdu = request_pdu_of(entry.request, mbap); !pdu.empty()) {
      if (auto parsed = decode_request_pdu(pdu)) request = std::move(*parsed);
    }
    state.reply_rows = frame_field_rows(*entry.reply, mbap, request ? &*request : nullptr, map, notation);
  }
  state.inspected = key;
}

std::string copied_frames_text(const FrameLogEntry& entry) {
  std::string out = "TX ";
  frame_hex_text(entry.request, out);
  if (entry.reply) {
    out += "\nRX ";
    frame_hex_text(*entry.reply, out);
  }
  return out;
}

std::optional<DecoderRequest> decoder_request_of(const FrameLogEntry& entry, bool mbap) {
  if (!entry.reply) return std::nullopt;
  DecoderRequest r;
  r.hex = frame_hex(*entry.reply);
  if (const auto pdu = request_pdu_of(entry.request, mbap); !pdu.empty()) {
    // Only these two reads give the reply's registers a start address; for other requests the
    // decoder gets the hex alone.
    if (auto parsed = decode_request_pdu(pdu);
        parsed && (parsed->kind == RequestKind::ReadHoldingRegisters || parsed->kind == RequestKind::ReadInputRegisters)) {
      r.start_address = parsed->address;
    }
  }
  return r;
}

}  // namespace mb::ui
