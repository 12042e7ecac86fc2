#pragma once
// The message tap of a session: each chunk the stack sends or receives copied, its handshake
// facts read, Publish round trips timed, and every secret masked in the copy (passwords and
// issued tokens sent in clear, the nonces, the authentication token) before it reaches the sink.
#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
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

class MessageTap {
 public:
  explicit MessageTap(std::shared_ptr<TapSink> sink) : sink_(std::move(sink)) {}
  void on_chunk(const ua::TapChunk& chunk);
  // The callback the stack calls; it keeps the tap alive.
  static ua::TapCallback callback(std::shared_ptr<MessageTap> tap);

 private:
  CapturedChunk capture(const ua::TapChunk& chunk);
  void deliver(std::vector<CapturedChunk> chunks);

  std::shared_ptr<TapSink> sink_;
  std::mutex mutex_;
  std::vector<CapturedChunk> held_activate_;  // a sent ActivateSessionRequest
  std::vector<CapturedChunk> held_create_;    // a received CreateSessionResponse
  std::unordered_set<std::uint32_t> open_requests_;  // sent requests whose final chunk is still to come
  std::unordered_map<std::uint32_t, std::chrono::steady_clock::time_point> outstanding_publish_;
};

}  // namespace opc
