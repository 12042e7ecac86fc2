#pragma once
// The message tap of a session: each chunk the stack sends or receives copied, its handshake
// facts read, Publish round trips timed, and every secret masked in the copy (passwords and
// issued tokens sent in clear, the nonces, the authentication token) before it reaches the sink.
#include <chrono>
#include <cstdint>
#include <deque>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "stack/tap_sink.hpp"
#include "ua/tap.hpp"

namespace opc {

// Byte ranges [first, second) of a message.
using ByteRanges = std::vector<std::pair<std::size_t, std::size_t>>;

// The ranges of a whole ActivateSessionRequest message that hold a secret sent in clear (empty
// when the token has none or encrypts it), or why the message cannot be read that far.
std::expected<ByteRanges, std::string> activate_session_identity(std::span<const std::uint8_t> message);

// Masks the secret of one sent ActivateSessionRequest in the copies of its chunks; from byte 28
// on when the joined message cannot be read.
void redact_identity(std::vector<CapturedChunk>& chunks);

// The latest Publish responses the tap saw with a Good header (their round trip, subscription id
// and sequence number), for the subscription notification callback to link to its messages.
class PublishTracker {
 public:
  static constexpr std::size_t limit = 256;
  struct Response {
    std::chrono::nanoseconds round_trip{0};
    std::uint32_t subscription_id = 0, sequence_number = 0;
  };
  // The oldest goes beyond 256 entries.
  void add(Response response);
  // Takes out the first entry of the subscription (any subscription when 0) and sequence number.
  std::optional<std::chrono::nanoseconds> take(std::uint32_t subscription_id, std::uint32_t sequence_number);

 private:
  std::mutex mutex_;
  std::deque<Response> responses_;
};

class MessageTap {
 public:
  explicit MessageTap(std::shared_ptr<TapSink> sink) : sink_(std::move(sink)) {}
  const std::shared_ptr<PublishTracker>& publish_tracker() const { return tracker_; }
  void on_chunk(const ua::TapChunk& chunk);
  // The callback the stack calls; it keeps the tap alive.
  static ua::TapCallback callback(std::shared_ptr<MessageTap> tap);

 private:
  CapturedChunk capture(const ua::TapChunk& chunk);
  void deliver(std::vector<CapturedChunk> chunks);

  std::shared_ptr<TapSink> sink_;
  std::shared_ptr<PublishTracker> tracker_ = std::make_shared<PublishTracker>();
  std::mutex mutex_;
  std::vector<CapturedChunk> held_activate_;  // a sent ActivateSessionRequest
  std::vector<CapturedChunk> held_create_;    // a received CreateSessionResponse
  std::unordered_set<std::uint32_t> open_requests_;  // sent requests whose final chunk is still to come
  std::unordered_map<std::uint32_t, std::chrono::steady_clock::time_point> outstanding_publish_;
};

}  // namespace opc
