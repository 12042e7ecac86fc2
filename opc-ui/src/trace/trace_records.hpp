#pragma once
// A connection's wire trace as messages: captured chunks joined per message, each named by its
// service, each response paired with its request, kept in a store bounded by count and bytes.
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "opc/engine/shared.hpp"
#include "trace/message_digest.hpp"
#include "trace/view_state.hpp"

namespace opc::ui {

struct TraceRecord {
  std::optional<std::uint64_t> wire_size;    // absent when any chunk lacked it
  std::optional<std::uint64_t> partner;      // the record number of the request or response
  std::optional<double> answered_in_ms;      // on a response that found its request
  std::vector<std::uint8_t> message;         // the joined chunks, or the last chunk alone
  std::optional<std::uint32_t> token_id;
  std::chrono::steady_clock::time_point instant{};  // of the last chunk
  std::uint64_t number = 0;
  std::int64_t time = 0;  // the first chunk's wall clock, 100-ns ticks since 1601
  std::uint32_t chunks = 0;
  std::optional<std::string> service;
  std::uint32_t request_id = 0;
  std::uint32_t sequence_number = 0;
  std::uint32_t secure_channel_id = 0;
  bool received = false;
  bool aborted = false;
  bool redacted = false;
};

struct PartialMessage {
  std::vector<std::vector<std::uint8_t>> chunks;
  std::int64_t time = 0;
  std::uint32_t secure_channel_id = 0;
  std::optional<std::uint32_t> token_id;
  std::optional<std::uint64_t> wire_size;
  bool redacted = false;
};

inline constexpr std::size_t trace_max_records = 5000;
inline constexpr std::uint64_t trace_max_bytes = 64ull * 1024 * 1024;
inline constexpr std::size_t trace_max_partial = 256;

struct TraceStore {
  std::deque<TraceRecord> records;  // oldest first
  std::size_t max_records = trace_max_records;
  std::uint64_t max_bytes = trace_max_bytes;
  std::uint64_t bytes = 0;
  std::uint64_t next_number = 0;
  std::uint64_t added = 0;
  std::map<std::pair<bool, std::uint32_t>, PartialMessage> pending;  // (sent, request id)
  std::unordered_map<std::uint32_t, std::uint64_t> open_requests;   // request id -> record number
  std::unordered_map<std::uint64_t, MessageDigest> digests;        // by record number, made on first use
  std::uint64_t generation = 0;  // moves with every append, drop, reset and subscription change
  TraceViews views;
  std::uint8_t security_mode = 0;
  std::uint8_t security_policy = 0;
};

TraceStore new_trace_store();

// Takes one chunk in capture order; adds a record when it completes a message.
void build_trace_records(TraceStore& store, const TraceEntry& chunk);

// The service of a message's first chunk by its type id; none for other message types.
std::optional<std::string> trace_service(const std::vector<std::uint8_t>& first_chunk);

}  // namespace opc::ui
