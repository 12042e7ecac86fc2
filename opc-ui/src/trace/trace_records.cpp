/*
 * Joins captured chunks into messages and keeps them in a store bounded by count and bytes.
 * build_trace_records holds the chunks of an unfinished message in pending; the chunk that ends it
 * turns them into one record, named by trace_service and, for a response, linked to its request.
 * Chunks are joined in the order they come, so they must be fed in capture order. Records join at
 * the back and leave from the front, so their numbers run without gaps and a number less the
 * oldest one is an index.
 */
#include "trace/trace_records.hpp"

#include <cstring>

#include "opc/codec/reassembly.hpp"
#include "opc/codec/service_names.hpp"
#include "opc/codec/structure_table.hpp"

namespace opc::ui {
namespace {

// Reads four bytes, lowest first, with no bounds check: the caller makes sure that at + 4 is
// within the chunk.
std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
         static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

bool chunk_type_is(const std::vector<std::uint8_t>& chunk, char type) {
  return chunk.size() >= 4 && chunk[3] == static_cast<std::uint8_t>(type);
}

bool message_type_is(const std::vector<std::uint8_t>& chunk, const char* type) {
  return chunk.size() >= 3 && std::memcmp(chunk.data(), type, 3) == 0;
}

// MSG and CLO have 24 bytes of headers. OPN has 12, then three length-prefixed fields, then 8
// bytes of sequence number and request id. The result may lie past the chunk's end, so the caller
// compares it with the size.
std::optional<std::size_t> body_start(const std::vector<std::uint8_t>& chunk) {
  if (message_type_is(chunk, "MSG") || message_type_is(chunk, "CLO")) return 24;
  if (!message_type_is(chunk, "OPN") || chunk.size() < 16) return std::nullopt;
  std::size_t at = 12;
  for (int i = 0; i < 3; ++i) {
    if (at + 4 > chunk.size()) return std::nullopt;
    const auto length = static_cast<std::int32_t>(le32(chunk, at));
    at += 4;
    // A null field has length -1 and an empty one 0; neither has bytes to step over.
    if (length > 0) {
      if (static_cast<std::size_t>(length) > chunk.size() - at) return std::nullopt;
      at += static_cast<std::size_t>(length);
    }
  }
  return at + 8;
}

}  // namespace

TraceStore new_trace_store() { return TraceStore{}; }

std::optional<std::string> trace_service(const std::vector<std::uint8_t>& chunk) {
  if (chunk.size() >= 3)
    if (auto transport = transport_message_name({reinterpret_cast<const char*>(chunk.data()), 3}))
      return std::string(*transport);
  const auto start = body_start(chunk);
  if (!start || *start >= chunk.size()) return std::nullopt;
  const std::size_t at = *start;
  std::optional<std::uint32_t> id;
  // The low six bits give the NodeId's encoding, the upper two are flags. The longer forms count
  // only in namespace 0: bytes 01 00 77 02 give id 0x0277, which is 631.
  switch (chunk[at] & 0x3F) {
    case 0:
      if (at + 2 <= chunk.size()) id = chunk[at + 1];
      break;
    case 1:
      if (at + 4 <= chunk.size() && chunk[at + 1] == 0) {
        id = static_cast<std::uint32_t>(chunk[at + 2]) | static_cast<std::uint32_t>(chunk[at + 3]) << 8;
      }
      break;
    case 2:
      if (at + 7 <= chunk.size() && chunk[at + 1] == 0 && chunk[at + 2] == 0) id = le32(chunk, at + 3);
      break;
    default: break;
  }
  if (!id) return std::nullopt;
  if (const StructureType* type = find_builtin_type(*id)) return std::string(type->name);
  if (auto service = service_name_of(*id)) return std::string(*service);
  return std::nullopt;
}

void build_trace_records(TraceStore& store, const TraceEntry& chunk) {
  const bool received = !chunk.outgoing;
  // A request and its response share the request id, so the direction keeps their chunks apart.
  const std::pair<bool, std::uint32_t> key{!received, chunk.request_id};
  PartialMessage& partial = store.pending[key];
  if (partial.chunks.empty()) {
    partial.time = chunk.captured_at.time;
    partial.secure_channel_id = chunk.secure_channel_id;
    partial.token_id = chunk.token_id;
    partial.wire_size = chunk.wire_size;
  } else if (partial.wire_size && chunk.wire_size) {
    *partial.wire_size += *chunk.wire_size;
  } else {
    // One chunk without a wire size makes the sum unknown, and it stays absent for the chunks that
    // follow.
    partial.wire_size.reset();
  }
  partial.redacted = partial.redacted || chunk.redacted;
  partial.chunks.push_back(chunk.bytes);

  if (chunk_type_is(chunk.bytes, 'C')) {
    if (store.pending.size() > trace_max_partial) {
      // With a limit of 256, the 257th unfinished message drops all the others and keeps only its
      // own chunks.
      std::erase_if(store.pending, [&](const auto& entry) { return entry.first != key; });
    }
    return;
  }

  // The chunks are moved out first because the erase destroys what partial refers to.
  PartialMessage message = std::move(partial);
  store.pending.erase(key);
  TraceRecord record;
  if (auto joined = reassemble_chunks(message.chunks)) {
    record.message = std::move(*joined);
    record.aborted = chunk_type_is(chunk.bytes, 'A');
  } else {
    record.message = chunk.bytes;
  }
  const std::vector<std::uint8_t>& first = message.chunks.front();
  record.sequence_number = first.size() >= 20 ? le32(first, 16) : chunk.sequence_number;
  record.service = trace_service(first);
  record.wire_size = message.wire_size;
  record.token_id = message.token_id;
  record.instant = chunk.captured_at.at;
  record.number = store.next_number;
  record.time = message.time;
  record.chunks = static_cast<std::uint32_t>(message.chunks.size());
  record.request_id = chunk.request_id;
  record.secure_channel_id = message.secure_channel_id;
  record.received = received;
  record.redacted = message.redacted;

  if (received) {
    if (auto open = store.open_requests.find(chunk.request_id); open != store.open_requests.end()) {
      const std::uint64_t request_number = open->second;
      store.open_requests.erase(open);
      const std::uint64_t oldest = store.records.empty() ? store.next_number : store.records.front().number;
      // The request may have been dropped already. With 40 as the oldest number, request 43 is at
      // index 3 and request 39 is gone, so the response stays unpaired.
      if (request_number >= oldest && request_number < store.next_number) {
        TraceRecord& request = store.records[static_cast<std::size_t>(request_number - oldest)];
        request.partner = record.number;
        record.partner = request_number;
        const auto elapsed = record.instant - request.instant;
        record.answered_in_ms =
            elapsed.count() < 0 ? 0.0 : std::chrono::duration<double, std::milli>(elapsed).count();
      }
    }
  } else {
    store.open_requests[chunk.request_id] = record.number;
  }

  // The size is counted before the push, which moves the message out of record.
  store.bytes += record.message.size();
  store.records.push_back(std::move(record));
  ++store.next_number;
  ++store.added;
  ++store.generation;

  // The newest record stays even when it alone exceeds the byte limit.
  while (store.records.size() >= 2 && (store.records.size() > store.max_records || store.bytes > store.max_bytes)) {
    store.bytes -= store.records.front().message.size();
    store.digests.erase(store.records.front().number);
    store.records.pop_front();
  }
  if (store.open_requests.size() > store.max_records) {
    // The oldest number still kept: 6000 less 5000 records gives 1000, and requests below it can
    // no longer be paired.
    const std::uint64_t first_kept = store.next_number - store.records.size();
    std::erase_if(store.open_requests, [&](const auto& entry) { return entry.second < first_kept; });
  }
}

}  // namespace opc::ui
