#pragma once
// One connection of the live model from the front end's session record, the engine's record,
// the facts of its profile (or the bench) and the saved profile; the expensive parts are taken
// from the caches while the engine's stamps for them are unchanged.
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "opc/engine/shared.hpp"
#include "model/caches.hpp"
#include "model/connection_codes.hpp"
#include "store/profile.hpp"

namespace opc::ui {

struct ConnectionFacts {
  LoginKind login_kind = LoginKind::Anonymous;
  std::string login_text;
  std::string id;
  std::string name;
  std::string initials;
  std::uint64_t site = 0;
  std::uint32_t color = 0;
  bool confirm_writes = true;
  bool read_back = true;
  bool bench = false;
  bool saved = false;
  WriteGuard guard = WriteGuard::None;
};

// The event fields the program selects, by the clause kinds the engine stores: the field's
// browse path and the event type that defines it.
struct EventFieldName {
  std::string_view field;
  std::string_view defined_by;
};
std::span<const EventFieldName> event_field_names();

// The facts of a saved profile; its site index is the caller's.
ConnectionFacts profile_facts(const Profile& profile, std::uint64_t site);

// One event of the engine's log as a row: the time, and the state words joined by " · ".
EventRow event_row(const opc::EventRow& event);

struct LiveClock {
  std::int64_t wall_ms = 0;
  std::chrono::steady_clock::time_point steady{};
};

// `record` is given only together with `session`.
LiveConnection live_connection_model(LiveCaches& caches, const LiveSession* session, const ConnectionRecord* record,
                                     const ConnectionFacts& facts, const Profile* profile, const LiveClock& clock);

}  // namespace opc::ui
