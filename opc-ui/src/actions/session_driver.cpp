#include "actions/session_driver.hpp"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstring>
#include <utility>

#include "opc/engine/outcomes.hpp"
#include "actions/browse_book.hpp"
#include "actions/engine_results.hpp"
#include "actions/walk.hpp"
#include "model/time_budget.hpp"
#include "module/file_jobs.hpp"

namespace opc::ui {
namespace {

constexpr std::size_t discovery_limit = 64;
constexpr AttributeId attribute_display_description = 5;
constexpr AttributeId attribute_user_access_level = 18;
constexpr AttributeId attribute_value = 13;

bool browse_pending(const SessionDrive& drive) { return !drive.pending_browses.empty(); }

bool in_cache(const ConnectionRecord& record, const NodeId& node) { return record.nodes.find(node) != nullptr; }

bool restore_step(LiveSession& session, SessionDrive& drive, EnginePort& engine, const ConnectionRecord& record) {
  if (record.state != state_connected) return false;
  for (const SavedSubscription& saved : drive.saved) {
    std::vector<ItemRequest> items;
    items.reserve(saved.items.size());
    for (const SavedItem& item : saved.items) {
      ItemRequest request;
      request.handle = engine.new_item();
      request.node = item.node;
      request.display_name = item.label;
      request.sampling_ms = item.sampling_ms;
      request.queue_size = item.queue_size;
      items.push_back(std::move(request));
    }
    const SubId sub = engine.new_sub();
    engine.post(cmd::CreateSubscription{session.conn, sub, saved.publishing_ms, std::move(items), std::nullopt,
                                        std::nullopt});
    LiveSessionSubscription entry;
    entry.sub = sub;
    entry.name = saved.name;
    session.subscriptions.push_back(std::move(entry));
  }
  const SubId events = engine.new_sub();
  engine.post(cmd::CreateEventSubscription{session.conn, events, NodeId::numeric(0, 2253), 500.0, alarms_event_filter()});
  drive.events.state = EventRequest::Requested;
  drive.events.id = events.value;
  drive.phase = DetailsPhase::Locate;
  return true;
}

bool locate_step(LiveSession& session, SessionDrive& drive, EnginePort& engine, const ConnectionRecord& record) {
  SessionDrive::DetailsNodes& looked = drive.details_listed;
  const bool was_listed = looked.done;
  const std::vector<NodeId>* listed = listed_details_nodes(drive);
  if (listed == nullptr) return false;  // a large list is still being listed
  const std::vector<NodeId>& nodes = *listed;
  const bool timed = nodes.size() >= SessionDrive::listed_whole_below;
  // Whether the cache knows every node, looked on from the first node not found before: a node
  // once in the cache stays there, and a plant-sized list is looked at over several frames,
  // from the frame after the one that ended its listing.
  looked.locating = timed && !was_listed;
  if (looked.locating) return false;
  TimeBudget budget = drive.work_left(nodes.size());
  for (; looked.located < nodes.size() && in_cache(record, nodes[looked.located]); ++looked.located) {
    if (budget.spent(256)) {
      looked.locating = true;
      return false;
    }
  }
  const bool all_known = looked.located == nodes.size();
  auto advance = [&] {
    looked.located = 0;
    drive.phase = DetailsPhase::Properties;
    drive.properties_browsed = false;
    drive.properties_asked = 0;
    drive.properties_scanned = 0;
    drive.property_nodes.clear();
    drive.answered_browses_before = drive.requested_browses.size();
    drive.failed_browses_before = drive.failed_browses.size();
    drive.browse_room_made = false;
    ++session.generation;
    return true;
  };
  if (all_known) return browse_pending(drive) ? false : advance();
  // A failed Browse of the Objects folder leaves nothing to discover from.
  if (drive.requested_browses.empty() && !drive.failed_browses.contains(objects_folder())) {
    request_browse(drive, engine, session.conn, objects_folder());
    return false;
  }
  std::vector<NodeId> candidates;
  for (const NodeId& parent : drive.requested_browses) {
    const AddressNode* entry = record.nodes.find(parent);
    if (entry == nullptr || !entry->browsed) continue;
    for (const NodeId& child : entry->children) {
      const AddressNode* known = record.nodes.find(child);
      if (known == nullptr || known->node_class != NodeClass::Object || child.namespace_index == 0) continue;
      if (drive.requested_browses.contains(child) || drive.failed_browses.contains(child)) continue;
      candidates.push_back(child);
    }
  }
  const std::size_t n = drive.requested_browses.size();
  if (n < discovery_limit) {
    const std::size_t room = discovery_limit - n;
    for (std::size_t i = 0; i < candidates.size() && i < room; ++i) request_browse(drive, engine, session.conn, candidates[i]);
  }
  return browse_pending(drive) ? false : advance();
}

// Asks for the next window of the details Reads while few are unanswered. Description and
// UserAccessLevel are read of every node, located or not: a node unknown to the server answers
// without a value and keeps its defaults.
void ask_details_reads(SessionDrive& drive, EnginePort& engine, ConnId conn, const std::vector<NodeId>& nodes) {
  auto unanswered = [&] {
    return std::count_if(drive.details_reads.begin(), drive.details_reads.end(),
                         [](const SessionDrive::DetailsRead& r) { return !r.answered; });
  };
  std::vector<NodeId>& properties = drive.property_nodes;
  while (static_cast<std::size_t>(unanswered()) < SessionDrive::details_reads_in_flight) {
    const bool items = drive.items_read_asked < nodes.size();
    if (!items && drive.properties_read_asked >= properties.size()) break;
    const std::vector<NodeId>& from = items ? nodes : properties;
    std::size_t& asked = items ? drive.items_read_asked : drive.properties_read_asked;
    const std::size_t end = std::min(from.size(), asked + SessionDrive::details_read_window);
    const RequestId request = engine.new_request();
    std::vector<NodeId> window(from.begin() + static_cast<std::ptrdiff_t>(asked),
                               from.begin() + static_cast<std::ptrdiff_t>(end));
    std::vector<AttributeId> attributes = items ? std::vector<AttributeId>{attribute_display_description,
                                                                           attribute_user_access_level}
                                                : std::vector<AttributeId>{attribute_value};
    engine.post(cmd::Read{conn, request, std::move(window), std::move(attributes)});
    drive.details_reads.push_back({request, false, nullptr});
    asked = end;
  }
  if (drive.properties_read_asked > 0 && drive.properties_read_asked >= properties.size()) properties = {};
}

// A set with room for `count` nodes, made on a worker; none when no worker starts.
std::shared_ptr<SessionDrive::BrowseRoom> room_on_worker(std::size_t count) {
  auto room = std::make_shared<SessionDrive::BrowseRoom>();
  const auto started = spawn_job([room, count] {
    room->set.reserve(count);
    room->ready.store(true, std::memory_order_release);
  });
  return started ? room : nullptr;
}

// Gives each browse set room for its share of the Browses still to end, judged by the shares of
// those answered so far; once a plant-sized list's first `browses_sampled` are answered.
void make_browse_room(SessionDrive& drive, std::size_t count) {
  if (drive.browse_room_made || count < SessionDrive::listed_whole_below) return;
  auto grown = [](std::size_t now, std::size_t before) { return now - std::min(now, before); };
  const std::size_t pending = drive.pending_browses.size();
  const std::size_t answered = grown(grown(drive.requested_browses.size(), drive.answered_browses_before), pending);
  const std::size_t failed = grown(drive.failed_browses.size(), drive.failed_browses_before);
  const std::size_t ended = answered + failed;
  if (ended < SessionDrive::browses_sampled) return;
  drive.browse_room_made = true;
  const std::size_t unasked = grown(count, drive.properties_asked);
  // An eighth more than the share, so that a list whose later nodes fail a little more often
  // still ends in the room made.
  auto room = [&](std::unordered_set<NodeId, NodeIdHash>& set, std::shared_ptr<SessionDrive::BrowseRoom>& coming,
                  std::size_t to_come, std::size_t share) {
    const std::size_t expected = set.size() + to_come * share / ended;
    const std::size_t wanted = expected + expected / 8;
    if (static_cast<float>(wanted) <= static_cast<float>(set.bucket_count()) * set.max_load_factor()) return;
    coming = room_on_worker(wanted);
    if (!coming) set.reserve(wanted);  // no worker: made here
  };
  // The answered set holds the unanswered ones already; the failed set gets its share of them.
  room(drive.requested_browses, drive.answered_room, unasked, answered);
  room(drive.failed_browses, drive.failed_room, unasked + pending, failed);
}

// Takes in a room once it is ready: the set's nodes move into it, none copied.
void take_browse_room(std::shared_ptr<SessionDrive::BrowseRoom>& room, std::unordered_set<NodeId, NodeIdHash>& set) {
  if (!room || !room->ready.load(std::memory_order_acquire)) return;
  room->set.merge(set);
  set.swap(room->set);
  room.reset();
}

bool properties_step(SessionDrive& drive, EnginePort& engine, const ConnectionRecord& record) {
  const std::vector<NodeId>* listed = listed_details_nodes(drive);
  if (listed == nullptr) return false;
  const std::vector<NodeId>& nodes = *listed;
  // A node the discovery did not reach (one added by its NodeId) is browsed by itself, as the
  // node page does, so its properties are found all the same. Each asked for once, a window at
  // a time; the next steps wait for the answers.
  if (!drive.properties_browsed) {
    while (drive.properties_asked < nodes.size() && drive.pending_browses.size() < SessionDrive::browses_in_flight) {
      const NodeId& node = nodes[drive.properties_asked++];
      if (!drive.failed_browses.contains(node)) request_browse(drive, engine, record.conn, node);
    }
    make_browse_room(drive, nodes.size());
    if (drive.properties_asked < nodes.size()) return false;
    drive.properties_browsed = true;
  }
  if (browse_pending(drive)) return false;
  TimeBudget budget = drive.work_left(nodes.size());
  std::vector<NodeId>& properties = drive.property_nodes;
  for (; drive.properties_scanned < nodes.size(); ++drive.properties_scanned) {
    if (budget.spent(256)) return false;
    const NodeId& node = nodes[drive.properties_scanned];
    const AddressNode* entry = record.nodes.find(node);
    if (entry == nullptr) continue;
    for (const NodeId& child : entry->children) {
      const AddressNode* known = record.nodes.find(child);
      if (known == nullptr || !known->browse_name.name) continue;
      const std::string& name = *known->browse_name.name;
      std::optional<PropertyKind> kind;
      if (name == "EngineeringUnits") kind = PropertyKind::EngineeringUnits;
      else if (name == "EURange") kind = PropertyKind::EURange;
      if (!kind) continue;
      drive.property_refs.insert_or_assign(child, PropertyRef{node, *kind});
      properties.push_back(child);
    }
  }
  drive.details_reads.clear();
  drive.items_read_asked = 0;
  drive.properties_read_asked = 0;
  drive.values_applied = 0;
  drive.phase = DetailsPhase::Reading;
  ask_details_reads(drive, engine, record.conn, nodes);
  return false;
}

// Sets `field` to `value`; the details' version rises when that changed it, so the rows of the
// node, and only a change, bring the subscription rows up to date.
template <class Field, class Value>
void set_detail(NodeDetails& details, Field& field, Value&& value) {
  if (field == value) return;
  field = std::forward<Value>(value);
  ++details.version;
}

void apply_value(LiveSession& session, const SessionDrive& drive, const AttributeValue& v) {
  if (!v.value.value) return;
  const VariantValue& value = *v.value.value;
  NodeDetails& details = *session.node_details;
  switch (v.attribute) {
    case attribute_value: {
      auto ref = drive.property_refs.find(v.node);
      if (ref == drive.property_refs.end()) return;
      NodeDetail& owner = details.nodes[ref->second.owner];
      if (ref->second.kind == PropertyKind::EngineeringUnits)
        set_detail(details, owner.unit, SharedText(eu_information_display_name(value)));
      else set_detail(details, owner.eu_range, decode_eu_range(value));
      return;
    }
    case attribute_display_description:
      set_detail(details, details.nodes[v.node].description, SharedText(scalar_text(value).value_or(std::string())));
      return;
    case attribute_user_access_level: {
      const WireValue* scalar = value.as_scalar();
      const auto* level = scalar != nullptr ? scalar->get_if<WireValue::Byte>() : nullptr;
      set_detail(details, details.nodes[v.node].writable, level != nullptr && (*level & 0x02) != 0);
      return;
    }
    default: return;
  }
}

// Holds every answer that arrived, and lets the engine go of it.
void take_details_answers(SessionDrive& drive, const EngineModel& model) {
  for (SessionDrive::DetailsRead& read : drive.details_reads) {
    if (read.answered) continue;
    const ResultEntry* result = result_of(model, read.request);
    if (result == nullptr) continue;
    read.answered = true;
    if (const auto* payload = std::get_if<std::shared_ptr<const RequestPayload>>(&result->outcome))
      read.answer = *payload;
    drive.taken.push_back(read.request);
  }
}

bool reading_step(LiveSession& session, SessionDrive& drive, EnginePort& engine, const EngineModel& model) {
  take_details_answers(drive, model);
  const std::vector<NodeId>* nodes = listed_details_nodes(drive);
  if (nodes == nullptr) return false;
  if (!session.node_details) session.node_details = std::make_shared<NodeDetails>();
  TimeBudget budget = drive.work_left(nodes->size());
  // The answers in the order asked, each whole before the next.
  while (!drive.details_reads.empty() && drive.details_reads.front().answered) {
    SessionDrive::DetailsRead& front = drive.details_reads.front();
    const auto* read = dynamic_cast<const ReadValues*>(front.answer.get());
    const std::size_t count = read != nullptr ? read->values.size() : 0;
    for (; drive.values_applied < count; ++drive.values_applied) {
      if (budget.spent(256)) return false;
      apply_value(session, drive, read->values[drive.values_applied]);
    }
    // Its values, many blocks of the heap, are freed on a worker.
    if (front.answer) drive.let_go.push_back(std::move(front.answer));
    drive.details_reads.pop_front();
    drive.values_applied = 0;
  }
  ask_details_reads(drive, engine, session.conn, *nodes);
  if (!drive.details_reads.empty()) return false;
  drive.phase = drive.rerun ? DetailsPhase::Locate : DetailsPhase::Done;
  drive.rerun = false;
  if (nodes->size() >= SessionDrive::nodes_worth_trimming) drive.trim_due = true;
  ++session.generation;
  return true;
}

// A reader over an encoded body that fails softly.
struct BodyReader {
  const std::vector<std::uint8_t>& bytes;
  std::size_t at = 0;
  bool ok = true;

  bool take(std::size_t n) {
    if (!ok || bytes.size() - at < n) return ok = false;
    at += n;
    return true;
  }
  std::int32_t int32() {
    if (!take(4)) return 0;
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | bytes[at - 4 + static_cast<std::size_t>(i)];
    return static_cast<std::int32_t>(v);
  }
  std::optional<std::string> string() {
    const std::int32_t length = int32();
    if (!ok || length < 0) return std::nullopt;
    if (!take(static_cast<std::size_t>(length))) return std::nullopt;
    return std::string(bytes.begin() + static_cast<std::ptrdiff_t>(at - static_cast<std::size_t>(length)),
                       bytes.begin() + static_cast<std::ptrdiff_t>(at));
  }
  std::optional<std::string> localized_text() {
    if (!take(1)) return std::nullopt;
    const std::uint8_t mask = bytes[at - 1];
    if ((mask & 0x01) != 0) string();
    if ((mask & 0x02) != 0) return string();
    return std::nullopt;
  }
};

const std::vector<std::uint8_t>* binary_body(const VariantValue& value) {
  const WireValue* scalar = value.as_scalar();
  const auto* boxed = scalar != nullptr ? scalar->get_if<WireValue::ExtensionObject>() : nullptr;
  if (boxed == nullptr || !*boxed) return nullptr;
  const ExtensionObject& object = **boxed;
  if (object.body != ExtensionObject::Body::Binary || !object.bytes) return nullptr;
  return &*object.bytes;
}

double little_endian_double(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  std::uint64_t bits = 0;
  for (int i = 7; i >= 0; --i) bits = bits << 8 | bytes[at + static_cast<std::size_t>(i)];
  return std::bit_cast<double>(bits);
}

// Once the saved subscriptions are made and the listing of their nodes is whole, their copy is
// let go of and the listing kept as the subscriptions' nodes, in the same order: the pass goes
// on over the same list. Kept while the tags' or the added nodes follow them in the listing.
void let_go_of_saved(SessionDrive& drive) {
  // The phases that list the nodes first: this frame's listing is of the lists as they are.
  const bool listing_phase = drive.phase == DetailsPhase::Locate || drive.phase == DetailsPhase::Properties ||
                             drive.phase == DetailsPhase::Reading;
  SessionDrive::DetailsNodes& listed = drive.details_listed;
  if (!listing_phase || drive.saved.empty() || !listed.done || listed.nodes.empty() ||
      listed.saved_end != listed.nodes.size())
    return;
  struct Held {
    std::vector<SavedSubscription> saved;
    std::vector<NodeId> nodes;
  };
  auto held = std::make_shared<Held>(Held{std::exchange(drive.saved, {}), std::move(drive.subscribed_nodes)});
  drive.subscribed_nodes = std::exchange(listed.nodes, {});
  // A plant-sized copy's pages go back to the system once it is freed.
  if (drive.subscribed_nodes.size() >= SessionDrive::nodes_worth_trimming) drive.hand_back_due = true;
  drive.let_go.push_back(std::move(held));
}

}  // namespace

EventFilter alarms_event_filter() {
  EventFilter filter;
  for (std::uint8_t field = 0; field <= static_cast<std::uint8_t>(EventField::HighLimit); ++field)
    filter.fields.push_back(static_cast<EventField>(field));
  filter.of_types = {NodeId::numeric(0, 2915), NodeId::numeric(0, 2787), NodeId::numeric(0, 2788)};
  return filter;
}

std::optional<std::pair<double, double>> decode_eu_range(const VariantValue& value) {
  const std::vector<std::uint8_t>* body = binary_body(value);
  if (body == nullptr || body->size() < 16) return std::nullopt;
  const double low = little_endian_double(*body, 0);
  const double high = little_endian_double(*body, 8);
  if (!std::isfinite(low) || !std::isfinite(high)) return std::nullopt;
  return std::pair{low, high};
}

std::string eu_information_display_name(const VariantValue& value) {
  const std::vector<std::uint8_t>* body = binary_body(value);
  if (body == nullptr) return {};
  BodyReader reader{*body};
  reader.string();  // NamespaceUri
  reader.int32();   // UnitId
  std::optional<std::string> text = reader.localized_text();
  return reader.ok ? text.value_or(std::string()) : std::string();
}

void refresh_item_details(LiveSession& session, SessionDrive& drive) {
  switch (drive.phase) {
    case DetailsPhase::Done: drive.phase = DetailsPhase::Locate; break;
    case DetailsPhase::Locate:
    case DetailsPhase::Properties:
    case DetailsPhase::Reading: drive.rerun = true; break;
    case DetailsPhase::Restore: break;
  }
  ++session.generation;
}

bool details_phase_step(LiveSession& session, SessionDrive& drive, EnginePort& engine, const ConnectionRecord& record,
                        const EngineModel& model) {
  switch (drive.phase) {
    case DetailsPhase::Restore: return restore_step(session, drive, engine, record);
    case DetailsPhase::Locate: return locate_step(session, drive, engine, record);
    case DetailsPhase::Properties: return properties_step(drive, engine, record);
    case DetailsPhase::Reading: return reading_step(session, drive, engine, model);
    case DetailsPhase::Done: return false;
  }
  return false;
}

bool drive_unfinished(const SessionDrive& drive) {
  const bool listing = drive.phase != DetailsPhase::Restore && drive.phase != DetailsPhase::Done &&
                       !drive.details_listed.done;
  const bool looking = drive.phase == DetailsPhase::Properties && drive.properties_scanned > 0;
  const bool locating = drive.phase == DetailsPhase::Locate && drive.details_listed.locating;
  const bool applying = drive.phase == DetailsPhase::Reading && !drive.details_reads.empty() &&
                        drive.details_reads.front().answered;
  return drive.name_scan.has_value() || listing || locating || looking || applying;
}

bool sync_live_session(LiveSession& session, SessionDrive& drive, EnginePort& engine, const EngineModel& model) {
  const ConnectionRecord* record = model.find(session.conn);
  if (record == nullptr) return false;
  drive.work_until = std::chrono::steady_clock::now() + drive.listing_time;
  take_browse_room(drive.answered_room, drive.requested_browses);
  take_browse_room(drive.failed_room, drive.failed_browses);
  browse_outcomes_step(drive, model);
  const bool named = name_reads_step(session, drive, model);
  new_node_names_step(drive, engine, *record);
  const bool searched = search_step(drive, engine, *record, model);
  if (searched) {
    publish_search(session, drive);
    ++session.generation;
  }
  const bool phased = details_phase_step(session, drive, engine, *record, model);
  drive.work_until.reset();
  let_go_of_saved(drive);
  return named || searched || phased;
}

}  // namespace opc::ui
