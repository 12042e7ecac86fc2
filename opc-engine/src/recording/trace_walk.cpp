// trace.pcapng back into captured chunks: the codec's block walk, then each packet's times and
// redaction flag, with the walk's faults as problems.
#include "opc/recording/trace_walk.hpp"

#include <cstring>
#include <limits>

#include <fmt/format.h>

#include "opc/recording/folder.hpp"
#include "opc/recording/pcapng.hpp"
#include "stack/message_tap.hpp"

namespace opc {

namespace {

// Turns the bytes of a recorded trace into a list of captured chunks with wall-clock and monotonic
// times. The codec splits the file into packets; each packet's time stamp is then converted twice,
// checked for range, and joined with the capture's fields and a redaction flag. Packets that
// cannot be used are reported as problems and skipped, and an error that ends the reading is
// reported after the packets read before it have been kept.
constexpr std::uint64_t epoch_1970_ticks = 116'444'736'000'000'000ull;
constexpr std::uint8_t activate_session_request_id[4] = {0x01, 0x00, 0xD3, 0x01};  // i=467, four-byte form

// The packet's wall-clock time in 100-ns ticks since 1601, when a 64-bit count holds it.
std::optional<std::int64_t> file_time_of(std::uint64_t unix_us) {
  constexpr auto max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  // Checked before the multiplication, which could otherwise wrap. Example: 1'000'000 us become
  // 10'000'000 ticks plus the epoch, 116'444'736'010'000'000.
  if (unix_us > (max - epoch_1970_ticks) / 10) return std::nullopt;
  return static_cast<std::int64_t>(unix_us * 10 + epoch_1970_ticks);
}

// `began` plus the packet's time since the first packet, when the monotonic clock holds it.
std::optional<std::chrono::steady_clock::time_point> instant_of(std::uint64_t unix_us, std::uint64_t first_us,
                                                                std::chrono::steady_clock::time_point began) {
  // A packet stamped earlier than the first one is placed at `began` rather than before it.
  const std::uint64_t delta_us = unix_us > first_us ? unix_us - first_us : 0;
  using Rep = std::chrono::steady_clock::duration::rep;
  const auto room = std::chrono::steady_clock::time_point::max() - began;
  // The cast rounds the remaining room down to whole microseconds, so a delta that passes the
  // check below cannot carry the sum past the clock's maximum.
  const auto room_us = std::chrono::duration_cast<std::chrono::microseconds>(room).count();
  if (room_us < 0 || delta_us > static_cast<std::uint64_t>(room_us)) return std::nullopt;
  return began + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                     std::chrono::microseconds(static_cast<Rep>(delta_us)));
}

}  // namespace

// True when a sent chunk is an ActivateSession request in which at least one identity range
// consists wholly of asterisks.
bool activate_session_user(bool received, std::span<const std::uint8_t> chunk) {
  // The request id occupies bytes 24 to 27, so 28 bytes is the least that can be compared. Only a
  // final message chunk, "MSGF", qualifies.
  if (received || chunk.size() < 28 || std::memcmp(chunk.data(), "MSGF", 4) != 0) return false;
  if (std::memcmp(chunk.data() + 24, activate_session_request_id, 4) != 0) return false;
  auto ranges = activate_session_identity(chunk);
  if (!ranges) return false;
  for (const auto& [from, to] : *ranges) {
    // Empty or out-of-bounds ranges are passed over: an empty one would count as masked without a
    // single asterisk, and the other would read past the chunk.
    if (from >= to || to > chunk.size()) continue;
    bool masked = true;
    for (std::size_t i = from; i < to && masked; ++i) masked = chunk[i] == '*';
    if (masked) return true;
  }
  return false;
}

std::vector<TraceEntry> walk_recording_trace(std::span<const std::uint8_t> file, std::chrono::steady_clock::time_point began,
                                             RecordingProblems& problems) {
  auto skipped = [&](std::string_view detail) {
    problems.add(fmt::format("{}: a packet is skipped: {}", trace_file_name, detail));
  };
  TraceReadResult read = read_pcapng_trace(file);
  for (const auto& detail : read.skipped) skipped(detail);
  std::vector<TraceEntry> chunks;
  chunks.reserve(read.packets.size());
  std::optional<std::uint64_t> first_us;
  for (auto& packet : read.packets) {
    // The first packet sets the time base even if it is itself skipped below for its time stamp.
    if (!first_us) first_us = packet.timestamp_us;
    auto time = file_time_of(packet.timestamp_us);
    auto instant = instant_of(packet.timestamp_us, *first_us, began);
    if (!time || !instant) {
      skipped("its time stamp is out of range");
      continue;
    }
    TraceCapture& c = packet.capture;
    TraceEntry e;
    e.outgoing = c.direction == korv::PacketDirection::sent;
    e.size = c.chunk.size();
    e.wire_size = c.wire_size;
    // The size and the redaction flag are worked out from the chunk before its bytes are moved
    // into the entry further down.
    e.redacted = activate_session_user(!e.outgoing, c.chunk);
    e.captured_at = Stamp{*time, *instant};
    e.secure_channel_id = c.secure_channel_id;
    e.token_id = c.token_id;
    e.sequence_number = c.sequence_number;
    e.request_id = c.request_id;
    e.bytes = std::move(c.chunk);
    chunks.push_back(std::move(e));
  }
  // Reported last and without discarding anything: the entries gathered so far are still returned,
  // so a recording that was cut off stays usable up to the cut.
  if (read.error) {
    if (read.cut_off)
      problems.add(fmt::format("{} ends inside a block at byte {}: the recording was cut off", trace_file_name,
                               read.cut_off_at.value_or(0)));
    else
      problems.add(fmt::format("{}: {}", trace_file_name, *read.error));
  }
  return chunks;
}

}  // namespace opc
