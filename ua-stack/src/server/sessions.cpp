/*
 * Keeps the table of sessions, keyed by authentication token, and makes the random tokens for
 * sessions and continuation points. One mutex guards the table but not the sessions in it: find()
 * hands out a shared pointer, so a session removed or expired meanwhile lives on until its last
 * holder lets go.
 */
#include "server/sessions.hpp"

#include <algorithm>

#include "session/nonce.hpp"
#include "ua/server/status_codes.hpp"

namespace ua::server {

std::vector<std::uint8_t> new_continuation_point() { return random_nonce(16).bytes(); }

std::expected<std::shared_ptr<Session>, Error> SessionTable::create(double requested_timeout_ms,
                                                                   std::optional<NodeId>* closed) {
  std::lock_guard lock(mutex_);
  if (sessions_.size() >= settings_.max_sessions) {
    auto orphan = sessions_.end();
    for (auto it = sessions_.begin(); it != sessions_.end(); ++it) {
      const auto channel = it->second->channel.lock();
      // A session whose channel is destroyed or closed can be given up.
      if (channel && channel->is_open()) continue;
      if (orphan == sessions_.end() || it->second->last_use < orphan->second->last_use) orphan = it;
    }
    if (orphan == sessions_.end())
      return std::unexpected(Error{status::BadTooManySessions, "the server holds " + std::to_string(sessions_.size()) +
                                                                   " sessions, its most"});
    if (closed) *closed = orphan->second->id;
    sessions_.erase(orphan);
  }
  auto s = std::make_shared<Session>();
  // The id is a plain counter, while the token that find() looks up is random.
  s->id = NodeId(1, next_id_++);
  s->authentication_token = NodeId(1, random_nonce(32));
  // With limits of 10000 and 60000, a request for 5000 gives 10000, and 0 or less gives 60000.
  s->timeout_ms = std::clamp(requested_timeout_ms > 0 ? requested_timeout_ms : settings_.max_session_timeout_ms,
                             settings_.min_session_timeout_ms, settings_.max_session_timeout_ms);
  s->last_use = std::chrono::steady_clock::now();
  s->context.session_id = s->id;
  sessions_[s->authentication_token] = s;
  ++cumulated_;
  return s;
}

std::shared_ptr<Session> SessionTable::find(const NodeId& token) {
  std::lock_guard lock(mutex_);
  auto it = sessions_.find(token);
  return it == sessions_.end() ? nullptr : it->second;
}

void SessionTable::remove(const NodeId& token) {
  std::lock_guard lock(mutex_);
  sessions_.erase(token);
}

std::size_t SessionTable::expire(std::chrono::steady_clock::time_point now, std::vector<NodeId>* closed) {
  std::lock_guard lock(mutex_);
  return std::erase_if(sessions_, [&](const auto& entry) {
    const auto& s = *entry.second;
    // A session idle for exactly its timeout is still kept.
    const bool gone = now - s.last_use > std::chrono::duration<double, std::milli>(s.timeout_ms);
    if (gone && closed) closed->push_back(s.id);
    return gone;
  });
}

std::size_t SessionTable::size() const {
  std::lock_guard lock(mutex_);
  return sessions_.size();
}

void SessionTable::clear() {
  std::lock_guard lock(mutex_);
  sessions_.clear();
}

}  // namespace ua::server
