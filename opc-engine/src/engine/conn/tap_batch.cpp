// Applying tap records to a connection's record.
#include "engine/conn/tap_batch.hpp"

#include <fmt/format.h>

#include "opc/engine/shared.hpp"
#include "opc/recording/recorder.hpp"

namespace opc {

namespace {

// Turns captured chunks into updates of one connection's record and into copies for a running
// recording. The whole batch is applied in one model write: session facts and Publish timings
// first, then a trace entry that takes over the chunk's bytes. The trace is bounded by entry count
// and by total bytes. Waking the front end and feeding the recording happen after the write, from
// what was collected during it.
std::string service_of(const CapturedChunk& c) {
  if (c.bytes.size() < 3) return "?";
  std::string type(c.bytes.begin(), c.bytes.begin() + 3);
  // The type id starts after 24 bytes of headers. Only the four-byte NodeId form in namespace 0 is
  // decoded; any other chunk is named by its three letters alone.
  if (type != "MSG" || c.bytes.size() < 28 || c.bytes[24] != 0x01 || c.bytes[25] != 0x00) return type;
  // The id is little-endian: bytes 0x77 0x02 give 0x0277, shown as "MSG i=631".
  return fmt::format("MSG i={}", static_cast<unsigned>(c.bytes[26] | c.bytes[27] << 8));
}

// Makes room before adding, so the ring never exceeds the limit: with a limit of 3 and three
// entries held, the oldest goes first. A limit of 0 stores nothing.
template <class Ring>
void push_bounded(Ring& ring, typename Ring::value_type value, std::size_t limit) {
  if (limit == 0) return;
  while (ring.size() >= limit) ring.pop_front();
  ring.push_back(std::move(value));
}

}  // namespace

std::optional<std::uint64_t> tap_wire_size(SecurityPolicy policy, SecurityMode mode,
                                           std::span<const std::uint8_t> chunk) {
  const std::uint64_t length = chunk.size();
  if (policy == SecurityPolicy::None || mode == SecurityMode::None) return length;
  const std::string_view type(reinterpret_cast<const char*>(chunk.data()), std::min<std::size_t>(chunk.size(), 3));
  if (type == "OPN") return std::nullopt;
  // The transport's own messages (HEL, ACK, ERR) travel as they are.
  if (type != "MSG" && type != "CLO") return length;
  if (mode == SecurityMode::Sign) return length + 32;
  if (length < 16) return std::nullopt;
  // Rounds up to a multiple of 16 and always adds at least one byte of padding: 100 becomes 112
  // and then 144, while 112, already a multiple, becomes 128 and then 160.
  return ((length | 15) + 1) + 32;
}

// A batch without events still matters when records were dropped, as the count must reach the
// record. If the connection is no longer in the model, the events are discarded all the same.
void apply_tap_batch(EngineShared& shared, ConnId conn, std::vector<CapturedChunk>& events, const TapBatchLimits& limits,
                     std::uint64_t tap_dropped) {
  if (events.empty() && tap_dropped == 0) return;
  std::shared_ptr<RecordingSink> sink = lookup_shared_by_id(shared, conn);
  std::vector<RecordedChunk> recorded;
  bool facts_changed = false;
  bool found = false;
  shared.write_quietly([&](EngineModel& m, std::uint64_t stamp) {
    ConnectionRecord* r = m.find(conn);
    if (r == nullptr) return;
    found = true;
    // A sum smaller than its operand means the addition wrapped, so the counter stays at its
    // maximum instead of starting over.
    r->tap_dropped = r->tap_dropped + tap_dropped < r->tap_dropped ? UINT64_MAX : r->tap_dropped + tap_dropped;
    for (auto& e : events) {
      if (e.revised_session_timeout_ms) {
        // Compared before it is overwritten, so a value that is merely repeated does not count as
        // a change and cause a repaint.
        facts_changed |= r->revised_session_timeout != e.revised_session_timeout_ms;
        r->revised_session_timeout = e.revised_session_timeout_ms;
      }
      if (e.session_name) {
        facts_changed |= r->session_name != e.session_name;
        r->session_name = e.session_name;
      }
      if (e.channel_token) {
        const auto& t = *e.channel_token;
        facts_changed |= !r->channel_token || r->channel_token->channel_id != t.channel_id ||
                         r->channel_token->token_id != t.token_id ||
                         r->channel_token->revised_lifetime_ms != t.revised_lifetime_ms;
        r->channel_token = t;
      }
      if (e.session_id) {
        facts_changed |= r->session_id != e.session_id;
        r->session_id = e.session_id;
      }
      // The clock offset does not touch facts_changed, so a new offset alone does not force a
      // repaint.
      if (e.channel && e.channel->received && e.channel->clock_offset_ms) r->server_clock_offset_ms = e.channel->clock_offset_ms;

      // Worked out here because the bytes are moved into the trace entry further down.
      const auto wire_size = tap_wire_size(r->policy, r->mode, e.bytes);

      if (e.publish_timing != PublishTiming::NotTracked) {
        r->publish_pending = e.publish_pending;
        const auto at = e.captured_at.at;
        if (e.publish_timing == PublishTiming::RequestSent) {
          ++r->requests_sent;
          push_bounded(r->request_times, at, r->timing_limit);
        } else if (e.publish_timing == PublishTiming::Answered) {
          ++r->responses_seen;
          push_bounded(r->response_times, {at, e.round_trip}, r->timing_limit);
        }
        // Age is measured against this chunk's capture time, not the current time, so old entries
        // leave only when another tracked chunk arrives. With a 60 s window, a chunk at second 100
        // removes those from before second 40.
        auto old = [&](std::chrono::steady_clock::time_point t) { return t < at && at - t > limits.statistics_window; };
        while (!r->request_times.empty() && old(r->request_times.front())) r->request_times.pop_front();
        while (!r->response_times.empty() && old(r->response_times.front().first)) r->response_times.pop_front();
      }

      TraceEntry t;
      t.service = service_of(e);
      t.outgoing = !e.received;
      t.size = e.bytes.size();
      t.wire_size = wire_size;
      t.redacted = e.redacted;
      t.captured_at = e.captured_at;
      t.secure_channel_id = e.secure_channel_id;
      t.token_id = e.token_id;
      t.sequence_number = e.sequence_number;
      t.request_id = e.request_id;
      t.bytes = std::move(e.bytes);
      // The recording gets a copy, which must be taken before the entry is moved into the trace.
      if (sink) recorded.push_back(t);
      if (r->trace_limit > 0 && r->trace.size() >= r->trace_limit) {
        // The subtraction is capped at the running total, so the unsigned counter cannot wrap
        // below zero.
        r->trace_bytes -= std::min(r->trace_bytes, r->trace.front().size);
        r->trace.pop_front();
      }
      r->trace_bytes = r->trace_bytes + t.size < r->trace_bytes ? UINT64_MAX : r->trace_bytes + t.size;
      r->trace.push_back(std::move(t));
      ++r->chunks_seen;
    }
    // The newest entry survives even when it alone is larger than the byte limit, so the trace is
    // not emptied by one big chunk.
    while (r->trace_bytes > limits.trace_bytes && r->trace.size() > 1) {
      r->trace_bytes -= std::min(r->trace_bytes, r->trace.front().size);
      r->trace.pop_front();
    }
    r->change_stamp = stamp;
  });
  events.clear();
  // New session facts always repaint; trace entries alone wake the front end only when it shows
  // this connection's trace (or has not said which traces it shows).
  if (found && (facts_changed || shared.wakes_trace(conn))) shared.wake_front_end();
  if (sink) record_chunks(*sink, std::move(recorded));
}

}  // namespace opc
