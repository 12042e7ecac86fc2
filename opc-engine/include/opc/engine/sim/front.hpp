#pragma once
// The simulator's TCP front on the wire: the chunk framing of the server-to-client stream with
// its three modes, where every fifth Publish response with notifications loses them while
// LosePublishResponse is on, and the two chunk operations that fault needs.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "opc/recording/fault_set.hpp"

namespace opc::sim {

enum class ChannelMode : std::uint8_t { undecided = 0, inspect = 1, pass_through = 2 };

// Chunks larger than this, or smaller than a header, are not OPC UA: the relay passes bytes.
inline constexpr std::uint32_t max_framed_chunk = 16'777'216;

// Whether the chunk is a final MSG chunk holding a PublishResponse whose NotificationMessage
// has at least one NotificationData element.
bool publish_response_has_notifications(std::span<const std::uint8_t> chunk);

// The chunk with every NotificationData of its NotificationMessage emptied, re-encoded with
// every header value kept; none when it cannot be re-encoded.
std::optional<std::vector<std::uint8_t>> drop_notification_data(std::span<const std::uint8_t> chunk);

// The framing state of one relayed server-to-client stream.
class ChunkFramer {
 public:
  // Frames what the server sent and appends what goes to the client now to `out`; holds back
  // an incomplete chunk. `faults` gives LosePublishResponse and the shared publish counter.
  void feed(std::span<const std::uint8_t> bytes, FaultSet& faults, std::vector<std::uint8_t>& out);
  // At the end of the stream: what is still held goes out as it came.
  void flush(std::vector<std::uint8_t>& out);
  ChannelMode mode() const { return mode_; }
  std::size_t held() const { return pending_.size(); }

 private:
  ChannelMode mode_ = ChannelMode::undecided;
  std::vector<std::uint8_t> pending_;
};

}  // namespace opc::sim
