/*
 * Builds one connection of the live model from layered sources: the engine's record first, the
 * saved profile where there is no record, and the session's own write settings over those in the
 * facts. Session info and the alarm snapshot are kept per engine connection number and replaced
 * when their stamps move. The node index is only picked up from the caches here, so it has to be
 * built before the call. Within the build, the alarm snapshot has to be in place before the Alarms
 * subscription and the unacknowledged count, which both read it.
 */
#include "model/live_connection.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "korv/records.hpp"
#include "opc/codec/status_codes.hpp"
#include "model/connection_texts.hpp"
#include "model/node_index.hpp"
#include "model/subscription_rows.hpp"
#include "model/texts.hpp"

namespace opc::ui {
namespace {

// Keeps a value the server did not give apart from false; the count of unacknowledged alarms
// depends on that difference.
TriState tri(const std::optional<bool>& value) {
  return value ? (*value ? TriState::True : TriState::False) : TriState::Unknown;
}

// Time when present and positive, else the receive time when after 1970, else 0.
std::int64_t event_time_ms(const std::optional<std::int64_t>& time, std::uint64_t received_at) {
  if (time && *time > 0) return ticks_to_unix_ms(*time);
  // A receive time that was never set, 0, falls below this bound and gives 0 instead of a date in
  // 1601. The bound is in the same ticks since 1601 as the time itself.
  if (received_at >= static_cast<std::uint64_t>(ticks_1601_to_1970)) {
    return ticks_to_unix_ms(static_cast<std::int64_t>(received_at));
  }
  return 0;
}

ConditionRow condition_row(const opc::ConditionRow& c) {
  ConditionRow row;
  row.high_limit = c.high_limit;
  row.source_name = c.source_name;
  row.source_node = c.source_node ? node_id_text(*c.source_node) : std::string();
  row.condition_name = c.condition_name;
  row.type_name = event_type_name(c.event_type);
  row.message = c.message;
  row.event_id = c.event_id;
  row.comment = c.comment;
  row.client_user_id = c.client_user_id;
  if (c.input_node) row.input_node = node_id_text(*c.input_node);
  row.condition_id = c.condition_id;
  row.time = event_time_ms(c.time, c.received_at);
  row.severity = c.severity;
  row.active = tri(c.active);
  row.acknowledged = tri(c.acked);
  row.confirmed = tri(c.confirmed);
  return row;
}

// Conditions are converted anew for each snapshot, while event rows are shared with the previous
// one. `previous_total` has to be the events total at which `previous` was built, since the
// difference tells how many log entries are new.
std::shared_ptr<const AlarmSnapshot> alarm_snapshot(const ConnectionRecord& record, const AlarmSnapshot* previous,
                                                    std::uint64_t previous_total) {
  auto snap = std::make_shared<AlarmSnapshot>();
  snap->conditions.reserve(record.conditions.size());
  for (const auto& c : record.conditions) snap->conditions.push_back(condition_row(c));

  // Events, newest first: only those that arrived since the previous snapshot are converted.
  const std::size_t log = record.event_log.size();
  std::size_t fresh = log;
  // A total lower than before cannot be compared with the old one, so the whole log is converted
  // again.
  if (previous != nullptr && record.events_total >= previous_total) {
    // With 500 log entries and a total going from 1200 to 1203, 3 rows are fresh and 497 are
    // carried over. The minimum covers the case where more events arrived than the log holds.
    fresh = std::min<std::uint64_t>(log, record.events_total - previous_total);
  }
  snap->events.reserve(log);
  for (std::size_t i = 0; i < fresh; ++i) {
    // The log has its newest entry last, so the index walks back from the end.
    snap->events.push_back(std::make_shared<const EventRow>(event_row(record.event_log[log - 1 - i])));
  }
  if (previous != nullptr && fresh < log) {
    // The previous rows are newest first as well. Taking them from the front and stopping at the
    // log's size leaves out the oldest, whose entries have dropped out of the log.
    for (std::size_t i = 0; i < previous->events.size() && snap->events.size() < log; ++i) {
      snap->events.push_back(previous->events[i]);
    }
  }

  snap->event_total = record.events_total;
  snap->event_bound = record.event_log_limit;
  // Only the first event subscription is described; without one the notifier stays unset, and the
  // caller then adds no Alarms subscription.
  if (!record.event_subscriptions.empty()) {
    const EventSubscriptionEntry& sub = record.event_subscriptions.front();
    // Node 2253 in namespace 0 is the standard Server object, shown by name instead of by its id.
    const bool server = sub.notifier == NodeId::numeric(0, 2253);
    snap->notifier = node_id_text(sub.notifier);
    snap->notifier_name = server ? std::string("Server") : snap->notifier;
    for (std::size_t i = 0; i < sub.fields.size(); ++i) {
      const auto kind = static_cast<std::size_t>(sub.fields[i]);
      SelectClauseRow clause;
      // A kind beyond the table leaves both names empty, but the row is still added, so there is
      // one row per selected field.
      if (kind < event_field_names().size()) {
        clause.field = std::string(event_field_names()[kind].field);
        clause.defined_by = std::string(event_field_names()[kind].defined_by);
      }
      // The server's results match the fields by position and may be fewer; only a Bad one, with
      // the top bit set, is shown as a failure.
      if (i < sub.select_results.size() && (sub.select_results[i] & 0x80000000u) != 0) {
        clause.failure = status_code_text(sub.select_results[i]);
      }
      snap->select_clauses.push_back(std::move(clause));
    }
    for (const NodeId& type : sub.of_types) snap->event_types.push_back(event_type_name(type));
    switch (sub.status.kind) {
      case EventSubscriptionStatus::Active: snap->subscription_state.kind = EventSubscriptionState::Active; break;
      case EventSubscriptionStatus::Failed:
        snap->subscription_state.kind = EventSubscriptionState::Refused;
        snap->subscription_state.status_name = status_code_text(sub.status.status);
        break;
      default: break;
    }
    // The number is carried over as it is, so the two enums have to keep the same values for the
    // same states.
    snap->refresh_state.kind = static_cast<AlarmRefreshState::Kind>(sub.refresh.kind);
    // The count beside "ConditionRefresh done" is the table's: a condition acknowledged, confirmed
    // or raised since the refresh moves both, so the header never names another number.
    if (sub.refresh.kind == RefreshState::Done) snap->refresh_state.count = snap->conditions.size();
    if (sub.refresh.kind == RefreshState::Failed) snap->refresh_state.status_name = status_code_text(sub.refresh.status);
    snap->requested_ms = whole_ms(sub.publishing_ms);
    // Until the engine has a created interval, the requested one stands in for it.
    snap->revised_ms = sub.created_publishing_ms ? whole_ms(*sub.created_publishing_ms) : snap->requested_ms;
    snap->subscription_id = sub.sub.value;
  }
  return snap;
}

// Joins the time of the last state change and the state number in one value: a count of 1000 in
// state 3 gives 8003. The factor leaves room for states 0 to 7, so two states entered at the same
// tick still differ.
std::uint64_t session_stamp(const ConnectionRecord& record) {
  return static_cast<std::uint64_t>(record.state_since.at.time_since_epoch().count()) * 8 + record.state;
}

}  // namespace

// The position in the table is the key: alarm_snapshot turns a clause kind straight into an index,
// so moving or inserting an entry shifts the names of those after it. The array is static, which
// keeps the returned span valid after the call.
std::span<const EventFieldName> event_field_names() {
  static constexpr std::array<EventFieldName, 19> names{{
      {"EventId", "BaseEventType"},
      {"EventType", "BaseEventType"},
      {"SourceNode", "BaseEventType"},
      {"SourceName", "BaseEventType"},
      {"Time", "BaseEventType"},
      {"ReceiveTime", "BaseEventType"},
      {"Message", "BaseEventType"},
      {"Severity", "BaseEventType"},
      {"ConditionId", "ConditionType"},
      {"ConditionName", "ConditionType"},
      {"Retain", "ConditionType"},
      {"EnabledState/Id", "ConditionType"},
      {"ActiveState/Id", "AlarmConditionType"},
      {"AckedState/Id", "AcknowledgeableConditionType"},
      {"ConfirmedState/Id", "AcknowledgeableConditionType"},
      {"Comment", "ConditionType"},
      {"ClientUserId", "ConditionType"},
      {"InputNode", "AlarmConditionType"},
      {"HighLimit", "LimitAlarmType"},
  }};
  return names;
}

// A login that is neither a user name nor a certificate keeps the defaults of ConnectionFacts,
// Anonymous with an empty text.
ConnectionFacts profile_facts(const Profile& profile, std::uint64_t site) {
  ConnectionFacts facts;
  if (const auto* user = std::get_if<UserNameLogin>(&profile.login)) {
    facts.login_kind = LoginKind::UserName;
    facts.login_text = user->user;
  } else if (const auto* cert = std::get_if<CertificateLogin>(&profile.login)) {
    facts.login_kind = LoginKind::Certificate;
    const std::filesystem::path path(cert->cert_path);
    // Only the certificate's file name is shown; a path without one is shown in full.
    facts.login_text = path.has_filename() ? path.filename().string() : cert->cert_path;
  }
  facts.id = profile.id;
  facts.name = profile.name;
  facts.initials = korv::name_initials(profile.name);
  facts.site = site;
  facts.color = palette_color(profile.color);
  facts.confirm_writes = profile.safety.confirm_writes;
  facts.read_back = profile.safety.read_back;
  facts.saved = true;
  // Read-only wins when a profile is marked both read-only and live plant.
  facts.guard = profile.safety.read_only    ? WriteGuard::ReadOnly
                : profile.safety.live_plant ? WriteGuard::LivePlant
                                            : WriteGuard::None;
  return facts;
}

EventRow event_row(const opc::EventRow& event) {
  EventRow row;
  row.source = event.source_name;
  row.type = event_type_name(event.event_type);
  row.message = event.message;
  row.time = event_time_ms(event.time, event.received_at);
  row.severity = event.severity;
  row.kind = event.kind;
  // Plain events get no state text. For the other kinds each known state adds a word: active and
  // acknowledged by operator1 gives "Active · Acked by operator1".
  if (event.kind != EventKind::Event) {
    std::string state;
    auto add = [&](std::string_view word) {
      if (!state.empty()) state += " \u00b7 ";
      state += word;
    };
    if (event.active) add(*event.active ? "Active" : "Inactive");
    // An absent acknowledgement adds no word, whereas a false one adds "Unacked".
    if (event.acked) {
      if (!*event.acked) add("Unacked");
      else if (!event.client_user_id.empty()) add("Acked by " + event.client_user_id);
      else add("Acked");
    }
    // Absent and false are treated alike here, as there is no word for an unconfirmed condition.
    if (event.confirmed.value_or(false)) add("Confirmed");
    row.state = std::move(state);
  }
  return row;
}

LiveConnection live_connection_model(LiveCaches& caches, const LiveSession* session, const ConnectionRecord* record,
                                     const ConnectionFacts& facts, const Profile* profile, const LiveClock& clock) {
  // From here on a record implies a session, so later steps may test the record alone.
  if (session == nullptr) record = nullptr;
  LiveConnection c;
  ConnectionStateText state = connection_state(record);
  c.state = state.code;
  c.state_label = std::move(state.label);
  c.failure = std::move(state.failure);
  c.failure_category = state.category;
  c.last_failure = std::move(state.last_failure);
  c.next_attempt_ms = state.next_attempt_ms;
  c.connected = state.code == StateCode::Connected;
  c.reconnecting = record != nullptr && record->state == state_reconnecting;

  c.endpoint_url = record != nullptr ? record->endpoint_url : profile != nullptr ? profile->url : std::string();
  HostPort split = endpoint_host_port(c.endpoint_url);
  c.host = std::move(split.host);
  c.port = split.port;

  if (record != nullptr) {
    const std::uint64_t stamp = session_stamp(*record);
    // The entry is found by the engine's connection number. While the stamp and the namespaces
    // stay the same, the same shared objects are handed out again.
    auto [entry, inserted] = caches.sessions.try_emplace(record->conn.value);
    // The NamespaceArray is read after the session connects, without a state change.
    if (inserted || entry->second.stamp != stamp || !entry->second.session || !entry->second.namespaces ||
        *entry->second.namespaces != record->namespaces) {
      // A fresh object replaces the cached one instead of changing it, since a model built earlier
      // may still share the old one.
      auto info = std::make_shared<SessionInfo>();
      info->session_timeout_ms = record->revised_session_timeout;
      info->adjustments = record->adjustments;
      info->session_name = record->session_name;
      if (record->channel_token) {
        info->secure_channel_id = record->channel_token->channel_id;
        info->token_id = record->channel_token->token_id;
        info->token_lifetime_ms = record->channel_token->revised_lifetime_ms;
      }
      info->session_id = record->session_id;
      entry->second = {stamp, std::make_shared<const std::vector<std::string>>(record->namespaces), std::move(info)};
    }
    c.namespaces = entry->second.namespaces;
    c.session = entry->second.session;
  } else {
    // Empty objects stand in for null pointers, so a reader can follow both without a check.
    c.namespaces = std::make_shared<const std::vector<std::string>>();
    c.session = std::make_shared<const SessionInfo>();
  }

  if (session != nullptr && record != nullptr) {
    c.subscriptions = subscription_models(caches, *session, *record, clock.wall_ms, clock.steady);
  }

  if (record != nullptr) {
    auto [entry, inserted] = caches.alarms.try_emplace(record->conn.value);
    if (inserted || !entry->second.snapshot || entry->second.stamp != record->events_stamp) {
      // A newly inserted entry has no snapshot to build on, so the whole log is converted.
      const AlarmSnapshot* previous = inserted ? nullptr : entry->second.snapshot.get();
      // `previous` points at the snapshot the entry owns, so the new one has to be finished before
      // the entry is overwritten in the next statement.
      auto snapshot = alarm_snapshot(*record, previous, entry->second.events_total);
      entry->second = {record->events_stamp, record->events_total, std::move(snapshot)};
    }
    c.alarms = entry->second.snapshot;
    const auto kind = c.alarms->subscription_state.kind;
    // The event subscription is listed beside the data subscriptions, but only with a known
    // notifier and while it is neither refused nor not up.
    if (c.alarms->notifier_name && kind != EventSubscriptionState::Refused && kind != EventSubscriptionState::NotUp) {
      SubscriptionModel alarms;
      alarms.name = "Alarms";
      alarms.id = c.alarms->subscription_id;
      alarms.publishing_ms = c.alarms->requested_ms;
      alarms.revised_publishing_ms = c.alarms->revised_ms;
      alarms.events = true;
      c.subscriptions.push_back(std::move(alarms));
    }
  } else {
    c.alarms = std::make_shared<const AlarmSnapshot>();
  }

  if (record != nullptr) {
    c.policy = std::string(policy_short_name(record->policy));
    c.security_mode = static_cast<std::uint8_t>(record->mode);
  } else if (profile != nullptr) {
    // A profile saved without a policy is shown as "None".
    c.policy = profile->policy.empty() ? std::string("None") : profile->policy;
    c.security_mode = static_cast<std::uint8_t>(profile->mode);
  }

  c.confirm_writes = facts.confirm_writes;
  c.read_back = facts.read_back;
  c.write_guard = facts.guard;
  if (session != nullptr) {
    // The test is whether an override is set, not its value, so a session can also turn a setting
    // off.
    if (session->confirm_writes) c.confirm_writes = *session->confirm_writes;
    if (session->read_back) c.read_back = *session->read_back;
    if (session->guard) c.write_guard = *session->guard;
  }
  c.bench = facts.bench;
  c.saved = facts.saved;
  c.id = facts.id;
  c.name = facts.name;
  c.initials = facts.initials;
  c.site = facts.site;
  c.color = facts.color;
  c.login_kind = facts.login_kind;
  c.login_text = facts.login_text;

  if (record != nullptr && record->state == state_connected) {
    // A clock reading from before the state change gives a negative span; it becomes 0, as the
    // cast to unsigned would make it huge.
    const auto elapsed = clock.steady - record->state_since.at;
    c.connected_for = elapsed.count() <= 0
                          ? 0
                          : static_cast<std::uint64_t>(
                                std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
  }
  if (record != nullptr && record->last_read_ms) {
    const double ms = *record->last_read_ms;
    // NaN, infinite, zero and negative times all come out as 0.
    c.round_trip_ms = std::isfinite(ms) && ms > 0 ? whole_ms(ms) : 0;
  }
  std::uint64_t unacked = 0;
  // Only a definite False counts; a condition whose acknowledgement is unknown is left out.
  for (const auto& row : c.alarms->conditions) unacked += row.acknowledged == TriState::False ? 1 : 0;
  c.unacked = static_cast<std::uint32_t>(std::min<std::uint64_t>(unacked, 4294967295u));

  if (record != nullptr) {
    // An entry may exist without nodes yet; the empty index below is used then, as it is when
    // there is no record.
    if (auto found = caches.indexes.find(record->conn.value); found != caches.indexes.end() && found->second.nodes) {
      c.node_index = found->second.nodes;
    }
  }
  if (!c.node_index) c.node_index = empty_node_index();
  c.node_details = session != nullptr && session->node_details ? session->node_details : std::make_shared<NodeDetails>();
  if (session != nullptr && session->search) {
    c.search_visited = session->search->visited;
    c.search_deepest = session->search->deepest;
    c.search_state = session->search->state;
  }
  // The session's generation is passed on as the revision, with 0 standing for no session.
  c.model_revision = session != nullptr ? session->generation : 0;
  return c;
}

}  // namespace opc::ui
