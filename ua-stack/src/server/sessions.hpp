#pragma once
// The server's sessions: their tokens, nonces, timeouts, the user each was activated for, and
// the continuation points each keeps for Browse and HistoryRead.
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include "channel/secure_channel.hpp"
#include "ua/server/node_manager.hpp"
#include "ua/server/settings.hpp"

namespace ua::server {

struct Session {
  NodeId id;
  NodeId authentication_token;
  ByteString server_nonce;
  ByteString client_certificate;
  std::string endpoint_key;
  double timeout_ms = 0;
  std::chrono::steady_clock::time_point last_use;
  bool activated = false;
  std::weak_ptr<SecureChannel> channel;
  RequestContext context;

  struct BrowsePoint {
    std::vector<ReferenceDescription> remaining;
    std::uint32_t max_references = 0;
    std::uint32_t result_mask = 0x3F;
  };
  std::map<std::vector<std::uint8_t>, BrowsePoint> browse_points;
  std::map<std::vector<std::uint8_t>, std::shared_ptr<HistoryCursor>> history_points;
};

// A fresh continuation point: 16 random bytes.
std::vector<std::uint8_t> new_continuation_point();

class SessionTable {
 public:
  explicit SessionTable(const ServerSettings& settings) : settings_(settings) {}
  // A new session, or Bad_TooManySessions. A full table makes room first: of the sessions whose
  // channel is gone, the one unused the longest is closed and its id put in `closed`; a session
  // on a live channel is never closed for a newcomer.
  std::expected<std::shared_ptr<Session>, Error> create(double requested_timeout_ms,
                                                        std::optional<NodeId>* closed = nullptr);
  std::shared_ptr<Session> find(const NodeId& authentication_token);
  void remove(const NodeId& authentication_token);
  // Closes the sessions whose timeout passed since their last request; how many. Their ids go to
  // `closed` when given.
  std::size_t expire(std::chrono::steady_clock::time_point now, std::vector<NodeId>* closed = nullptr);
  std::size_t size() const;
  std::uint32_t cumulated() const { return cumulated_; }
  void clear();

 private:
  const ServerSettings& settings_;
  mutable std::mutex mutex_;
  std::unordered_map<NodeId, std::shared_ptr<Session>, NodeIdHash> sessions_;
  std::uint32_t next_id_ = 1;
  std::uint32_t cumulated_ = 0;
};

}  // namespace ua::server
