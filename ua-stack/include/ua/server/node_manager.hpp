#pragma once
// The interface by which the server hands each service's items to the node manager that owns
// them, with the default answer of every slot, and the server context managers are built with.
#include <asio/awaitable.hpp>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <typeindex>
#include <vector>

#include "ua/server/namespace_table.hpp"
#include "ua/server/notifier.hpp"
#include "ua/server/request_context.hpp"
#include "ua/server/type_tree.hpp"
#include "ua/types/generated.hpp"

namespace ua::server {

class Authenticator;
class EventNotification;

// What the server shares with its node managers while it is built and while it serves.
struct ServerContext {
  std::shared_ptr<NamespaceTable> namespaces;
  std::shared_ptr<TypeTree> types;
  std::shared_ptr<Authenticator> authenticator;
  // Hands new values to the monitored items; set once the server is built.
  std::shared_ptr<SubscriptionNotifier> notifier;
  // Raises events to the event items; set once the server is built.
  std::shared_ptr<EventNotification> events;
  // Every reference of a node as the server's routed Browse gives it (all managers, both
  // directions), for walks that cross managers; set once the server is built.
  // Bad_NodeIdUnknown when no manager holds the node.
  // Describes a node of any manager, for references across managers.
  std::function<std::optional<ReferenceDescription>(const NodeId&)> describe;
  std::function<asio::awaitable<std::expected<std::vector<ReferenceDescription>, StatusCode>>(const RequestContext&,
                                                                                              const NodeId&)>
      references;
};

struct NamespaceDescription {
  std::uint16_t index = 0;
  std::string uri;
};

// One item of a service, the request's part and the result the manager fills in.
struct ReadItem {
  const ReadValueId* request;
  DataValue* result;
};
struct WriteItem {
  const WriteValue* request;
  StatusCode* result;
};
// Browse: the manager lists the node's references that pass the description's filters (every
// one, unpaged); the server pages them.
struct BrowseItem {
  const BrowseDescription* request;
  StatusCode* status;
  std::vector<ReferenceDescription>* references;
};
struct TranslateItem {
  const BrowsePath* request;
  BrowsePathResult* result;
};
struct CallItem {
  const CallMethodRequest* request;
  CallMethodResult* result;
};
struct RegisterItem {
  const NodeId* request;
  NodeId* result;
};

// What a history handler keeps between two HistoryRead calls. The server holds it opaque,
// under a random token, per session; a handler recognises its own by its type.
class HistoryCursor {
 public:
  virtual ~HistoryCursor() = default;
};

struct HistoryItem {
  const HistoryReadValueId* request;
  HistoryReadResult* result;
  // The cursor of the request's continuation point, when it named one.
  std::shared_ptr<HistoryCursor> cursor;
  // Set by the handler when more remains: the server stores it and returns its token.
  std::shared_ptr<HistoryCursor> next;
};
struct HistoryRequest {
  TimestampsToReturn timestamps = TimestampsToReturn::Source;
  bool release = false;
};

class NodeManager : public std::enable_shared_from_this<NodeManager> {
 public:
  virtual ~NodeManager() = default;

  std::shared_ptr<NodeManager> as_object() { return shared_from_this(); }
  virtual std::type_index concrete_type() const { return typeid(*this); }
  virtual bool owns_node(const NodeId& id) const = 0;
  // Whether this manager answers the Calls of a method another manager describes (the standard
  // condition methods of namespace 0): such a Call comes here wherever the manager stands in the
  // list, and every other service of that node goes on to the node's next owner.
  virtual bool claims_method(const NodeId& /*method_id*/) const { return false; }
  virtual std::string name() const = 0;
  virtual bool owns_server_events() const { return false; }
  virtual bool handle_new_node(const NodeId& /*parent*/) const { return false; }
  virtual std::vector<NamespaceDescription> namespaces_for_user(const RequestContext&) const { return {}; }
  virtual void init(TypeTree& /*types*/, const ServerContext& /*context*/) {}
  // The references this manager holds toward `target`, a node it does not own, as Browse of
  // `target` lists them (the reference's direction seen from `target`).
  virtual std::vector<ReferenceDescription> references_toward(const NodeId& /*target*/) const { return {}; }
  // A node of this manager as a reference to it describes it (NodeId, BrowseName, DisplayName,
  // NodeClass, TypeDefinition), for the references other managers hold toward it.
  virtual std::optional<ReferenceDescription> describe_node(const NodeId& /*id*/) const { return std::nullopt; }

  virtual asio::awaitable<void> read(const RequestContext& ctx, double max_age, TimestampsToReturn timestamps,
                                     std::span<ReadItem> items);
  virtual asio::awaitable<void> history_read_raw_modified(const RequestContext& ctx, const ReadRawModifiedDetails& details,
                                                          const HistoryRequest& request, std::span<HistoryItem> items);
  virtual asio::awaitable<void> history_read_processed(const RequestContext& ctx, const ReadProcessedDetails& details,
                                                       const HistoryRequest& request, std::span<HistoryItem> items);
  virtual asio::awaitable<void> history_read_at_time(const RequestContext& ctx, const ReadAtTimeDetails& details,
                                                     const HistoryRequest& request, std::span<HistoryItem> items);
  // The server has checked the details' event filter (select clauses against the type tree).
  virtual asio::awaitable<void> history_read_events(const RequestContext& ctx, const ReadEventDetails& details,
                                                    const HistoryRequest& request, std::span<HistoryItem> items);
  virtual asio::awaitable<void> history_read_annotations(const RequestContext& ctx,
                                                         const ReadAnnotationDataDetails& details,
                                                         const HistoryRequest& request, std::span<HistoryItem> items);
  virtual asio::awaitable<void> write(const RequestContext& ctx, std::span<WriteItem> items);
  virtual asio::awaitable<StatusCode> history_update(const RequestContext& ctx);
  virtual asio::awaitable<void> browse(const RequestContext& ctx, std::span<BrowseItem> items);
  // The default walks each path through the server's routed references.
  virtual asio::awaitable<void> translate_browse_paths(const RequestContext& ctx, std::span<TranslateItem> items);
  virtual asio::awaitable<void> register_nodes(const RequestContext& ctx, std::span<RegisterItem> items);
  virtual asio::awaitable<void> unregister_nodes(const RequestContext& ctx, std::span<const NodeId> nodes);
  virtual asio::awaitable<StatusCode> create_monitored_items(const RequestContext& ctx);
  virtual asio::awaitable<StatusCode> modify_monitored_items(const RequestContext& ctx);
  virtual asio::awaitable<StatusCode> set_monitoring_mode(const RequestContext& ctx);
  virtual asio::awaitable<StatusCode> delete_monitored_items(const RequestContext& ctx);
  virtual asio::awaitable<StatusCode> query(const RequestContext& ctx);
  // Whether the server checks a Call against the address space (the method is a component of
  // the object, executable for the user, the argument count) before `call`.
  virtual bool wants_call_validation() const { return true; }
  virtual asio::awaitable<void> call(const RequestContext& ctx, std::span<CallItem> items);
  virtual asio::awaitable<StatusCode> add_nodes(const RequestContext& ctx);
  virtual asio::awaitable<StatusCode> add_references(const RequestContext& ctx);
  virtual asio::awaitable<StatusCode> delete_nodes(const RequestContext& ctx);
  virtual void remove_references_to_deleted(const std::vector<NodeId>& /*deleted*/) {}
  virtual asio::awaitable<StatusCode> delete_references(const RequestContext& ctx);

 protected:
  // Set by the server before `init`.
  friend class ServerCore;
  ServerContext context_;
};

using NodeManagerBuilder = std::function<std::shared_ptr<NodeManager>(const ServerContext&)>;

}  // namespace ua::server
