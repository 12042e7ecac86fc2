// apply_notification_message: the events of one message read by their field map, classified and
// written into the connection's event log, condition table and refresh sets under one lock.
#include <algorithm>

#include "engine/alarms/alarms.hpp"

namespace opc {

namespace {

// Reads each event's field list into an EventValues, classifies it, and lets that class decide
// what changes in the connection record. A refresh start opens an empty set of condition ids for
// the subscription, condition events that follow note their ids there up to max_conditions, and
// the refresh end drops the subscription's rows whose ids were not noted. The order of events
// therefore matters, within a message and across messages. Every event, refresh markers included,
// also gets a row in the event log.
constexpr std::uint32_t refresh_start_type = 2787;
constexpr std::uint32_t refresh_end_type = 2788;

// Gives null both for a missing field and for a value that is not a scalar, so the readers below
// treat the two alike.
const WireValue* scalar(const VariantValue* value) { return value ? value->as_scalar() : nullptr; }

// An absent field, a null string and an unsupported type all come back as empty text; callers
// can't tell them apart.
std::string read_text(const VariantValue* value) {
  const WireValue* w = scalar(value);
  if (w == nullptr) return {};
  if (const auto* s = w->get_if<WireValue::String>()) return s->value_or(std::string());
  if (const auto* q = w->get_if<WireValue::QualifiedName>()) return q->name.value_or(std::string());
  if (const auto* l = w->get_if<WireValue::LocalizedText>()) return l->text.value_or(std::string());
  return {};
}

ByteString read_bytes(const VariantValue* value) {
  const WireValue* w = scalar(value);
  if (w == nullptr) return {};
  // Two layers are checked: get_if returns a pointer, and what it points to is itself optional.
  if (const auto* b = w->get_if<WireValue::ByteString>(); b && *b) return **b;
  return {};
}

std::optional<NodeId> read_node(const VariantValue* value) {
  if (value == nullptr) return std::nullopt;
  auto node = value_as_node_id(*value);
  // A null node id counts as absent. Without this an event with a null ConditionId would be
  // classified as a condition.
  if (node && *node == NodeId{}) return std::nullopt;
  return node;
}

std::optional<std::int64_t> read_time(const VariantValue* value) {
  const WireValue* w = scalar(value);
  if (w == nullptr) return std::nullopt;
  if (const auto* t = w->get_if<WireValue::DateTime>()) return t->ticks;
  return std::nullopt;
}

// Keeps "not sent" apart from false, which the retain test and the condition counts rely on.
std::optional<bool> read_flag(const VariantValue* value) {
  const WireValue* w = scalar(value);
  if (w == nullptr) return std::nullopt;
  if (const auto* b = w->get_if<WireValue::Boolean>()) return *b;
  return std::nullopt;
}

std::uint16_t read_severity(const VariantValue* value) {
  const WireValue* w = scalar(value);
  if (w == nullptr) return 0;
  if (const auto* u = w->get_if<WireValue::UInt16>()) return *u;
  // The range is checked before narrowing: 70000 yields 0, where a bare cast would yield 4464.
  if (const auto* i = w->get_if<WireValue::Int32>(); i && *i >= 0 && *i <= 65535) return static_cast<std::uint16_t>(*i);
  if (const auto* u = w->get_if<WireValue::UInt32>(); u && *u <= 65535) return static_cast<std::uint16_t>(*u);
  return 0;
}

std::optional<double> read_number(const VariantValue* value) {
  const WireValue* w = scalar(value);
  if (w == nullptr) return std::nullopt;
  if (const auto* d = w->get_if<WireValue::Double>()) return *d;
  if (const auto* f = w->get_if<WireValue::Float>()) return static_cast<double>(*f);
  return std::nullopt;
}

struct Counts {
  std::size_t rows = 0, active = 0, unacked = 0;
  friend bool operator==(const Counts&, const Counts&) = default;
};
// A row whose active or acked state is unknown adds to neither counter, only to rows.
Counts count_conditions(const ConnectionRecord& r) {
  Counts c{r.conditions.size(), 0, 0};
  for (const ConditionRow& row : r.conditions) {
    if (row.active == std::optional<bool>(true)) ++c.active;
    if (row.acked == std::optional<bool>(false)) ++c.unacked;
  }
  return c;
}

// Needs e.condition_id to be set, because it is dereferenced unchecked; the caller builds a row
// only for EventKind::Condition.
ConditionRow condition_row(const EventValues& e, SubId sub, std::uint64_t stamp, const Stamp& now,
                           std::uint64_t mono_secs, std::uint32_t mono_nanos) {
  ConditionRow row;
  row.time = e.time;
  row.high_limit = e.high_limit;
  row.source_name = e.source_name;
  row.condition_name = e.condition_name;
  row.message = e.message;
  row.event_id = e.event_id;
  row.comment = e.comment;
  row.client_user_id = e.client_user_id;
  row.condition_id = *e.condition_id;
  row.event_type = e.event_type;
  row.source_node = e.source_node;
  row.input_node = e.input_node;
  // A negative time is raised to 0 first, since casting -1 to unsigned would give a huge value.
  row.received_at = static_cast<std::uint64_t>(std::max<std::int64_t>(0, now.time));
  row.received_mono_secs = mono_secs;
  row.received_mono_nanos = mono_nanos;
  row.stamp = stamp;
  row.sub = sub;
  row.severity = e.severity;
  row.retained = true;
  row.enabled = e.enabled;
  row.active = e.active;
  row.acked = e.acked;
  row.confirmed = e.confirmed;
  return row;
}

// Keeps one row per condition id. The subscription is not part of the key, so an event from
// another subscription replaces the row and takes over its sub.
void apply_condition(ConnectionRecord& r, const EventValues& e, ConditionRow row) {
  const NodeId& id = *e.condition_id;
  // Only an explicit false removes the row; an event without a Retain value is stored like a
  // retained one.
  if (e.retain == std::optional<bool>(false)) {
    std::erase_if(r.conditions, [&](const ConditionRow& c) { return c.condition_id == id; });
    return;
  }
  auto it = std::find_if(r.conditions.begin(), r.conditions.end(), [&](const ConditionRow& c) { return c.condition_id == id; });
  if (it != r.conditions.end()) {
    *it = std::move(row);
    return;
  }
  // Runs only for a new id, so an update never evicts another row. A max_conditions of 0 turns
  // eviction off, and the test for it also guarantees that min_element has a row to find.
  if (r.max_conditions > 0 && r.conditions.size() >= r.max_conditions) {
    auto oldest = std::min_element(r.conditions.begin(), r.conditions.end(), [](const ConditionRow& a, const ConditionRow& b) {
      // Age is the last receipt, not the position in the table, because updates overwrite rows in
      // place. Rows from one message tie, and the first in the table goes.
      return std::pair(a.received_mono_secs, a.received_mono_nanos) < std::pair(b.received_mono_secs, b.received_mono_nanos);
    });
    r.conditions.erase(oldest);
  }
  r.conditions.push_back(std::move(row));
}

}  // namespace

std::optional<NodeId> value_as_node_id(const VariantValue& value) {
  const WireValue* w = value.as_scalar();
  if (w == nullptr) return std::nullopt;
  if (const auto* n = w->get_if<WireValue::NodeId>()) return *n;
  return std::nullopt;
}

// The first position in the map that holds a field wins. With a map of EventId, Time, Severity and
// only two values, Severity points past the end, reads as null and becomes 0.
EventValues read_event(const std::vector<VariantValue>& fields, const std::vector<EventField>& map) {
  auto field = [&](EventField f) -> const VariantValue* {
    for (std::size_t p = 0; p < map.size(); ++p)
      if (map[p] == f) return p < fields.size() ? &fields[p] : nullptr;
    return nullptr;
  };
  EventValues e;
  e.event_id = read_bytes(field(EventField::EventId));
  e.event_type = read_node(field(EventField::EventType)).value_or(NodeId{});
  e.source_node = read_node(field(EventField::SourceNode));
  e.source_name = read_text(field(EventField::SourceName));
  e.time = read_time(field(EventField::Time));
  e.message = read_text(field(EventField::Message));
  e.severity = read_severity(field(EventField::Severity));
  e.condition_id = read_node(field(EventField::ConditionId));
  e.condition_name = read_text(field(EventField::ConditionName));
  e.retain = read_flag(field(EventField::Retain));
  e.enabled = read_flag(field(EventField::EnabledState));
  e.active = read_flag(field(EventField::ActiveState));
  e.acked = read_flag(field(EventField::AckedState));
  e.confirmed = read_flag(field(EventField::ConfirmedState));
  e.comment = read_text(field(EventField::Comment));
  e.client_user_id = read_text(field(EventField::ClientUserId));
  e.input_node = read_node(field(EventField::InputNode));
  e.high_limit = read_number(field(EventField::HighLimit));
  return e;
}

// The refresh types are tested first, so a refresh event carrying a condition id is still a
// refresh marker.
EventKind classify_event(const EventValues& event) {
  if (event.event_type == NodeId{0, std::uint32_t{refresh_start_type}}) return EventKind::RefreshStart;
  if (event.event_type == NodeId{0, std::uint32_t{refresh_end_type}}) return EventKind::RefreshEnd;
  return event.condition_id ? EventKind::Condition : EventKind::Event;
}

void apply_notification_message(EngineShared& shared, ConnId conn, SubId sub, const std::vector<EventField>& all_fields,
                                const std::vector<EventField>& accepted_fields,
                                const std::vector<std::vector<VariantValue>>& events) {
  bool found = false;
  bool counts_changed = false;
  shared.write_quietly([&](EngineModel& m, std::uint64_t stamp) {
    ConnectionRecord* r = m.find(conn);
    if (r == nullptr) return;
    found = true;
    // Taken once, so all rows of this message share the same receive times.
    const Stamp now = stamp_now();
    const auto mono = now.at.time_since_epoch();
    const auto mono_secs = static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(mono).count());
    const auto mono_nanos = static_cast<std::uint32_t>((mono - std::chrono::seconds(mono_secs)).count());
    const Counts before = count_conditions(*r);
    // A limit of 0 is raised to 1, so the newest event always stays in the log.
    const std::size_t log_limit = std::max<std::uint64_t>(1, r->event_log_limit);
    // May be null; the tables and the log are still updated and only the entry's own fields are
    // skipped.
    EventSubscriptionEntry* entry = r->find_event_subscription(sub);
    for (const auto& list : events) {
      // The list's length picks the map: with 18 fields in all_fields and 16 in accepted_fields,
      // 18 values use the first and 16 the second.
      const auto& map = list.size() == all_fields.size() ? all_fields : accepted_fields;
      const EventValues e = read_event(list, map);
      const EventKind kind = classify_event(e);
      if (kind == EventKind::RefreshStart) {
        if (entry) entry->refresh = {RefreshState::Running, 0, 0};
        // Assigning an empty set also discards ids left by a refresh that never ended.
        r->refresh_sets[sub.value] = {};
      } else if (kind == EventKind::RefreshEnd) {
        std::unordered_set<NodeId, NodeIdHash> seen;
        if (auto it = r->refresh_sets.find(sub.value); it != r->refresh_sets.end()) {
          seen = std::move(it->second);
          r->refresh_sets.erase(it);
        }
        // Rows last written by other subscriptions are left alone, and the count below is taken
        // after this removal.
        std::erase_if(r->conditions,
                      [&](const ConditionRow& c) { return c.sub == sub && !seen.contains(c.condition_id); });
        const auto left = static_cast<std::uint64_t>(
            std::count_if(r->conditions.begin(), r->conditions.end(), [&](const ConditionRow& c) { return c.sub == sub; }));
        if (entry) entry->refresh = {RefreshState::Done, left, 0};
      } else if (kind == EventKind::Condition) {
        if (auto it = r->refresh_sets.find(sub.value); it != r->refresh_sets.end() && it->second.size() < r->max_conditions)
          it->second.insert(*e.condition_id);
        apply_condition(*r, e, condition_row(e, sub, stamp, now, mono_secs, mono_nanos));
      }
      if (entry) ++entry->events_received;
      while (!r->event_log.empty() && r->event_log.size() >= log_limit) r->event_log.pop_front();
      EventRow row;
      row.time = e.time;
      row.event_id = e.event_id;
      row.source_name = e.source_name;
      row.message = e.message;
      row.comment = e.comment;
      row.client_user_id = e.client_user_id;
      row.event_type = e.event_type;
      row.source_node = e.source_node;
      row.condition_id = e.condition_id;
      row.received_at = static_cast<std::uint64_t>(std::max<std::int64_t>(0, now.time));
      row.received_mono_secs = mono_secs;
      row.received_mono_nanos = mono_nanos;
      row.sub = sub;
      row.severity = e.severity;
      row.active = e.active;
      row.acked = e.acked;
      row.confirmed = e.confirmed;
      // Keeps retain as received, so the log still shows the event that removed a condition from
      // the table.
      row.retain = e.retain;
      row.kind = kind;
      r->event_log.push_back(std::move(row));
      ++r->events_total;
    }
    r->events_stamp = stamp;
    r->change_stamp = stamp;
    // Compares totals only: if one active condition leaves and another arrives in the same state,
    // this stays false.
    counts_changed = !(count_conditions(*r) == before);
  });
  if (!found) return;
  // Runs after the write has returned. wakes_event is asked only when the totals did not change.
  if (counts_changed || shared.wakes_event(conn)) shared.wake_front_end();
}

}  // namespace opc
