/*
 * Builds the node store for namespace 0 from a compiled-in table and fills in the values that
 * describe this server. core_store first inserts every row as a node, then gives some of them
 * either a fixed value or a function that computes one. CoreNodeManager hands the finished store
 * to MemoryNodeManager and answers which ids belong to it. The functions hold shared ownership of
 * the facts, so they do not depend on the caller keeping them.
 */
#include "ua/server/core_namespace.hpp"

#include <algorithm>
#include <mutex>

namespace ua::server {

namespace {

// One node of the table. A 0 in `parent` means no parent reference, and a 0 in `type_definition`
// or `data_type` asks core_store for its default. `inverse_name` must not be null, because its
// first character is read; an empty string means none.
struct Ns0Row {
  std::uint8_t node_class;
  std::uint32_t id;
  const char* name;
  std::uint32_t parent;
  std::uint32_t reference;
  std::uint32_t type_definition;
  std::uint32_t data_type;
  std::int32_t value_rank;
  bool is_abstract;
  bool symmetric;
  const char* inverse_name;
};

constexpr Ns0Row ns0_rows[] = {
#include "ua_ns0_data.inc"
};

// Stamps the value with the time of this call: a fixed value carries the time the store was built,
// a computed one the time its function ran.
DataValue good(Variant v) {
  DataValue d;
  d.value = std::move(v);
  d.status = status::Good;
  d.source_timestamp = now_as_date_time();
  return d;
}

Variant strings(const std::vector<std::string>& texts) {
  std::vector<Scalar> values;
  for (const auto& t : texts) values.emplace_back(String(t));
  return Variant::array(BuiltinType::String, std::move(values));
}

void set(NodeStore& store, std::uint32_t id, Variant v) { store.set_value(NodeId::numeric(id), good(std::move(v))); }

// An id that the table lacks is passed over silently, so a mistyped id shows up only as a node
// without its value.
void set_source(NodeStore& store, std::uint32_t id, std::function<DataValue()> source) {
  if (Node* n = store.find_mut(NodeId::numeric(id))) n->value_source = std::move(source);
}

// The rows have to be inserted before the values, since set_source looks up nodes that already
// exist. The store is still local here, so it is filled without taking its mutex.
std::shared_ptr<SharedNodeStore> core_store(const ServerContext& context, const std::shared_ptr<const ServerFacts>& facts) {
  auto shared = std::make_shared<SharedNodeStore>();
  auto& store = shared->store;
  store.add_namespace(0, std::string(opc_ua_namespace_uri));
  for (const auto& row : ns0_rows) {
    Node n;
    n.id = NodeId::numeric(row.id);
    n.node_class = static_cast<NodeClass>(row.node_class);
    n.browse_name = QualifiedName{0, String(row.name)};
    n.display_name = LocalizedText{String(), String(row.name)};
    // The reference is stored on the child and points backwards (`false`) to the parent; this loop
    // adds no forward one to the parent.
    if (row.parent != 0) n.references.push_back({NodeId::numeric(row.reference), false, NodeId::numeric(row.parent)});
    std::uint32_t type = row.type_definition;
    if (n.node_class == NodeClass::Object && type == 0) type = 61;
    // A Variable without a type gets 68 when it hangs on its parent by reference 46, and 63
    // otherwise. Classes other than Object and Variable keep 0 and so get no type reference.
    if (n.node_class == NodeClass::Variable && type == 0) type = row.reference == 46 ? 68 : 63;
    if (type != 0) n.references.push_back({NodeId::numeric(40), true, NodeId::numeric(type)});
    if (n.node_class == NodeClass::Variable || n.node_class == NodeClass::VariableType) {
      n.data_type = NodeId::numeric(row.data_type ? row.data_type : 24);
      n.value_rank = row.value_rank;
      // A one-dimensional array gets one dimension of 0, which in OPC UA means that its length is
      // not fixed.
      if (row.value_rank == 1) n.array_dimensions = {0};
    }
    n.is_abstract = row.is_abstract;
    n.symmetric = row.symmetric;
    if (row.inverse_name[0]) n.inverse_name = LocalizedText{String(), String(row.inverse_name)};
    store.insert(std::move(n));
  }
  const auto& s = facts->settings;
  const auto& b = s.build_info;
  set(store, 2254, strings({s.application_uri}));
  // Reads the URIs at each call, so namespaces registered after this store was built are listed
  // too.
  set_source(store, 2255, [ns = context.namespaces] { return good(strings(ns->uris())); });
  // Captures `facts` by value, not the local references `s` and `b`, because it runs long after
  // this function has returned.
  auto status_value = [facts] {
    ServerStatusDataType st;
    st.start_time = facts->start_time;
    st.current_time = now_as_date_time();
    st.state = 0;  // Running
    st.build_info = facts->settings.build_info;
    return st;
  };
  // The whole status is assembled again for each read, so its current time moves on while the
  // start time stays.
  set_source(store, 2256, [status_value] {
    return good(Variant(BuiltinType::ExtensionObject, ExtensionObject::from(status_value())));
  });
  set(store, 2257, Variant(BuiltinType::DateTime, facts->start_time));
  set_source(store, 2258, [] { return good(Variant(BuiltinType::DateTime, now_as_date_time())); });
  set(store, 2259, Variant(BuiltinType::Int32, std::int32_t{0}));
  set(store, 2260, Variant(BuiltinType::ExtensionObject, ExtensionObject::from(b)));
  set(store, 2261, Variant(BuiltinType::String, b.product_name));
  set(store, 2262, Variant(BuiltinType::String, b.product_uri));
  set(store, 2263, Variant(BuiltinType::String, b.manufacturer_name));
  set(store, 2264, Variant(BuiltinType::String, b.software_version));
  set(store, 2265, Variant(BuiltinType::String, b.build_number));
  set(store, 2266, Variant(BuiltinType::DateTime, b.build_date));
  set(store, 2992, Variant(BuiltinType::UInt32, std::uint32_t{0}));
  set(store, 2993, Variant(BuiltinType::LocalizedText, LocalizedText{}));
  set(store, 2267, Variant(BuiltinType::Byte, std::uint8_t{255}));
  set(store, 2994, Variant(BuiltinType::Boolean, false));
  set(store, 2269, strings({"http://opcfoundation.org/UA-Profile/Server/StandardUA2017"}));
  set(store, 2271, strings({"en"}));
  set(store, 2272, Variant(BuiltinType::Double, s.min_sampling_interval_ms));
  set(store, 2735, Variant(BuiltinType::UInt16, static_cast<std::uint16_t>(s.max_browse_continuation_points)));
  set(store, 2737, Variant(BuiltinType::UInt16, static_cast<std::uint16_t>(s.max_history_continuation_points)));
  for (std::uint32_t id : {11705u, 11707u, 11709u, 11710u, 11712u})
    set(store, id, Variant(BuiltinType::UInt32, std::uint32_t{0}));
  set(store, 11714, Variant(BuiltinType::UInt32, s.max_monitored_items_per_call));
  // The summary is on only when some user may read it: with nobody allowed, every client would
  // read counters it is refused.
  const bool readable = std::any_of(s.user_tokens.begin(), s.user_tokens.end(),
                                    [](const UserToken& u) { return u.diagnostics; });
  set(store, 2294, Variant(BuiltinType::Boolean, readable));
  return shared;
}

}  // namespace

CoreNodeManager::CoreNodeManager(const ServerContext& context, std::shared_ptr<const ServerFacts> facts)
    : MemoryNodeManager("core", core_store(context, facts)) {}

// Other namespaces are turned down before the lock is taken. For namespace 0 the id must really be
// in the store, so an unknown id there is not claimed.
bool CoreNodeManager::owns_node(const NodeId& id) const {
  if (id.namespace_index != 0) return false;
  std::shared_lock lock(store_->mutex);
  return store_->store.find(id) != nullptr;
}

}  // namespace ua::server
