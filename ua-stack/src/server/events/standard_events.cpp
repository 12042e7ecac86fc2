/*
 * Holds a table of standard event types and builds event records from it. The fields of a type are
 * gathered by walking from its entry up through its supertypes. A StandardEvent starts with each
 * of these fields at a default, is filled in through its setters, and then answers select clauses
 * by looking up the browse path as one joined string such as EnabledState/Id. The same table tells
 * whether a type has a field and supplies the types for a type tree.
 */
#include <openssl/rand.h>

#include "ua/server/event_record.hpp"
#include "ua/server/type_tree.hpp"

namespace ua::server {

namespace {

using BT = BuiltinType;
using Fields = std::vector<std::pair<std::string, BT>>;

// Types by their namespace-0 numbers, which keep the table free of NodeId temporaries.
struct TypeEntry {
  std::uint32_t type;
  // The walks up the hierarchy end at a supertype without an entry of its own: 58, above 2041, has
  // none.
  std::uint32_t super;
  // Only the fields the type adds itself; the walks collect those of its supertypes.
  Fields fields;
  // Optional fields the stack's events never hold: a select clause names them and reads null.
  Fields optional = {};
};

// The six paths of one two-state variable. set_two_state writes the same six, so the two must
// change together.
Fields states(const std::string& n) {
  return {{n, BT::LocalizedText},
          {n + "/Id", BT::Boolean},
          {n + "/TrueState", BT::LocalizedText},
          {n + "/FalseState", BT::LocalizedText},
          {n + "/TransitionTime", BT::DateTime},
          {n + "/EffectiveTransitionTime", BT::DateTime}};
}

Fields join(Fields a, const Fields& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const std::vector<TypeEntry>& entries() {
  // A supertype stands before its subtypes, so add_standard_event_types, which goes through the
  // table in order, has dealt with the parent before it adds a child.
  static const std::vector<TypeEntry> all = {
      {2041, 58,
       {{"EventId", BT::ByteString}, {"EventType", BT::NodeId}, {"SourceNode", BT::NodeId},
        {"SourceName", BT::String}, {"Time", BT::DateTime}, {"ReceiveTime", BT::DateTime},
        {"Message", BT::LocalizedText}, {"Severity", BT::UInt16}},
       {{"LocalTime", BT::ExtensionObject}}},
      {2130, 2041, {}},
      {2787, 2130, {}},
      {2788, 2130, {}},
      {2782, 2041,
       join({{"ConditionClassId", BT::NodeId}, {"ConditionClassName", BT::LocalizedText},
             {"ConditionName", BT::String}, {"BranchId", BT::NodeId}, {"Retain", BT::Boolean},
             {"Quality", BT::StatusCode}, {"LastSeverity", BT::UInt16}, {"Comment", BT::LocalizedText},
             {"ClientUserId", BT::String}},
            states("EnabledState"))},
      {2881, 2782,
       join(states("AckedState"), states("ConfirmedState"))},
      {2915, 2881,
       join({{"InputNode", BT::NodeId}, {"SuppressedOrShelved", BT::Boolean}}, states("ActiveState")),
       join({{"MaxTimeShelved", BT::Double}, {"ShelvingState/CurrentState", BT::LocalizedText},
             {"ShelvingState/CurrentState/Id", BT::NodeId}, {"ShelvingState/LastTransition", BT::LocalizedText},
             {"ShelvingState/LastTransition/Id", BT::NodeId}, {"ShelvingState/UnshelveTime", BT::Double}},
            states("SuppressedState"))},
      {2955, 2915,
       {{"HighHighLimit", BT::Double}, {"HighLimit", BT::Double}, {"LowLimit", BT::Double}, {"LowLowLimit", BT::Double}}},
      {9341, 2955,
       {{"LimitState", BT::LocalizedText}, {"LimitState/CurrentState", BT::LocalizedText},
        {"LimitState/CurrentState/Id", BT::NodeId}, {"LimitState/LastTransition", BT::LocalizedText},
        {"LimitState/LastTransition/Id", BT::NodeId}}},
      {9482, 9341, {}},
      {10523, 2915, {}},
      {10637, 10523, {{"NormalState", BT::NodeId}}},
  };
  return all;
}

const TypeEntry* entry(std::uint32_t type) {
  for (const auto& e : entries())
    if (e.type == type) return &e;
  return nullptr;
}

// Only a numeric id in namespace 0 can be in the table; any other id gives null, as an unlisted
// number does.
const TypeEntry* entry(const NodeId& type) {
  if (type.namespace_index != 0) return nullptr;
  const auto* n = std::get_if<std::uint32_t>(&type.identifier);
  return n ? entry(*n) : nullptr;
}

// The fields of a type and its supertypes, by path.
std::map<std::string, BT, std::less<>> fields_of(const NodeId& type) {
  // emplace keeps what is already there, so if a path occurred twice, the entry nearest to the
  // type would win. For 2881 the walk visits 2881, 2782 and 2041.
  std::map<std::string, BT, std::less<>> out;
  for (const auto* e = entry(type); e; e = entry(e->super))
    for (const auto& [path, t] : e->fields) out.emplace(path, t);
  return out;
}

// The optional fields of a type and its supertypes.
bool optional_in(const NodeId& type, const std::string& path) {
  for (const auto* e = entry(type); e; e = entry(e->super))
    for (const auto& [p, t] : e->optional)
      if (p == path) return true;
  return false;
}

// Every field of every standard type, optional ones too: what a BaseEventType clause may name.
const std::map<std::string, BT, std::less<>>& every_field() {
  static const auto all = [] {
    std::map<std::string, BT, std::less<>> out;
    for (const auto& e : entries()) {
      for (const auto& [path, t] : e.fields) out.emplace(path, t);
      for (const auto& [path, t] : e.optional) out.emplace(path, t);
    }
    return out;
  }();
  return all;
}

// A listed type counts as its own ancestor. An ancestor without an entry is not found, even if it
// lies above the root of the table.
bool in_hierarchy(NodeId type, const NodeId& ancestor) {
  for (const auto* e = entry(type); e; e = entry(e->super))
    if (NodeId::numeric(e->type) == ancestor) return true;
  return false;
}

// Namespace indexes are lost in the joined string, so callers have to turn away names from other
// namespaces themselves.
std::string joined(std::span<const QualifiedName> path) {
  std::string out;
  for (const auto& q : path) {
    if (!out.empty()) out += '/';
    out += q.name.str();
  }
  return out;
}

// Each type used in a fields list has a case here; a field of a new type without one would start
// as a null Variant.
Variant default_of(BT t) {
  switch (t) {
    case BT::Boolean: return Variant(t, false);
    case BT::UInt16: return Variant(t, std::uint16_t{0});
    case BT::Double: return Variant(t, 0.0);
    case BT::String: return Variant(t, String(""));
    case BT::DateTime: return Variant(t, std::int64_t{0});
    case BT::StatusCode: return Variant(t, std::uint32_t{0});
    case BT::NodeId: {
      static const Variant null_node = [] {
        Variant v;
        v.type = BT::NodeId;
        // The null NodeId, namespace 0 and number 0, built once and copied on each return.
        v.values.emplace_back(std::in_place_type<NodeId>, std::uint16_t{0}, std::uint32_t{0});
        return v;
      }();
      return null_node;
    }
    case BT::ByteString: return Variant(t, ByteString());
    case BT::LocalizedText: return Variant(t, LocalizedText{});
    default: return Variant();
  }
}

}  // namespace

bool is_standard_event_type(const NodeId& type) { return entry(type) != nullptr; }

std::optional<bool> standard_event_has_field(const NodeId& type, std::span<const QualifiedName> path) {
  // No answer for a type outside the table, as distinct from false for a listed type that lacks
  // the field.
  if (!entry(type)) return std::nullopt;
  for (const auto& q : path)
    if (q.namespace_index != 0) return false;
  const auto name = joined(path);
  // The base type may name the fields of all its subtypes, so ActiveState/Id is accepted here
  // although the base entry lacks it; asked of 2881, the same path gives false.
  if (type == event_types::base) return every_field().contains(name);
  return fields_of(type).contains(name) || optional_in(type, name);
}

// Types the tree already knows are skipped, so its own entries for them stay as they are.
void add_standard_event_types(TypeTree& types) {
  for (const auto& e : entries())
    if (!types.knows(NodeId::numeric(e.type)))
      types.add_type(TypeTree::Kind::ObjectType, NodeId::numeric(e.type), NodeId::numeric(e.super));
}

// For a type outside the table fields_of is empty, and the event holds only the four fields
// assigned below. They are assigned by index and not through set because their entries may not
// exist yet.
StandardEvent::StandardEvent(NodeId type) : type_(std::move(type)) {
  for (const auto& [path, t] : fields_of(type_)) fields_.emplace(path, default_of(t));
  std::vector<std::uint8_t> id(16);
  RAND_bytes(id.data(), static_cast<int>(id.size()));
  fields_["EventId"] = Variant(BT::ByteString, ByteString(std::move(id)));
  fields_["EventType"] = Variant(BT::NodeId, type_);
  // One clock reading serves both times, so they are equal until one of them is set.
  const DateTime now = now_as_date_time();
  fields_["Time"] = Variant(BT::DateTime, now);
  fields_["ReceiveTime"] = Variant(BT::DateTime, now);
}

// Replaces a field the event already has and adds none, so an optional or misspelt path returns
// false. The value is stored with whatever type it carries.
bool StandardEvent::set(const std::string& path, Variant value) {
  auto it = fields_.find(path);
  if (it == fields_.end()) return false;
  it->second = std::move(value);
  return true;
}

// Sets all six paths of the state at once, so that text, Id and times agree. ActiveState with
// false gives the text Inactive and the Id false, while TrueState still reads Active. On an event
// without this state each set returns false and nothing changes.
void StandardEvent::set_two_state(const std::string& name, bool state, DateTime when) {
  static const std::map<std::string, std::pair<const char*, const char*>, std::less<>> texts = {
      {"EnabledState", {"Enabled", "Disabled"}}, {"AckedState", {"Acknowledged", "Unacknowledged"}},
      {"ConfirmedState", {"Confirmed", "Unconfirmed"}}, {"ActiveState", {"Active", "Inactive"}}};
  auto t = texts.find(name);
  // A state without texts of its own in the table above is shown as True or False.
  const std::string on = t == texts.end() ? "True" : t->second.first;
  const std::string off = t == texts.end() ? "False" : t->second.second;
  auto text = [](const std::string& s) {
    LocalizedText l;
    l.locale = String("en");
    l.text = String(s);
    return Variant(BT::LocalizedText, l);
  };
  set(name, text(state ? on : off));
  set(name + "/Id", Variant(BT::Boolean, state));
  set(name + "/TrueState", text(on));
  set(name + "/FalseState", text(off));
  set(name + "/TransitionTime", Variant(BT::DateTime, when));
  set(name + "/EffectiveTransitionTime", Variant(BT::DateTime, when));
}

const Variant* StandardEvent::field(const std::string& path) const {
  auto it = fields_.find(path);
  return it == fields_.end() ? nullptr : &it->second;
}

Variant StandardEvent::value_by_path(std::uint32_t attribute, const String& /*index_range*/,
                                     std::span<const QualifiedName> path) const {
  if (path.empty() || attribute != 13) return Variant();
  // Since joining drops the namespace, a name Severity from namespace 2 would otherwise read the
  // standard Severity.
  for (const auto& q : path)
    if (q.namespace_index != 0) return Variant();
  const auto* v = field(joined(path));
  return v ? *v : Variant();
}

Variant StandardEvent::select_field(const SimpleAttributeOperand& clause) const {
  // A null type is accepted in the same way as the base type.
  const auto& type = clause.type_definition_id;
  // BaseEventType names a field of any event type; another type must be this event's or above.
  if (!type.is_null() && type != event_types::base && !in_hierarchy(type_, type)) return Variant();
  const std::span<const QualifiedName> path(clause.browse_path.data(), clause.browse_path.size());
  // Attribute 1 with an empty path asks for the condition the event belongs to, not for a field,
  // and has to be answered before value_by_path, which gives null for an empty path. Both a
  // condition type and a set condition_id are needed.
  if (clause.attribute_id == 1 && path.empty()) {
    if (condition_id && in_hierarchy(type_, event_types::condition)) return Variant(BT::NodeId, *condition_id);
    return Variant();
  }
  return value_by_path(clause.attribute_id, clause.index_range, path);
}

DateTime StandardEvent::event_time() const {
  const auto* v = field("Time");
  const auto* t = v ? v->get<std::int64_t>() : nullptr;
  // 0 when Time is absent or was set to a value that is not a 64-bit integer.
  return t ? *t : 0;
}

}  // namespace ua::server
