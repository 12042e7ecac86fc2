#pragma once
// A node manager over an in-memory node store: the nodes of its namespaces with their forward
// and inverse references, behind a reader-writer lock that outside writers share, and the
// standard Read, Browse, Write and Call over it.
#include <functional>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <unordered_map>
#include <vector>

#include "ua/server/node_manager.hpp"

namespace ua::server {

namespace attribute {
inline constexpr std::uint32_t NodeId = 1, NodeClass = 2, BrowseName = 3, DisplayName = 4, Description = 5,
                               WriteMask = 6, UserWriteMask = 7, IsAbstract = 8, Symmetric = 9, InverseName = 10,
                               ContainsNoLoops = 11, EventNotifier = 12, Value = 13, DataType = 14, ValueRank = 15,
                               ArrayDimensions = 16, AccessLevel = 17, UserAccessLevel = 18,
                               MinimumSamplingInterval = 19, Historizing = 20, Executable = 21, UserExecutable = 22;
}
namespace access {
inline constexpr std::uint8_t CurrentRead = 1, CurrentWrite = 2, HistoryRead = 4, HistoryWrite = 8;
}
// The WriteMask bit of each writable attribute.
std::uint32_t write_mask_bit(std::uint32_t attribute_id);

struct Reference {
  NodeId type;
  bool forward = true;
  NodeId target;
  bool operator==(const Reference&) const = default;
};

struct Node {
  NodeId id;
  NodeClass node_class = NodeClass::Object;
  QualifiedName browse_name;
  LocalizedText display_name;
  LocalizedText description;
  std::uint32_t write_mask = 0;
  std::uint32_t user_write_mask = 0;
  // Variables and VariableTypes
  DataValue value;
  NodeId data_type;
  std::int32_t value_rank = -1;
  std::vector<std::uint32_t> array_dimensions;
  std::uint8_t access_level = access::CurrentRead;
  double minimum_sampling_interval = 0;
  bool historizing = false;
  // A value read afresh on every Read (the server's clock, its status), instead of `value`.
  std::function<DataValue()> value_source;
  // Methods
  bool executable = true;
  // Types and views
  bool is_abstract = false;
  bool symmetric = false;
  LocalizedText inverse_name;
  bool contains_no_loops = false;
  std::uint8_t event_notifier = 0;
  std::vector<Reference> references;

  std::optional<NodeId> type_definition() const;
};

class NodeStore {
 public:
  enum class Insert { Inserted, NodeIdTaken };
  // Adds the node, and the inverse of each of its references to targets in this store.
  Insert insert(Node node);
  // Adds a reference and its inverse (each where its node is in this store).
  void add_reference(const NodeId& source, const NodeId& type, const NodeId& target);
  const Node* find(const NodeId& id) const;
  Node* find_mut(const NodeId& id);
  bool set_value(const NodeId& id, DataValue value);
  std::size_t size() const { return nodes_.size(); }
  template <class F>
  void for_each(F&& f) const {
    for (const auto& [id, node] : nodes_) f(node);
  }
  // Namespaces recorded by the store's owner: (index, URI).
  void add_namespace(std::uint16_t index, std::string uri) { namespaces_.emplace_back(index, std::move(uri)); }
  const std::vector<std::pair<std::uint16_t, std::string>>& namespaces() const { return namespaces_; }
  // The references of this store's nodes toward `target`, a node outside it: (source, reference).
  std::vector<std::pair<NodeId, Reference>> references_toward(const NodeId& target) const;

 private:
  std::unordered_map<NodeId, Node, NodeIdHash> nodes_;
  std::unordered_map<NodeId, std::vector<std::pair<NodeId, Reference>>, NodeIdHash> toward_;
  std::vector<std::pair<std::uint16_t, std::string>> namespaces_;
};

// A node store with the lock that guards it, shared by a manager and the writers outside it.
struct SharedNodeStore {
  mutable std::shared_mutex mutex;
  NodeStore store;
};

// Reads one attribute of a node, as the standard Read does; `user_access_level` is the level the
// authenticator gives the user.
DataValue read_attribute(const Node& node, const ReadValueId& request, TimestampsToReturn timestamps,
                         std::uint8_t user_access_level, bool user_executable);

class MemoryNodeManager : public NodeManager {
 public:
  MemoryNodeManager(std::string name, std::shared_ptr<SharedNodeStore> store);
  // Owns the nodes of the store's namespaces (the store's own list).
  bool owns_node(const NodeId& id) const override;
  std::string name() const override { return name_; }
  std::vector<NamespaceDescription> namespaces_for_user(const RequestContext&) const override;
  void init(TypeTree& types, const ServerContext& context) override;
  std::vector<ReferenceDescription> references_toward(const NodeId& target) const override;
  std::optional<ReferenceDescription> describe_node(const NodeId& id) const override;

  asio::awaitable<void> read(const RequestContext& ctx, double max_age, TimestampsToReturn timestamps,
                             std::span<ReadItem> items) override;
  asio::awaitable<void> write(const RequestContext& ctx, std::span<WriteItem> items) override;
  asio::awaitable<void> browse(const RequestContext& ctx, std::span<BrowseItem> items) override;
  asio::awaitable<void> register_nodes(const RequestContext& ctx, std::span<RegisterItem> items) override;
  asio::awaitable<void> unregister_nodes(const RequestContext& ctx, std::span<const NodeId> nodes) override;
  asio::awaitable<void> call(const RequestContext& ctx, std::span<CallItem> items) override;

  const std::shared_ptr<SharedNodeStore>& store() const { return store_; }

  // The standard checks of a write: node, user access, value present, DataType or a subtype,
  // WriteMask, IndexRange. Good when the write may go on.
  StatusCode validate_write(const RequestContext& ctx, const Node& node, const WriteValue& request) const;
  // The standard checks of a call; on success the arguments converted to the declared types.
  StatusCode validate_call(const RequestContext& ctx, const CallMethodRequest& request, CallMethodResult& result,
                           std::vector<Variant>& converted) const;

  // A method's handler: the converted inputs in, the outputs and the call's status out.
  using MethodHandler = std::function<StatusCode(const RequestContext&, const std::vector<Variant>& inputs,
                                                 std::vector<Variant>& outputs)>;
  void set_method_handler(const NodeId& method, MethodHandler handler);

 protected:
  // Applies a validated write to the store (the lock held for writing).
  virtual StatusCode apply_write(Node& node, const WriteValue& request);
  std::uint8_t user_access_level(const RequestContext& ctx, const Node& node) const;
  bool user_executable(const RequestContext& ctx, const Node& node) const;

  std::string name_;
  std::shared_ptr<SharedNodeStore> store_;
  std::unordered_map<NodeId, MethodHandler, NodeIdHash> methods_;
};

// Whether a reference description passes a Browse's direction, reference type, node class
// masks; `types` judges subtypes.
bool browse_accepts(const BrowseDescription& d, const NodeId& reference_type, bool forward, NodeClass target_class,
                    const TypeTree& types);
// Fills the fields of a reference description that the result mask leaves out.
void apply_result_mask(ReferenceDescription& r, std::uint32_t mask);

}  // namespace ua::server
