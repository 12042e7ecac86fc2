/*
 * Serves attribute reads, writes, browsing and method calls from nodes held in memory. The node
 * store mirrors a reference onto its far end when that node is present, and otherwise sets it
 * aside under the missing target's id. The manager's services look nodes up under the store's
 * mutex: shared for reading, browsing and checking a call, exclusive for writing. A write is
 * validated in full before it is applied and notified, and a method's handler runs only after the
 * lock is released. init must come first, since it supplies the type tree and callbacks the
 * services consult.
 */
#include "ua/server/memory_node_manager.hpp"

#include <mutex>

#include "server/array_shape.hpp"
#include "server/index_range.hpp"
#include "ua/numeric_range.hpp"
#include "ua/server/authenticator.hpp"
#include "ua/server/status_codes.hpp"
#include "ua/server/variant_conversion.hpp"

namespace ua::server {

namespace {
// Numeric ids in namespace 0. These are compared by equality, so a subtype of one of them counts
// only where the type tree is asked as well.
const NodeId has_type_definition = NodeId::numeric(40);
const NodeId has_component = NodeId::numeric(47);
const NodeId has_property = NodeId::numeric(46);
const NodeId has_subtype = NodeId::numeric(45);

// A result that carries a status and no value, for reads that fail before there is anything to
// return.
DataValue status_only(StatusCode s) {
  DataValue v;
  v.status = s;
  return v;
}

Variant scalar_of(BuiltinType t, Scalar s) { return Variant(t, std::move(s)); }
}  // namespace

// Maps an attribute id to its bit in WriteMask and UserWriteMask. The two numberings differ, so a
// bit can't be computed from the id: DisplayName, for example, is bit 6, mask value 64. An unknown
// id gives 0, which matches no mask and so reads as not writable.
std::uint32_t write_mask_bit(std::uint32_t attribute_id) {
  switch (attribute_id) {
    case attribute::AccessLevel: return 1u << 0;
    case attribute::ArrayDimensions: return 1u << 1;
    case attribute::BrowseName: return 1u << 2;
    case attribute::ContainsNoLoops: return 1u << 3;
    case attribute::DataType: return 1u << 4;
    case attribute::Description: return 1u << 5;
    case attribute::DisplayName: return 1u << 6;
    case attribute::EventNotifier: return 1u << 7;
    case attribute::Executable: return 1u << 8;
    case attribute::Historizing: return 1u << 9;
    case attribute::InverseName: return 1u << 10;
    case attribute::IsAbstract: return 1u << 11;
    case attribute::MinimumSamplingInterval: return 1u << 12;
    case attribute::NodeClass: return 1u << 13;
    case attribute::NodeId: return 1u << 14;
    case attribute::Symmetric: return 1u << 15;
    case attribute::UserAccessLevel: return 1u << 16;
    case attribute::UserExecutable: return 1u << 17;
    case attribute::UserWriteMask: return 1u << 18;
    case attribute::ValueRank: return 1u << 19;
    case attribute::WriteMask: return 1u << 20;
    case attribute::Value: return 1u << 21;
    default: return 0;
  }
}

// Takes the first forward reference of the exact type definition type, and gives nothing for a
// node that has none.
std::optional<NodeId> Node::type_definition() const {
  for (const auto& r : references)
    if (r.forward && r.type == has_type_definition) return r.target;
  return std::nullopt;
}

// Adds a node and completes references in both directions. An id already present leaves the store
// untouched. Otherwise each reference of the new node gets its inverse on the target, and
// references that waited for this node get theirs on it. Nodes can therefore be inserted in any
// order: if A points to B and B arrives later, B gains the inverse reference on arrival.
NodeStore::Insert NodeStore::insert(Node node) {
  if (nodes_.contains(node.id)) return Insert::NodeIdTaken;
  const NodeId id = node.id;
  // Copied before the node is moved into the map. The copy also keeps the loop below valid when a
  // node refers to itself, since that pushes onto the stored list.
  auto refs = node.references;
  nodes_.emplace(id, std::move(node));
  for (const auto& r : refs) {
    if (auto* target = find_mut(r.target)) {
      Reference back{r.type, !r.forward, id};
      // The target may already list this reference from its own side, so the inverse is added only
      // when it is absent.
      if (std::find(target->references.begin(), target->references.end(), back) == target->references.end())
        target->references.push_back(back);
    } else {
      // The target is not in the store, so the reference is kept under the target's id. It serves
      // references_toward, and is picked up here if the target is inserted later.
      toward_[r.target].emplace_back(id, r);
    }
  }
  // References stored earlier toward this node, from nodes of this store, are now local.
  if (auto it = toward_.find(id); it != toward_.end()) {
    // Looked up again because the node passed in has been moved from.
    auto& self = nodes_.at(id);
    for (const auto& [source, r] : it->second) {
      Reference back{r.type, !r.forward, source};
      if (std::find(self.references.begin(), self.references.end(), back) == self.references.end())
        self.references.push_back(back);
    }
    // Both ends now hold these references, so leaving the entry would make references_toward still
    // report them as pointing outside the store.
    toward_.erase(it);
  }
  return Insert::Inserted;
}

// Records the forward half on the source and the inverse half on the target, each only if that
// node is here. When just one end is present, its half is also filed under the absent end's id.
// When neither is, nothing is stored.
void NodeStore::add_reference(const NodeId& source, const NodeId& type, const NodeId& target) {
  Node* s = find_mut(source);
  Node* t = find_mut(target);
  if (s) {
    s->references.push_back({type, true, target});
    if (!t) toward_[target].emplace_back(source, Reference{type, true, target});
  }
  if (t) {
    t->references.push_back({type, false, source});
    if (!s) toward_[source].emplace_back(target, Reference{type, false, source});
  }
}

// The pointer refers to the store's own node, so it is to be used only while the caller holds
// whatever lock guards the store.
const Node* NodeStore::find(const NodeId& id) const {
  auto it = nodes_.find(id);
  return it == nodes_.end() ? nullptr : &it->second;
}

Node* NodeStore::find_mut(const NodeId& id) {
  auto it = nodes_.find(id);
  return it == nodes_.end() ? nullptr : &it->second;
}

// Replaces the whole value, status and timestamps included, without checking access, type or
// shape. It returns false for an unknown id or a node that is not a Variable. Locking is left to
// the caller.
bool NodeStore::set_value(const NodeId& id, DataValue value) {
  Node* n = find_mut(id);
  if (!n || n->node_class != NodeClass::Variable) return false;
  n->value = std::move(value);
  return true;
}

// Gives the references whose target was missing when they were stored, each paired with the node
// that holds it. The direction is as seen from that holder, not from the target.
std::vector<std::pair<NodeId, Reference>> NodeStore::references_toward(const NodeId& target) const {
  auto it = toward_.find(target);
  if (it == toward_.end()) return {};
  return it->second;
}

namespace {

// Trims timestamps to what the client asked for. A source timestamp survives only on the Value
// attribute, while the server timestamp is the time of this read and replaces a stored one.
void stamp(DataValue& v, TimestampsToReturn t, bool value_attribute) {
  const bool source = value_attribute && (t == TimestampsToReturn::Source || t == TimestampsToReturn::Both);
  const bool server = t == TimestampsToReturn::Server || t == TimestampsToReturn::Both;
  if (!source) {
    v.source_timestamp.reset();
    v.source_picoseconds.reset();
  }
  if (server) {
    v.server_timestamp = now_as_date_time();
  } else {
    v.server_timestamp.reset();
    v.server_picoseconds.reset();
  }
}

// Decides which attributes a node class has. Ids from NodeId through UserWriteMask belong to every
// class, and the rest depend on the class. Reads and writes both ask here first, so a new
// attribute must be added here as well as in their switches.
bool attribute_applies(NodeClass c, std::uint32_t a) {
  using namespace attribute;
  if (a >= NodeId && a <= UserWriteMask) return true;
  switch (a) {
    case IsAbstract: return c == NodeClass::ObjectType || c == NodeClass::VariableType ||
                            c == NodeClass::ReferenceType || c == NodeClass::DataType;
    case Symmetric: case InverseName: return c == NodeClass::ReferenceType;
    case ContainsNoLoops: return c == NodeClass::View;
    case EventNotifier: return c == NodeClass::Object || c == NodeClass::View;
    case Value: case DataType: case ValueRank: case ArrayDimensions:
      return c == NodeClass::Variable || c == NodeClass::VariableType;
    case AccessLevel: case UserAccessLevel: case MinimumSamplingInterval: case Historizing:
      return c == NodeClass::Variable;
    case Executable: case UserExecutable: return c == NodeClass::Method;
    default: return false;
  }
}

}  // namespace

// Builds the result for one attribute from a node the caller has already found and locked. The
// user's rights come in as arguments, so this function never consults the authenticator. The
// attribute is checked before the index range, and a malformed range is reported before one used
// on an attribute that takes none.
DataValue read_attribute(const Node& node, const ReadValueId& request, TimestampsToReturn timestamps,
                         std::uint8_t user_access_level, bool user_executable) {
  using namespace attribute;
  const std::uint32_t a = request.attribute_id;
  if (!attribute_applies(node.node_class, a)) return status_only(status::BadAttributeIdInvalid);
  std::optional<NumericRange> range;
  if (!request.index_range.is_null() && !request.index_range.str().empty()) {
    auto r = NumericRange::parse(request.index_range.str());
    if (!r) return status_only(status::BadIndexRangeInvalid);
    if (a != Value && a != ArrayDimensions) return status_only(status::BadIndexRangeNoData);
    range = *r;
  }
  DataValue out;
  switch (a) {
    case attribute::NodeId: out.value = scalar_of(BuiltinType::NodeId, node.id); break;
    case NodeClass: out.value = scalar_of(BuiltinType::Int32, static_cast<std::int32_t>(node.node_class)); break;
    case BrowseName: out.value = scalar_of(BuiltinType::QualifiedName, node.browse_name); break;
    case DisplayName: out.value = scalar_of(BuiltinType::LocalizedText, node.display_name); break;
    case Description: out.value = scalar_of(BuiltinType::LocalizedText, node.description); break;
    case WriteMask: out.value = scalar_of(BuiltinType::UInt32, node.write_mask); break;
    // A user bit counts only where the node's own mask has it too: a user mask of 0b110 over a
    // node mask of 0b010 reads as 0b010.
    case UserWriteMask: out.value = scalar_of(BuiltinType::UInt32, node.user_write_mask & node.write_mask); break;
    case IsAbstract: out.value = scalar_of(BuiltinType::Boolean, node.is_abstract); break;
    case Symmetric: out.value = scalar_of(BuiltinType::Boolean, node.symmetric); break;
    case InverseName: out.value = scalar_of(BuiltinType::LocalizedText, node.inverse_name); break;
    case ContainsNoLoops: out.value = scalar_of(BuiltinType::Boolean, node.contains_no_loops); break;
    case EventNotifier: out.value = scalar_of(BuiltinType::Byte, node.event_notifier); break;
    case Value: {
      // Only a Variable is checked for read access; a VariableType's value has no access level.
      // The node's own level then chooses the error: denied to this user if the node is readable
      // at all, not readable otherwise.
      if (node.node_class == ua::NodeClass::Variable && !(user_access_level & access::CurrentRead))
        return status_only((node.access_level & access::CurrentRead) ? status::BadUserAccessDenied
                                                                     : status::BadNotReadable);
      // A value source takes precedence over the stored value. It runs under the store's shared
      // lock when reached through read, so it must not lock the store for writing.
      out = node.value_source ? node.value_source() : node.value;
      if (range && out.value) {
        auto picked = apply_range(*out.value, *range);
        if (!picked) return status_only(picked.error());
        out.value = std::move(*picked);
      }
      // Returns from here because only this case keeps a source timestamp; the shared exit below
      // strips it.
      stamp(out, timestamps, true);
      return out;
    }
    case DataType: out.value = scalar_of(BuiltinType::NodeId, node.data_type); break;
    case ValueRank: out.value = scalar_of(BuiltinType::Int32, node.value_rank); break;
    case ArrayDimensions: {
      std::vector<Scalar> dims;
      for (auto d : node.array_dimensions) dims.emplace_back(d);
      // An array variable whose lengths were never given: each dimension of any length.
      if (dims.empty() && node.value_rank >= 1) dims.assign(static_cast<std::size_t>(node.value_rank), std::uint32_t{0});
      out.value = Variant::array(BuiltinType::UInt32, std::move(dims));
      break;
    }
    case AccessLevel: out.value = scalar_of(BuiltinType::Byte, node.access_level); break;
    case UserAccessLevel: out.value = scalar_of(BuiltinType::Byte, user_access_level); break;
    case MinimumSamplingInterval: out.value = scalar_of(BuiltinType::Double, node.minimum_sampling_interval); break;
    case Historizing: out.value = scalar_of(BuiltinType::Boolean, node.historizing); break;
    case Executable: out.value = scalar_of(BuiltinType::Boolean, node.executable); break;
    case UserExecutable: out.value = scalar_of(BuiltinType::Boolean, user_executable); break;
    default: return status_only(status::BadAttributeIdInvalid);
  }
  stamp(out, timestamps, false);
  return out;
}

// Shares ownership of the store, so other holders can use the same nodes as long as they take its
// mutex.
MemoryNodeManager::MemoryNodeManager(std::string name, std::shared_ptr<SharedNodeStore> store)
    : name_(std::move(name)), store_(std::move(store)) {}

// Goes by the namespace index alone, so an id in one of the store's namespaces is owned even when
// no such node exists.
bool MemoryNodeManager::owns_node(const NodeId& id) const {
  for (const auto& [index, uri] : store_->store.namespaces())
    if (index == id.namespace_index) return true;
  return false;
}

std::vector<NamespaceDescription> MemoryNodeManager::namespaces_for_user(const RequestContext&) const {
  std::vector<NamespaceDescription> out;
  for (const auto& [index, uri] : store_->store.namespaces()) out.push_back({index, uri});
  return out;
}

// Keeps the context and registers the store's type nodes in the type tree. Nodes of other classes
// are skipped. It has to run before browse, which dereferences the context's type tree without a
// check.
void MemoryNodeManager::init(TypeTree& types, const ServerContext& context) {
  context_ = context;
  std::shared_lock lock(store_->mutex);
  store_->store.for_each([&](const Node& n) {
    std::optional<TypeTree::Kind> kind;
    switch (n.node_class) {
      case NodeClass::DataType: kind = TypeTree::Kind::DataType; break;
      case NodeClass::ReferenceType: kind = TypeTree::Kind::ReferenceType; break;
      case NodeClass::ObjectType: kind = TypeTree::Kind::ObjectType; break;
      case NodeClass::VariableType: kind = TypeTree::Kind::VariableType; break;
      default: break;
    }
    if (!kind) return;
    // The supertype is the target of the inverse subtype reference. It stays a default NodeId when
    // the type has none in its list.
    NodeId super;
    for (const auto& r : n.references)
      if (!r.forward && r.type == has_subtype) super = r.target;
    types.add_type(*kind, n.id, super);
    // The type's own properties and components, by browse name, for event field paths.
    for (const auto& r : n.references)
      if (r.forward && (r.type == has_property || r.type == has_component))
        if (const Node* child = store_->store.find(r.target))
          types.add_property(n.id, {child->browse_name.name.str()}, child->id);
  });
}

namespace {
// Fills in what depends on the node itself. The reference type and direction belong to the
// reference followed, so callers set them afterwards.
ReferenceDescription describe(const Node& n) {
  ReferenceDescription d;
  d.node_id = n.id;
  d.browse_name = n.browse_name;
  d.display_name = n.display_name;
  d.node_class = n.node_class;
  if (auto t = n.type_definition()) d.type_definition = *t;
  return d;
}
}  // namespace

std::optional<ReferenceDescription> MemoryNodeManager::describe_node(const NodeId& id) const {
  std::shared_lock lock(store_->mutex);
  const Node* n = store_->store.find(id);
  if (!n) return std::nullopt;
  return describe(*n);
}

// Describes the nodes of this store that refer to a target outside it, as if the target were being
// browsed.
std::vector<ReferenceDescription> MemoryNodeManager::references_toward(const NodeId& target) const {
  std::shared_lock lock(store_->mutex);
  std::vector<ReferenceDescription> out;
  for (const auto& [source, r] : store_->store.references_toward(target)) {
    const Node* n = store_->store.find(source);
    if (!n) continue;
    auto d = describe(*n);
    d.reference_type_id = r.type;
    // The direction is flipped because the stored reference is the holder's view: a forward
    // reference from source to target is an inverse one when seen from the target.
    d.is_forward = !r.forward;
    out.push_back(std::move(d));
  }
  return out;
}

// Without an authenticator, every user gets the node's own access level.
std::uint8_t MemoryNodeManager::user_access_level(const RequestContext& ctx, const Node& node) const {
  if (!context_.authenticator) return node.access_level;
  return context_.authenticator->effective_user_access_level(ctx, node.id, node.access_level);
}

// A method that is not executable stays so for everyone; the authenticator is asked only about the
// others.
bool MemoryNodeManager::user_executable(const RequestContext& ctx, const Node& node) const {
  if (!node.executable) return false;
  return !context_.authenticator || context_.authenticator->is_user_executable(ctx, node.id);
}

// Answers all items under one shared lock, so no write falls between them. The body never
// suspends, which keeps the lock from being held across an await. An unknown node fails its own
// item only.
asio::awaitable<void> MemoryNodeManager::read(const RequestContext& ctx, double, TimestampsToReturn timestamps,
                                              std::span<ReadItem> items) {
  std::shared_lock lock(store_->mutex);
  for (auto& item : items) {
    const Node* n = store_->store.find(item.request->node_id);
    if (!n) {
      *item.result = status_only(status::BadNodeIdUnknown);
      continue;
    }
    // User rights are worked out only for the classes that have them; other nodes get level 0 and
    // no execution right.
    const std::uint8_t level = n->node_class == NodeClass::Variable ? user_access_level(ctx, *n) : 0;
    const bool exec = n->node_class == NodeClass::Method && user_executable(ctx, *n);
    *item.result = read_attribute(*n, *item.request, timestamps, level, exec);
  }
  co_return;
}

// Applies a browse request's direction, reference type and node class filters to one reference. A
// null reference type or a class mask of 0 filters nothing. A target of Unspecified class passes
// the mask, since its class is not known here and dropping it would hide the reference.
bool browse_accepts(const BrowseDescription& d, const NodeId& reference_type, bool forward, NodeClass target_class,
                    const TypeTree& types) {
  if (d.browse_direction == BrowseDirection::Forward && !forward) return false;
  if (d.browse_direction == BrowseDirection::Inverse && forward) return false;
  if (!d.reference_type_id.is_null() && reference_type != d.reference_type_id &&
      !(d.include_subtypes && types.is_subtype(reference_type, d.reference_type_id)))
    return false;
  if (d.node_class_mask != 0 && target_class != NodeClass::Unspecified &&
      (d.node_class_mask & static_cast<std::uint32_t>(target_class)) == 0)
    return false;
  return true;
}

// Resets the fields the client did not ask for. A mask of 9, which is 1 + 8, keeps the reference
// type and browse name and clears the rest. The target's node id is kept whatever the mask.
void apply_result_mask(ReferenceDescription& r, std::uint32_t mask) {
  if (!(mask & 1u)) r.reference_type_id = NodeId();
  if (!(mask & 2u)) r.is_forward = false;
  if (!(mask & 4u)) r.node_class = NodeClass::Unspecified;
  if (!(mask & 8u)) r.browse_name = QualifiedName();
  if (!(mask & 16u)) r.display_name = LocalizedText();
  if (!(mask & 32u)) r.type_definition = NodeId();
}

// Appends the accepted references of each node, in stored order. The result mask is not applied
// here, so the descriptions come back with all the fields that could be filled.
asio::awaitable<void> MemoryNodeManager::browse(const RequestContext&, std::span<BrowseItem> items) {
  std::shared_lock lock(store_->mutex);
  for (auto& item : items) {
    const Node* n = store_->store.find(item.request->node_id);
    if (!n) {
      *item.status = status::BadNodeIdUnknown;
      continue;
    }
    *item.status = status::Good;
    for (const auto& r : n->references) {
      ReferenceDescription d;
      // The target is described from this store, else through the context's callback, else by its
      // id alone. This precedes the filter because the filter needs the target's class.
      if (const Node* t = store_->store.find(r.target)) d = describe(*t);
      else if (auto foreign = context_.describe ? context_.describe(r.target) : std::nullopt) d = std::move(*foreign);
      else d.node_id = r.target;
      if (!browse_accepts(*item.request, r.type, r.forward, d.node_class, *context_.types)) continue;
      d.reference_type_id = r.type;
      d.is_forward = r.forward;
      item.references->push_back(std::move(d));
    }
  }
  co_return;
}

// Hands back the ids unchanged: nodes are found by their normal id, so there is no shorter alias
// to offer and nothing to release on unregistering.
asio::awaitable<void> MemoryNodeManager::register_nodes(const RequestContext&, std::span<RegisterItem> items) {
  for (auto& i : items) *i.result = *i.request;
  co_return;
}

asio::awaitable<void> MemoryNodeManager::unregister_nodes(const RequestContext&, std::span<const NodeId>) { co_return; }

// Decides whether a write may go ahead, changing nothing. apply_write relies on a Good result for
// the presence of a value and for the bounds of an index range, so a check removed here must be
// made there. The caller holds the store's lock over both steps.
StatusCode MemoryNodeManager::validate_write(const RequestContext& ctx, const Node& node, const WriteValue& request) const {
  const std::uint32_t a = request.attribute_id;
  if (a < attribute::NodeId || a > attribute::UserExecutable || !attribute_applies(node.node_class, a))
    return status::BadAttributeIdInvalid;
  std::optional<NumericRange> range;
  if (!request.index_range.is_null() && !request.index_range.str().empty()) {
    auto r = NumericRange::parse(request.index_range.str());
    // Only one-dimensional ranges can be written, as apply_write uses just the first dimension.
    if (!r || r->dimensions.size() != 1) return status::BadIndexRangeInvalid;
    range = *r;
  }
  if (a != attribute::Value) {
    // An index range makes sense only for Value; every other attribute is replaced whole.
    if (range) return status::BadIndexRangeInvalid;
    const std::uint32_t bit = write_mask_bit(a);
    if (!(node.write_mask & bit)) return status::BadNotWritable;
    if (!(node.user_write_mask & bit)) return status::BadUserAccessDenied;
    if (!request.value.value) return status::BadTypeMismatch;
    return status::Good;
  }
  if (node.node_class != NodeClass::Variable) return status::BadNotWritable;
  // The user's level is the node's as the authenticator narrows it.
  if (!(user_access_level(ctx, node) & access::CurrentWrite)) return status::BadUserAccessDenied;
  if (!(node.access_level & access::CurrentWrite)) return status::BadNotWritable;
  if (!request.value.value) return status::BadTypeMismatch;
  // The server timestamp is the server's own to set, so a client that supplies one is refused
  // rather than ignored.
  if (request.value.server_timestamp || request.value.server_picoseconds) return status::BadWriteNotSupported;
  const Variant& v = *request.value.value;
  // The value's type must be the node's DataType or a subtype of it.
  if (v.is_null()) return status::BadTypeMismatch;
  // A builtin type's number is also the numeric id of its data type node in namespace 0, so the
  // variant's type can be compared directly with the node's data type.
  const NodeId value_type = NodeId::numeric(static_cast<std::uint32_t>(v.type));
  // Enumeration values travel as Int32, so an Int32 is also accepted where the node's data type
  // lies below numeric id 29 in the type tree.
  const bool enumeration = v.type == BuiltinType::Int32 && context_.types &&
                           context_.types->is_subtype(node.data_type, NodeId::numeric(29));
  if (value_type != node.data_type && !enumeration &&
      !(context_.types && context_.types->is_subtype(value_type, node.data_type)))
    return status::BadTypeMismatch;
  if (range) {
    const auto& d = range->dimensions.front();
    const auto current = node.value.value;
    if (!current || !current->is_array || !v.is_array) return status::BadIndexRangeInvalid;
    // The value must fill the range exactly: range 2:4 takes 4 - 2 + 1 = 3 elements. The next
    // check then needs a current array of at least 5, because a ranged write never grows the
    // array.
    if (v.values.size() != d.max - d.min + 1u) return status::BadIndexRangeInvalid;
    if (d.max >= current->values.size()) return status::BadIndexRangeNoData;
    return status::Good;
  }
  // Rank -1 admits only scalars, and a rank of 1 or more only arrays. Other ranks are left to the
  // shape check.
  if (node.value_rank == -1 && v.is_array) return status::BadTypeMismatch;
  if (node.value_rank >= 1 && !v.is_array) return status::BadTypeMismatch;
  return check_array_shape(node.value_rank, node.array_dimensions, v);
  return status::Good;
}

// Stores a write that validate_write has accepted. Attributes without a case here are refused even
// if the write mask allows them, and a value of the wrong type leaves the node unchanged.
StatusCode MemoryNodeManager::apply_write(Node& node, const WriteValue& request) {
  const auto& v = request.value;
  switch (request.attribute_id) {
    case attribute::Value: {
      DataValue next = v;
      if (!request.index_range.is_null() && !request.index_range.str().empty()) {
        auto r = NumericRange::parse(request.index_range.str());
        // Starts from the stored value so that elements outside the range survive. With range 2:4,
        // the three written elements land at positions 2, 3 and 4.
        next = node.value;
        const auto& d = r->dimensions.front();
        for (std::size_t i = 0; i < v.value->values.size(); ++i) next.value->values[d.min + i] = v.value->values[i];
        next.status = v.status.value_or(status::Good);
        next.source_timestamp = v.source_timestamp;
      }
      // A write without a source timestamp is stamped with the current time, so a stored value has
      // one.
      if (!next.source_timestamp) next.source_timestamp = now_as_date_time();
      next.server_timestamp = now_as_date_time();
      node.value = std::move(next);
      return status::Good;
    }
    case attribute::DisplayName:
      if (auto* t = v.value->get<LocalizedText>()) node.display_name = *t;
      else return status::BadTypeMismatch;
      return status::Good;
    case attribute::Description:
      if (auto* t = v.value->get<LocalizedText>()) node.description = *t;
      else return status::BadTypeMismatch;
      return status::Good;
    case attribute::Historizing:
      if (auto* b = v.value->get<bool>()) node.historizing = *b;
      else return status::BadTypeMismatch;
      return status::Good;
    case attribute::MinimumSamplingInterval:
      if (auto* d = v.value->get<double>()) node.minimum_sampling_interval = *d;
      else return status::BadTypeMismatch;
      return status::Good;
    default: return status::BadWriteNotSupported;
  }
}

// Handles the whole batch under one exclusive lock, so readers see none or all of it. Items are
// applied in order, and a later one sees the effect of an earlier one; a failed item does not undo
// the others.
asio::awaitable<void> MemoryNodeManager::write(const RequestContext& ctx, std::span<WriteItem> items) {
  std::unique_lock lock(store_->mutex);
  for (auto& item : items) {
    Node* n = store_->store.find_mut(item.request->node_id);
    if (!n) {
      *item.result = status::BadNodeIdUnknown;
      continue;
    }
    const StatusCode s = validate_write(ctx, *n, *item.request);
    *item.result = s == status::Good ? apply_write(*n, *item.request) : s;
    // Only successful writes are notified. For Value the stored result is passed, so a ranged
    // write reports the full array with its final timestamps. The notifier runs with the exclusive
    // lock held and must not lock the store itself.
    if (*item.result == status::Good && context_.notifier)
      context_.notifier->notify(n->id, item.request->attribute_id,
                                item.request->attribute_id == attribute::Value ? n->value : item.request->value);
  }
  co_return;
}

// A later handler for the same method replaces the earlier one. Handlers are keyed by method id
// alone, so objects that share a method share its handler and must be told apart by other means.
void MemoryNodeManager::set_method_handler(const NodeId& method, MethodHandler handler) {
  methods_[method] = std::move(handler);
}

// Checks a call against the method's node and converts its arguments to the declared types. The
// caller must hold the store's lock.
StatusCode MemoryNodeManager::validate_call(const RequestContext& ctx, const CallMethodRequest& request,
                                            CallMethodResult& result, std::vector<Variant>& converted) const {
  const Node* method = store_->store.find(request.method_id);
  if (!method || method->node_class != NodeClass::Method) return status::BadMethodInvalid;
  bool component = false;
  // The object must own the method. That is read from the method's inverse references, so it
  // relies on the store having mirrored the object's component reference.
  for (const auto& r : method->references)
    if (!r.forward && r.target == request.object_id &&
        (r.type == has_component || (context_.types && context_.types->is_subtype(r.type, has_component))))
      component = true;
  if (!component) return status::BadMethodInvalid;
  if (!user_executable(ctx, *method)) return status::BadUserAccessDenied;
  // The declared inputs come from the method's InputArguments property. A method without one takes
  // no arguments, and any that are given are too many.
  std::vector<Argument> inputs;
  for (const auto& r : method->references) {
    if (!r.forward || r.type != has_property) continue;
    const Node* p = store_->store.find(r.target);
    if (!p || p->browse_name.name.str() != "InputArguments" || !p->value.value) continue;
    for (const auto& s : p->value.value->values)
      if (auto* e = std::get_if<ExtensionObject>(&s))
        if (auto* a = e->as<Argument>()) inputs.push_back(*a);
  }
  const auto& given = request.input_arguments;
  if (given.size() < inputs.size()) return status::BadArgumentsMissing;
  if (given.size() > inputs.size()) return status::BadTooManyArguments;
  bool mismatch = false;
  result.input_argument_results.assign(given.size(), status::Good);
  converted.clear();
  for (std::size_t i = 0; i < given.size(); ++i) {
    const BuiltinType target = builtin_of_data_type(inputs[i].data_type);
    std::optional<Variant> c;
    // An argument declared with a type that maps to no builtin, or with numeric id 24, is passed
    // through as given.
    if (target == BuiltinType::Null || inputs[i].data_type == NodeId::numeric(24)) c = given[i];
    else c = convert_variant(given[i], target);
    if (!c) {
      result.input_argument_results[i] = status::BadTypeMismatch;
      mismatch = true;
      // Keeps the converted list in step with the argument positions. All arguments are tried
      // before failing, so the client gets a status for each.
      converted.emplace_back();
    } else {
      converted.push_back(std::move(*c));
    }
  }
  if (mismatch) return status::BadInvalidArgument;
  // The per-argument results are only of use when one has failed.
  result.input_argument_results.clear();
  return status::Good;
}

// Runs each item in turn: check, look up the handler, invoke it. A failed item is given its status
// and the rest still run.
asio::awaitable<void> MemoryNodeManager::call(const RequestContext& ctx, std::span<CallItem> items) {
  for (auto& item : items) {
    std::vector<Variant> inputs;
    StatusCode s = status::Good;
    {
      // The lock covers the checks only. A handler may itself read or write the store, which would
      // deadlock if the lock were still held when it ran.
      std::shared_lock lock(store_->mutex);
      if (wants_call_validation()) s = validate_call(ctx, *item.request, *item.result, inputs);
      else inputs.assign(item.request->input_arguments.begin(), item.request->input_arguments.end());
    }
    if (s != status::Good) {
      item.result->status_code = s;
      continue;
    }
    auto it = methods_.find(item.request->method_id);
    if (it == methods_.end()) {
      item.result->status_code = status::BadMethodInvalid;
      continue;
    }
    std::vector<Variant> outputs;
    item.result->status_code = it->second(ctx, inputs, outputs);
    item.result->output_arguments = Array<Variant>(std::move(outputs));
  }
  co_return;
}

}  // namespace ua::server
