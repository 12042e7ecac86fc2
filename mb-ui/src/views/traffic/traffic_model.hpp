#pragma once
// The traffic view's model: the state a traffic tab keeps (filters, pause, selection, the
// match cache, the lists of the toolbar, the inspector's rows, a running export), the filter
// over a connection's frame log, and the framing of a logged frame.
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "mb/engine/model.hpp"
#include "korv/file_dialog_job.hpp"
#include "views/traffic/fields.hpp"

namespace mb::ui {

// Whether a frame is a Modbus TCP ADU (else an RTU frame): by the bytes, a valid CRC making it
// RTU and a consistent MBAP header making it TCP; none when neither fits.
std::optional<bool> detect_mbap(std::span<const std::uint8_t> bytes);
// The framing of a logged request: TCP connections log ADUs, RTU and RTU over TCP log RTU
// frames, and a simulator logs both (its TCP clients and its pty), so its frames are told
// apart by their bytes.
bool frame_is_mbap(engine::TransportProfile::Kind transport, std::span<const std::uint8_t> request);

struct FrameFilter {
  bool paused = false;
  std::uint64_t paused_at = 0;
  std::optional<std::uint8_t> unit;
  std::optional<std::uint8_t> function;  // compared with the entry's code, top bit cleared
  bool errors_only = false;
  bool operator==(const FrameFilter&) const = default;
};
// The positions (0 = oldest) of the entries that pass, newest first; `out` is emptied first.
void filter_frame_log(const std::deque<engine::FrameLogEntry>& log, const FrameFilter& filter,
                      std::vector<std::uint32_t>& out);

struct PendingExport {
  korv::FileDialogJob answer;
  std::string text;
  std::string default_path;
};

struct DecoderRequest {
  std::string hex;
  std::optional<std::uint16_t> start_address;
  bool operator==(const DecoderRequest&) const = default;
};

struct MatchKey {
  std::uint64_t version = 0;
  std::uint64_t frames = 0;
  FrameFilter filter;
  bool operator==(const MatchKey&) const = default;
};

struct TrafficViewState {
  std::string connection;
  bool paused = false;
  std::uint64_t paused_at = 0;
  std::optional<std::uint64_t> selection;  // a sequence number, never a row
  std::optional<std::int64_t> clock_offset;
  // The match cache and the key it was computed for.
  std::vector<std::uint32_t> matches;
  std::size_t error_count = 0;
  std::optional<MatchKey> match_key;
  std::size_t exported_count = 0;
  std::optional<PendingExport> pending_export;
  std::vector<std::uint8_t> function_codes;
  std::vector<std::string> function_options;
  std::size_t function_choice = 0;
  std::optional<std::uint64_t> list_stamp;
  std::vector<std::pair<std::uint8_t, std::string>> unit_chips;
  std::optional<std::uint8_t> unit_filter;
  bool errors_only = false;
  // The inspector's rows and the frame and notation they were built for.
  std::vector<FrameFieldRow> request_rows, reply_rows;
  std::optional<std::pair<std::uint64_t, AddressNotation>> inspected;
  std::optional<DecoderRequest> decoder_request;
  bool edit_connection_request = false;
  // The sequence number of the frame whose context menu is open.
  std::optional<std::uint64_t> menu_frame;
};

// The function choice's code, or none for "All" and a choice past the list.
std::optional<std::uint8_t> chosen_function(const TrafficViewState& state);
// The traffic tab's filter; a fixed unit (the device view's) filters by that unit and the
// pause alone.
FrameFilter traffic_filter(const TrafficViewState& state, std::optional<std::uint8_t> fixed_unit);
// Rebuilds the function codes and options (when the codes changed) and the unit chips, when
// `version` differs from the list stamp or the options are still empty.
void rebuild_lists(TrafficViewState& state, const engine::ConnectionState& connection, std::uint64_t version);
// Recomputes the matches and the error count when their key changed.
void update_matches(TrafficViewState& state, const engine::ConnectionState& connection, std::uint64_t version,
                    std::optional<std::uint8_t> fixed_unit);
// The position of the frame shown: the selection when it matches, else the newest match.
std::optional<std::uint32_t> shown_position(const TrafficViewState& state, const engine::ConnectionState& connection);
// Pause pressed: resumes, or pauses at the newest logged frame (0 for an empty log).
void toggle_pause(TrafficViewState& state, const engine::ConnectionState& connection);
// The register map of the first device with this unit, when it has one.
const DeviceMap* map_of_unit(const engine::ConnectionState& connection, std::uint8_t unit);
// Rebuilds the inspector's rows when the shown frame or the notation changed.
void update_inspector_rows(TrafficViewState& state, const engine::ConnectionState& connection,
                           const engine::FrameLogEntry& entry, AddressNotation notation);
// "TX …" and, with a reply, "\nRX …".
std::string copied_frames_text(const engine::FrameLogEntry& entry);
// What "Open in decoder" hands the decoder: the reply's hex and, for a read of holding or
// input registers, its start address.
std::optional<DecoderRequest> decoder_request_of(const engine::FrameLogEntry& entry, bool mbap);

}  // namespace mb::ui
