/*
 * Prepares what the message panel shows for one record and turns the panel's clicks into actions
 * and state changes. trace_message_texts gathers the title, times, channel, size and notes from
 * the record, its partner, its digest and the store's security settings. trace_record_dissection
 * supplies the fields from a cache in the store that holds a single record. After the panel is
 * drawn, apply_panel_clicks queues the actions and passes on the jump.
 */
#include "trace/view/selection_input.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "opc/codec/dissector.hpp"
#include "opc/engine/profile.hpp"
#include "model/text/value_text.hpp"
#include "trace/cells.hpp"
#include "trace/checks.hpp"
#include "trace/detail_rows.hpp"

namespace opc::ui {

// The cache is keyed by record number alone, which relies on a message not changing once it is
// stored. The returned reference points into the store, and a call for another record overwrites
// what it shows.
const RecordDissection& trace_record_dissection(TraceStore& store, const TraceRecord& record) {
  RecordDissection& cache = store.views.dissection;
  if (cache.number == record.number) return cache;
  DissectedChunk chunk = dissect_chunk(record.message, DecodeLimits{1'000'000, 16'777'216, 32}, true);
  cache.number = record.number;
  // The cache object is reused, so the previous record's error and mask flag have to be cleared.
  cache.error.reset();
  cache.password_masked = false;
  if (chunk.error) cache.error = dissect_error_text(*chunk.error);
  // A record is also masked for its nonces and session token; only a masked password or token
  // is told as such.
  if (record.redacted) {
    for (DissectedField& f : chunk.fields) {
      // The value follows a 4-byte length, so a field of 4 bytes or fewer has nothing to mask. For
      // a field from 100 to 110, bytes 104 to 109 must all be asterisks.
      if (f.is_group || (f.name.view() != "Password" && f.name.view() != "TokenData") || f.end <= f.start + 4) continue;
      const auto first = record.message.begin() + static_cast<std::ptrdiff_t>(f.start + 4);
      const auto last = record.message.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(f.end, record.message.size()));
      // The empty range is ruled out first, because all_of is true for it and would report a mask
      // where there are no bytes.
      if (first >= last || !std::all_of(first, last, [](std::uint8_t b) { return b == '*'; })) continue;
      f.value_text = "password redacted";
      cache.password_masked = true;
    }
  }
  // This takes the fields away from chunk, so the masked texts must be set before it.
  cache.fields = hex_byte_classes(record.message, std::move(chunk.fields));
  return cache;
}

// A message whose type id gave no name is titled by its direction.
std::string trace_record_title(const TraceRecord& record) {
  if (record.service) return *record.service;
  return record.received ? "UnknownResponse" : "UnknownRequest";
}

// The wire size is told only when it differs: 100 bytes sent as 160 read "100 B decoded · 160 B on
// the wire". An absent wire size is mentioned only in mode 2, and the chunk count from two up.
std::string trace_size_text(const TraceRecord& record, std::uint8_t security_mode) {
  const auto bytes = [](std::uint64_t n) { return fmt::format("{} B", number_text(static_cast<double>(n), 0)); };
  std::string text = fmt::format("{} decoded", bytes(record.message.size()));
  if (!record.wire_size && security_mode == 2) text += " · wire size unknown (RSA)";
  if (record.wire_size && *record.wire_size != record.message.size()) {
    text += fmt::format(" · {} on the wire", bytes(*record.wire_size));
  }
  if (record.chunks >= 2) text += fmt::format(" · {} chunks", record.chunks);
  return text;
}

std::optional<std::string> trace_keep_alive_note(const TraceStore& store, const MessageDigest& digest) {
  if (!digest.keep_alive) return std::nullopt;
  // This shorter sentence stays when the digest names no subscription, or when its first one is
  // not in the list or has no keep-alive count.
  std::string first = "Nothing to report.";
  if (!digest.subscription_ids.empty()) {
    for (const SubscriptionTraceInfo& info : store.views.subscriptions) {
      if (info.server_id == digest.subscription_ids.front() && info.keep_alive) {
        first = fmt::format("Nothing to report for {} publishing intervals (MaxKeepAliveCount).", *info.keep_alive);
        break;
      }
    }
  }
  // The commas belong to the number, so the sentence also reads well without it: 42 gives "the
  // next sequence number, 42, without using it".
  const std::string second = digest.sequence_number ? fmt::format(", {},", *digest.sequence_number) : std::string();
  return fmt::format("{} Carries the next sequence number{} without using it; nothing to acknowledge.", first, second);
}

std::optional<std::string> trace_security_note(std::uint8_t mode, std::uint8_t policy, bool open_secure_channel) {
  if (policy == 0) return std::nullopt;
  if (mode == 1 && !open_secure_channel) {
    return "This channel is signed, not encrypted: the wire carries these bytes followed by a 32-byte HMAC-SHA256 "
           "signature.";
  }
  // This case must come before the general one for mode 2, which would otherwise catch the
  // OpenSecureChannel as well.
  if (mode == 2 && open_secure_channel) {
    return "This channel is encrypted. The OpenSecureChannel is signed and encrypted with the certificates' RSA keys: "
           "its size on the wire depends on their lengths and is not shown, and the codec does not decode its body.";
  }
  if (mode == 2) {
    return "This channel is encrypted. The bytes below are the plaintext: the message as the client encoded it before "
           "sending, or decoded after receiving. On the wire, from byte 16, they are AES-256-CBC ciphertext followed by "
           "a 32-byte HMAC-SHA256 signature; bytes 0 to 15 are sent in clear.";
  }
  return std::nullopt;
}

TraceMessageTexts trace_message_texts(TraceStore& store, const TraceRecord& record) {
  TraceMessageTexts v;
  v.title = trace_record_title(record);
  v.subtitle = fmt::format("req {} · seq {}", record.request_id, record.sequence_number);
  v.time = trace_time_text(record.time);
  if (record.received && record.answered_in_ms) {
    v.time_suffix = fmt::format("{} after the request", latency_text(*record.answered_in_ms));
  } else if (!record.received && record.partner) {
    // The time is stored on the response, so a request looks it up there. The response may have
    // been dropped from the store, and then the request shows no suffix.
    if (const TraceRecord* answer = find_trace_record(store, *record.partner); answer && answer->answered_in_ms) {
      v.time_suffix = fmt::format("answered in {}", latency_text(*answer->answered_in_ms));
    }
  }
  const char* policy = security_policy_name(static_cast<SecurityPolicy>(store.security_policy));
  v.channel = record.token_id
                  ? fmt::format("SecureChannelId {} · TokenId {} · {}", record.secure_channel_id, *record.token_id, policy)
                  : fmt::format("SecureChannelId {} · {}", record.secure_channel_id, policy);
  v.size = trace_size_text(record, store.security_mode);
  // The digest is looked up by the record's number, not by the sequence number shown in the
  // subtitle.
  if (const MessageDigest* digest = digest_for_seq(store, record.number)) v.keep_alive = trace_keep_alive_note(store, *digest);
  const bool opn = record.message.size() >= 3 && record.message[0] == 'O' && record.message[1] == 'P' &&
                   record.message[2] == 'N';
  v.security_note = trace_security_note(store.security_mode, store.security_policy, opn);
  // The label names the other side: a response links to its "Request", a request to its
  // "Response".
  if (record.partner) v.pair = std::pair<std::string, std::uint64_t>(record.received ? "Request" : "Response", *record.partner);
  return v;
}

std::optional<std::uint64_t> apply_panel_clicks(std::vector<OpcUiAction>& actions, TraceViewState& state,
                                                     const TraceRecord& record, const TraceMessageClicks& outcome) {
  if (outcome.copy_hex) {
    actions.push_back(action::CopyText{"Hex", opc_hex_text(record.message)});
  }
  if (outcome.open_decoder) {
    actions.push_back(action::DecodeHex{opc_hex_text(record.message)});
  }
  if (outcome.picked_field) {
    state.selected_field = outcome.picked_field;
    // The next trace_panel_step hands this to the panel and clears it, so the field list scrolls
    // once to the picked field.
    state.field_scroll = true;
  }
  // The jump is only passed on; the selection changes later, in trace_grid, after the grid is
  // drawn.
  return outcome.jump;
}

}  // namespace opc::ui
