#pragma once
// The records the message tap makes of each chunk, and the sink that hands them to the
// connection's session task without ever making the transport wait.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "opc/engine/shared.hpp"
#include "opc/nodeid/node_id.hpp"
#include "stack/session_setup.hpp"

namespace opc {

enum class PublishTiming : std::uint8_t { NotTracked, RequestSent, Answered, OtherAnswer };

// What an OpenSecureChannel chunk holds, by its body's type id: a request, a response, a
// ServiceFault, or anything else (a body of another type or one that cannot be read).
enum class ChannelMessage : std::uint8_t { Request, Response, Fault, Other };

// What a received OpenSecureChannel chunk tells about the server; also kept, with `received`
// false, for the chunks of the client's own OpenSecureChannel requests. Every OpenSecureChannel
// chunk has these facts, whatever it holds.
struct ChannelFacts {
  bool received = true;
  Bytes certificate;  // the leaf of the sender certificate, empty when none
  std::optional<std::int64_t> clock_offset_ms;
  ChannelMessage message = ChannelMessage::Other;
  std::uint32_t type_id = 0;  // the body's OPC UA encoding id (a namespace-0 NodeId), 0 when it cannot be read
};

// What a received CreateSessionResponse tells about the server.
struct SessionFacts {
  Bytes server_certificate;  // the leaf, empty when none
  std::vector<EndpointCertificate> endpoints;
};

// One chunk as the tap copied it, with the facts read from it.
struct CapturedChunk {
  std::vector<std::uint8_t> bytes;  // the copy, secrets masked
  bool received = false;
  bool redacted = false;
  std::uint32_t secure_channel_id = 0;
  std::optional<std::uint32_t> token_id;
  std::uint32_t sequence_number = 0;
  std::uint32_t request_id = 0;
  Stamp captured_at;

  std::optional<ChannelFacts> channel;
  std::optional<ChannelToken> channel_token;
  std::optional<SessionFacts> session_facts;
  std::optional<double> revised_session_timeout_ms;
  std::optional<NodeId> session_id;
  std::optional<std::string> session_name;
  // Set when a CreateSessionResponse could not be read, so its certificates cannot be checked.
  std::optional<std::string> unreadable_session_response;

  PublishTiming publish_timing = PublishTiming::NotTracked;
  std::uint32_t publish_pending = 0;
  std::chrono::nanoseconds round_trip{0};

  bool carries_facts() const {
    return channel || channel_token || session_facts || revised_session_timeout_ms || session_id || session_name ||
           unreadable_session_response;
  }
};

// Bounded in records and in bytes; a record that does not fit is kept on a short side list when
// it carries facts, else counted as dropped. Safe to call from several threads.
class TapSink {
 public:
  static constexpr std::size_t default_capacity = 16384;
  static constexpr std::uint64_t default_byte_budget = 16777216;
  static constexpr std::size_t side_limit = 256;

  explicit TapSink(std::size_t capacity = default_capacity, std::uint64_t byte_budget = default_byte_budget)
      : capacity_(capacity), budget_(byte_budget) {}

  // Never waits. After close() a record within the budget is dropped without being counted.
  void push(CapturedChunk chunk);
  // Up to `max` records of the channel, then the whole side list, appended to `out`; the
  // in-flight bytes go down by the channel records' sizes.
  void drain(std::vector<CapturedChunk>& out, std::size_t max);
  std::uint64_t take_dropped() { return dropped_.exchange(0); }
  void close();
  // Called after a record entered the channel or the side list (never under a lock).
  void set_wake(std::function<void()> wake);

  std::uint64_t in_flight_bytes() const { return in_flight_.load(); }
  // Whether a drain would take anything (records, side list or drops).
  bool pending();
  std::size_t side_size();

 private:
  void fallback(CapturedChunk&& chunk);
  void wake();

  const std::size_t capacity_;
  const std::uint64_t budget_;
  std::atomic<std::uint64_t> in_flight_{0};
  std::atomic<std::uint64_t> dropped_{0};
  std::mutex mutex_;
  std::deque<CapturedChunk> queue_;
  bool closed_ = false;
  std::function<void()> wake_;
  std::mutex side_mutex_;
  std::vector<CapturedChunk> side_;
};

}  // namespace opc
