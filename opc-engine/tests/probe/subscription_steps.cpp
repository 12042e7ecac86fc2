// The probe's subscription and alarm steps, and the JSON of what they made.
#include "subscription_steps.hpp"

#include <algorithm>
#include <charconv>

#include "opc/codec/hex_text.hpp"
#include "opc/codec/status_codes.hpp"
#include "opc/codec/value_text.hpp"
#include "service_steps.hpp"

using nlohmann::json;
using namespace opc;

namespace opc_probe {

namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;

// Turns the text of one probe step into an engine command with a JSON note, and renders a
// connection's record as JSON. subscription_step checks the name, has the value split into a
// connection number and key=value fields, then hands both to the builder for that group of steps.
// Builders return the command rather than send it, and report unreadable input as an error text
// that quotes the step's syntax. New ids come from the caller's counters, and the engine's shared
// model is read only to look up the latest event id for ack and confirm. The JSON half works from
// the record alone and changes nothing.
std::string hex_text_of(const ByteString& bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  // Each byte gives two digits, high half first, so 0x0f becomes "0f" and an empty id becomes "".
  for (std::uint8_t b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

// Linear search in which the first of several equal keys wins. A key that is there with empty text
// gives an empty string, not nullopt, so callers can use the result as a plain presence test.
std::optional<std::string> field(const Fields& f, std::string_view key) {
  for (const auto& [k, v] : f)
    if (k == key) return v;
  return std::nullopt;
}

// Reads a number only if the whole text is one: "12" passes, while "", "12x", " 12", "+12" and a
// value too large for T all give nullopt. With an unsigned T, "-1" is refused as well.
template <class T>
std::optional<T> number_of(std::string_view text) {
  T v{};
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return v;
}

// Cuts text at each sep. "a;b" and "a;b;" both give a and b, since a trailing separator leaves
// nothing for another round; "a;;b" keeps the empty piece in the middle, and empty text gives an
// empty list.
std::vector<std::string> split(std::string_view text, char sep) {
  std::vector<std::string> out;
  while (!text.empty()) {
    const auto at = text.find(sep);
    out.emplace_back(text.substr(0, at));
    // The last piece has no separator after it, so stop here; at + 1 on npos would wrap to 0 and
    // the loop would never end.
    if (at == std::string_view::npos) break;
    text.remove_prefix(at + 1);
  }
  return out;
}

// Maps a field name to the enum by its position in the table, so the table has to keep the order
// and the starting value 0 of EventField. Inserting a name in one place only would shift every
// later one. The match is case-sensitive.
std::optional<EventField> event_field(std::string_view name) {
  static constexpr const char* names[] = {
      "EventId", "EventType", "SourceNode", "SourceName", "Time", "ReceiveTime", "Message", "Severity",
      "ConditionId", "ConditionName", "Retain", "EnabledState", "ActiveState", "AckedState", "ConfirmedState",
      "Comment", "ClientUserId", "InputNode", "HighLimit"};
  for (std::size_t i = 0; i < std::size(names); ++i)
    if (name == names[i]) return static_cast<EventField>(i);
  return std::nullopt;
}

// What every builder starts from. The fields still contain the first entry, whose key was the
// connection number.
struct Common {
  ConnId conn;
  Fields fields;
};
// The connection number is the key of the first entry, not a value. An empty step, a first key
// that is not a number, and connection 0 all end in the same error.
std::expected<Common, std::string> common(std::string_view value, std::string_view name) {
  Fields f = step_fields(value);
  auto n = f.empty() ? std::nullopt : number_of<std::uint32_t>(f.front().first);
  if (!n || *n == 0) return std::unexpected(std::string(name) + " takes a connection number first");
  return Common{ConnId{*n}, std::move(f)};
}

// Reads the sub field where a step cannot do without it. A missing field and one that is not a
// number give the same error; the name serves only for that text.
std::expected<SubId, std::string> sub_of(const Fields& f, std::string_view name) {
  auto text = field(f, "sub");
  auto n = text ? number_of<std::uint32_t>(*text) : std::nullopt;
  if (!n) return std::unexpected(std::string(name) + " takes sub=S");
  return SubId{*n};
}

// Builds the monitored items for subscribe and add-items. The node list is required, while
// sampling defaults to 100 ms and the queue to 1; one setting of each applies to every node of the
// step.
std::expected<std::vector<ItemRequest>, std::string> item_requests(const Fields& f, EngineIdCounters& ids) {
  auto items = field(f, "items");
  if (!items) return std::unexpected(std::string("items=@FILE|NODE;NODE is missing"));
  auto nodes = step_nodes(*items);
  if (!nodes) return std::unexpected(nodes.error());
  // A sampling text that does not parse becomes -1 and so falls under the same test as a negative
  // one. Only a missing field gives 100.
  const double sampling = field(f, "sampling-ms") ? number_of<double>(*field(f, "sampling-ms")).value_or(-1) : 100;
  // Here a bad number stays nullopt, because an unsigned queue size has no spare value to mark an
  // error with.
  const auto queue = field(f, "queue") ? number_of<std::uint32_t>(*field(f, "queue")) : std::optional<std::uint32_t>(1);
  if (sampling < 0 || !queue) return std::unexpected(std::string("sampling-ms and queue take numbers"));
  std::vector<ItemRequest> out;
  out.reserve(nodes->size());
  // Handles are drawn only now, after all checks, so a refused step uses up none. The nodes are
  // moved out of the list, one request per entry and in the same order.
  for (auto& node : *nodes) out.push_back(ItemRequest{ids.new_item(), std::move(node), std::nullopt, sampling, *queue, true});
  return out;
}

// Lists the new handles in request order. These are the numbers that remove-items and modify-items
// later take in their items field.
json items_note(const std::vector<ItemRequest>& items) {
  json handles = json::array();
  for (const auto& i : items) handles.push_back(i.handle.value);
  return handles;
}

// Serves both subscribe and add-items, which share the item syntax. add-items needs an existing
// sub, whereas subscribe may name its own number or have one drawn.
std::expected<SubscriptionStep, std::string> subscribe(const Common& c, EngineIdCounters& ids, bool add) {
  const char* name = add ? "add-items" : "subscribe";
  std::optional<SubId> sub;
  if (field(c.fields, "sub")) {
    auto s = sub_of(c.fields, name);
    if (!s) return std::unexpected(s.error());
    sub = *s;
  } else if (add) {
    return std::unexpected(std::string("add-items takes sub=S"));
  }
  auto items = item_requests(c.fields, ids);
  if (!items) return std::unexpected(items.error());
  // The note has to be made before the items are moved into the command below; afterwards the list
  // would no longer hold the handles.
  json note = {{"step", name}, {"items", items_note(*items)}};
  if (add) {
    note["sub"] = sub->value;
    return SubscriptionStep{cmd::AddItems{c.conn, *sub, std::move(*items)}, note};
  }
  // Drawn after the items have parsed, so a subscribe with a bad node list does not use up a
  // subscription number.
  if (!sub) sub = ids.new_sub();
  note["sub"] = sub->value;
  cmd::CreateSubscription command{c.conn, *sub, std::nullopt, std::move(*items), std::nullopt, std::nullopt};
  // These three settings stay empty in the command when their field is left out; no default is
  // filled in here.
  if (auto p = field(c.fields, "publishing-ms")) command.publishing_ms = number_of<double>(*p);
  if (auto k = field(c.fields, "keep-alive")) command.keep_alive_count = number_of<std::uint32_t>(*k);
  if (auto l = field(c.fields, "lifetime")) command.lifetime_count = number_of<std::uint32_t>(*l);
  return SubscriptionStep{std::move(command), note};
}

// Builds the five steps that act on an existing subscription, so sub is read once for all of them
// before the name decides the rest.
std::expected<SubscriptionStep, std::string> changes(std::string_view name, const Common& c) {
  auto sub = sub_of(c.fields, name);
  if (!sub) return std::unexpected(sub.error());
  json note = {{"step", std::string(name)}, {"sub", sub->value}};
  if (name == "remove-items") {
    std::vector<ItemHandle> handles;
    // Without an items field the text is empty, split gives no pieces and the handle list stays
    // empty.
    for (const auto& h : split(field(c.fields, "items").value_or(""), ';')) {
      auto n = number_of<std::uint32_t>(h);
      if (!n) return std::unexpected("remove-items takes items=H;H, not " + h);
      handles.push_back(ItemHandle{*n});
    }
    return SubscriptionStep{cmd::RemoveItems{c.conn, *sub, std::move(handles)}, note};
  }
  if (name == "modify-items") {
    std::vector<ItemChange> list;
    for (const auto& entry : split(field(c.fields, "items").value_or(""), ';')) {
      // One entry such as "7:sampling=250:queue=5" splits into 7, sampling=250 and queue=5: handle
      // 7 gets sampling_ms 250 and queue_size 5.
      auto parts = split(entry, ':');
      // An empty entry, as between the separators of "7;;8", splits into no parts at all, so this
      // has to be tested before parts[0] is read.
      auto h = parts.empty() ? std::nullopt : number_of<std::uint32_t>(parts[0]);
      if (!h) return std::unexpected("modify-items takes items=H:sampling=MS:queue=N;..., not " + entry);
      // Both settings start empty, and one that the entry does not mention stays that way.
      ItemChange change{ItemHandle{*h}, std::nullopt, std::nullopt};
      for (std::size_t i = 1; i < parts.size(); ++i) {
        // 9 and 6 are the lengths of "sampling=" and "queue="; a changed prefix needs its offset
        // changed too.
        if (parts[i].starts_with("sampling=")) change.sampling_ms = number_of<double>(parts[i].substr(9));
        else if (parts[i].starts_with("queue=")) change.queue_size = number_of<std::uint32_t>(parts[i].substr(6));
        else return std::unexpected("modify-items does not take " + parts[i]);
      }
      list.push_back(change);
    }
    return SubscriptionStep{cmd::ModifyItems{c.conn, *sub, std::move(list)}, note};
  }
  if (name == "modify-sub") {
    auto p = field(c.fields, "publishing-ms");
    // Unlike in subscribe, the interval is required here, since it is the only thing this step
    // changes.
    auto ms = p ? number_of<double>(*p) : std::nullopt;
    if (!ms) return std::unexpected(std::string("modify-sub takes publishing-ms=MS"));
    return SubscriptionStep{cmd::ModifySubscription{c.conn, *sub, *ms}, note};
  }
  if (name == "delete-sub") return SubscriptionStep{cmd::DeleteSubscription{c.conn, *sub}, note};
  // Only set-publishing gets this far: the caller admits known names and the others have returned
  // above. Presence alone counts, not the field's value, and off wins when both are given.
  const bool off = field(c.fields, "off").has_value();
  if (!off && !field(c.fields, "on")) return std::unexpected(std::string("set-publishing takes on or off"));
  return SubscriptionStep{cmd::SetPublishing{c.conn, *sub, !off}, note};
}

// Builds an event subscription with its filter. A bad notifier, field name or type list stops the
// step, while the publishing interval falls back to 500.
std::expected<SubscriptionStep, std::string> event_sub(const Common& c, EngineIdCounters& ids) {
  // Drawn before the sub field is looked at, so a step that names its own number still advances
  // the counter.
  SubId sub = ids.new_sub();
  if (field(c.fields, "sub")) {
    auto s = sub_of(c.fields, "event-sub");
    if (!s) return std::unexpected(s.error());
    sub = *s;
  }
  auto notifier = step_nodes(field(c.fields, "notifier").value_or("i=2253"));
  // step_nodes can return a list, but the command holds a single notifier, so anything other than
  // one node is refused.
  if (!notifier || notifier->size() != 1) return std::unexpected(std::string("event-sub takes notifier=NODE"));
  EventFilter filter;
  // Names are added in the order given. Without this field the filter keeps the fields it was
  // constructed with, and likewise its types without a types field.
  if (auto names = field(c.fields, "fields"))
    for (const auto& n : split(*names, ';')) {
      auto f = event_field(n);
      if (!f) return std::unexpected("not an event field: " + n);
      filter.fields.push_back(*f);
    }
  if (auto types = field(c.fields, "types")) {
    auto nodes = step_nodes(*types);
    if (!nodes) return std::unexpected(nodes.error());
    filter.of_types = std::move(*nodes);
  }
  const double publishing = number_of<double>(field(c.fields, "publishing-ms").value_or("500")).value_or(500);
  return SubscriptionStep{cmd::CreateEventSubscription{c.conn, sub, notifier->front(), publishing, std::move(filter)},
                          json{{"step", "event-sub"}, {"sub", sub.value}}};
}

// Builds refresh, ack and confirm, the steps that carry a request number. The number also goes
// into the note, so that a caller can match a later result to this step.
std::expected<SubscriptionStep, std::string> condition_step(std::string_view name, const Common& c,
                                                            EngineIdCounters& ids, const EngineShared& shared) {
  const RequestId request = ids.new_request();
  json note = {{"step", std::string(name)}, {"request", request.value}};
  // Refresh concerns a whole subscription, so it returns before a condition or event id is asked
  // for.
  if (name == "refresh") {
    auto sub = sub_of(c.fields, name);
    if (!sub) return std::unexpected(sub.error());
    return SubscriptionStep{cmd::ConditionRefresh{c.conn, request, *sub}, note};
  }
  auto condition = step_nodes(field(c.fields, "condition").value_or(""));
  if (!condition || condition->size() != 1) return std::unexpected(std::string(name) + " takes condition=NODE");
  const std::string id_text = field(c.fields, "event-id").value_or("latest");
  ByteString event_id;
  if (id_text == "latest") {
    // "latest" is resolved now, when the step is built, not when the engine runs the command. The
    // lambda returns a copy of the id, so nothing points into the model after the read. An unknown
    // connection or condition gives an empty id.
    event_id = shared.read([&](const EngineModel& m) {
      const ConnectionRecord* r = m.find(c.conn);
      if (r != nullptr)
        for (const auto& row : r->conditions)
          if (row.condition_id == condition->front()) return row.event_id;
      return ByteString{};
    });
  } else {
    auto bytes = parse_hex_pairs(id_text);
    if (!bytes) return std::unexpected("event-id takes latest or hex bytes, not " + id_text);
    event_id = std::move(*bytes);
  }
  // Written before the id is moved into the command, and it shows which event "latest" came down
  // to.
  note["event_id"] = hex_text_of(event_id);
  std::string comment = field(c.fields, "comment").value_or("");
  if (name == "ack")
    return SubscriptionStep{cmd::Acknowledge{c.conn, request, condition->front(), std::move(event_id), std::move(comment)},
                            note};
  return SubscriptionStep{cmd::Confirm{c.conn, request, condition->front(), std::move(event_id), std::move(comment)}, note};
}

// The kind indexes the name table, so the order here must follow the kinds of SubscriptionState. A
// status text appears only for Failed and is null otherwise.
json state_json(const SubscriptionState& s) {
  static constexpr const char* names[] = {"Creating", "Active", "Failed"};
  return {{"state", names[s.kind]}, {"status", s.kind == SubscriptionState::Failed ? json(status_code_text(s.status)) : json(nullptr)}};
}

// Writes an absent value as null instead of dropping the key, so the objects have the same keys
// whatever is known.
template <class T>
json opt(const std::optional<T>& v) {
  return v ? json(*v) : json(nullptr);
}
json opt_node(const std::optional<NodeId>& n) { return n ? json(node_id_text(*n)) : json(nullptr); }

json item_json(const ItemRecord& item) {
  std::uint64_t rate_total = 0;
  // The slots are added up into one total; how they are spread is not shown.
  for (auto v : item.rate_slots) rate_total += v;
  json j = state_json(item.state);
  // Merges into the object that already has "state" and "status". The status of the value
  // therefore has its own key, "value_status", as a second "status" would overwrite the item's.
  j.update({{"handle", item.handle.value},
            {"node", node_id_text(item.node)},
            {"label", item.label},
            {"data_type", item.data_type ? json(node_id_text(*item.data_type)) : json(nullptr)},
            {"sampling_ms", item.sampling_ms},
            {"queue_size", item.queue_size},
            {"revised_sampling_ms", item.revised ? json(item.revised->sampling_ms) : json(nullptr)},
            {"revised_queue_size", item.revised ? json(item.revised->queue_size) : json(nullptr)},
            {"server_item_id", opt(item.server_item_id)},
            {"value", item.value.value ? json(wire_variant_text(*item.value.value)) : json(nullptr)},
            {"value_status", item.value.status ? json(status_code_text(*item.value.status)) : json(nullptr)},
            {"updates", item.updates},
            {"overflows", item.overflows},
            {"samples", item.samples.size()},
            {"rate_total", rate_total}});
  return j;
}

// The round trip is the stored count divided by 1e6, so a count of 2500000 shows as 2.5; it is
// null when none was measured.
json log_entry_json(const MessageLogEntry& e) {
  return {{"sequence_number", e.sequence_number},
          {"received_at", e.received_at},
          {"kind", e.kind},
          {"value_count", e.value_count},
          {"overflow_count", e.overflow_count},
          {"republished", e.republished},
          {"round_trip_ms", e.publish_round_trip ? json(static_cast<double>(e.publish_round_trip->count()) / 1e6)
                                                 : json(nullptr)}};
}

}  // namespace

std::optional<std::expected<SubscriptionStep, std::string>> subscription_step(std::string_view name,
                                                                              std::string_view value,
                                                                              EngineIdCounters& ids,
                                                                              const EngineShared& shared) {
  static constexpr std::string_view names[] = {"subscribe", "add-items", "remove-items", "modify-items", "modify-sub",
                                               "delete-sub", "set-publishing", "event-sub", "refresh", "ack", "confirm"};
  // The name is tested before the value is parsed, so a step that belongs to another handler is
  // passed on without an error about its text.
  if (std::find(std::begin(names), std::end(names), name) == std::end(names)) return std::nullopt;
  auto c = common(value, name);
  if (!c) return std::unexpected(c.error());
  // Starts as an empty error only to have a value; one of the four branches below always replaces
  // it.
  std::expected<SubscriptionStep, std::string> step = std::unexpected(std::string());
  if (name == "subscribe" || name == "add-items") step = subscribe(*c, ids, name == "add-items");
  else if (name == "event-sub") step = event_sub(*c, ids);
  else if (name == "refresh" || name == "ack" || name == "confirm") step = condition_step(name, *c, ids, shared);
  else step = changes(name, *c);
  // Stamped in one place for all steps, once the command is built. A refused step has no note to
  // stamp.
  if (step) step->note["posted_at"] = stamp_now().time;
  return step;
}

// Renders the record in four lists. Message and event logs are cut to their newest entries, while
// subscriptions, items and conditions are given in full.
json subscriptions_json(const ConnectionRecord& r) {
  constexpr std::size_t log_tail = 200;
  static constexpr const char* recreation_names[] = {"new session", "link lost", "dropped by server"};
  json subs = json::array();
  for (const auto& s : r.subscriptions) {
    json items = json::array();
    for (const auto& item : s.items) items.push_back(item_json(item));
    json log = json::array();
    // Index of the first entry shown: 250 entries start at 50, 120 start at 0. The comparison
    // comes first because the unsigned subtraction would wrap on a short log.
    const std::size_t first = s.message_log.size() > log_tail ? s.message_log.size() - log_tail : 0;
    for (std::size_t i = first; i < s.message_log.size(); ++i) log.push_back(log_entry_json(s.message_log[i]));
    // Counted over the whole log, so it can exceed the number of republished entries visible in
    // the tail. It is separate from republished_count, which the record keeps itself.
    std::uint64_t republished_entries = 0;
    for (const auto& e : s.message_log) republished_entries += e.republished ? 1 : 0;
    json j = state_json(s.state);
    // recreated_after is used as an index only when recreated is set; otherwise the key is null.
    j.update({{"sub", s.sub.value},
              {"server_id", opt(s.server_id)},
              {"requested_publishing_ms", s.requested_publishing_ms},
              {"revised_publishing_ms", opt(s.revised_publishing_ms)},
              {"requested_keep_alive", opt(s.requested_keep_alive)},
              {"requested_lifetime", opt(s.requested_lifetime)},
              {"revised_keep_alive", opt(s.revised_keep_alive)},
              {"revised_lifetime", opt(s.revised_lifetime)},
              {"max_notifications", s.max_notifications},
              {"publishing_enabled", s.publishing_enabled},
              {"items", items},
              {"message_log", log},
              {"message_log_size", s.message_log.size()},
              {"republished_entries", republished_entries},
              {"republished_count", s.republished_count},
              {"lost_count", s.lost_count},
              {"recreated", s.recreated},
              {"recreated_after", s.recreated ? json(recreation_names[static_cast<std::size_t>(s.recreated_after)])
                                              : json(nullptr)},
              {"last_status_change", s.last_status_change ? json(status_code_text(*s.last_status_change)) : json(nullptr)}});
    subs.push_back(j);
  }
  json events = json::array();
  for (const auto& e : r.event_subscriptions) {
    // Both tables are indexed by kind and must keep the order of their enums. The status codes are
    // shown only for the Failed kinds.
    static constexpr const char* status_names[] = {"Creating", "Active", "Failed"};
    static constexpr const char* refresh_names[] = {"Idle", "Requested", "Running", "Done", "Failed"};
    json selects = json::array();
    for (auto s : e.select_results) selects.push_back(status_code_text(s));
    events.push_back({{"sub", e.sub.value},
                      {"status", status_names[e.status.kind]},
                      {"status_code", e.status.kind == EventSubscriptionStatus::Failed ? json(status_code_text(e.status.status))
                                                                                       : json(nullptr)},
                      {"server_subscription_id", opt(e.server_subscription_id)},
                      {"revised_queue_size", opt(e.revised_queue_size)},
                      {"select_results", selects},
                      {"refresh", refresh_names[e.refresh.kind]},
                      {"conditions_after_refresh", e.refresh.conditions_after_refresh},
                      {"refresh_status", e.refresh.kind == RefreshState::Failed ? json(status_code_text(e.refresh.status))
                                                                                : json(nullptr)},
                      {"events_received", e.events_received}});
  }
  json conditions = json::array();
  for (const auto& c : r.conditions)
    conditions.push_back({{"condition_id", node_id_text(c.condition_id)},
                          {"source_name", c.source_name},
                          {"event_id", hex_text_of(c.event_id)},
                          {"event_type", node_id_text(c.event_type)},
                          {"sub", c.sub.value},
                          {"active", opt(c.active)},
                          {"acked", opt(c.acked)},
                          {"confirmed", opt(c.confirmed)},
                          {"high_limit", opt(c.high_limit)},
                          {"severity", c.severity}});
  json log = json::array();
  // The same cut as for the message log, at 50 rows: 72 rows start at index 22. events_total is
  // put out beside it as the record's own count.
  const std::size_t first = r.event_log.size() > 50 ? r.event_log.size() - 50 : 0;
  for (std::size_t i = first; i < r.event_log.size(); ++i) {
    const EventRow& e = r.event_log[i];
    // The kind goes out as its plain number, since there is no name table for it here.
    log.push_back({{"kind", static_cast<unsigned>(e.kind)},
                   {"event_type", node_id_text(e.event_type)},
                   {"condition_id", opt_node(e.condition_id)},
                   {"event_id", hex_text_of(e.event_id)},
                   {"active", opt(e.active)},
                   {"acked", opt(e.acked)},
                   {"retain", opt(e.retain)},
                   {"sub", e.sub.value}});
  }
  return {{"subscriptions", subs},
          {"event_subscriptions", events},
          {"conditions", conditions},
          {"event_log", log},
          {"events_total", r.events_total},
          {"max_monitored_items_per_call", opt(r.max_monitored_items_per_call)}};
}

}  // namespace opc_probe
