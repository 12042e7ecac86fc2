#pragma once
// The request tasks a connection's session task spawns: each waits for the session, makes its
// service calls and stores exactly one outcome under its request id. Includes Asio: engine
// sources only.
#include <asio/awaitable.hpp>

#include <memory>
#include <optional>
#include <vector>

#include "engine/conn/session_task.hpp"
#include "opc/engine/commands.hpp"
#include "opc/engine/outcomes.hpp"
#include "ua/types/generated.hpp"
#include "ua/types/data_value.hpp"

namespace opc {

// What every request task gets from the session task.
struct RequestContext {
  std::shared_ptr<EngineShared> shared;
  ConnId conn;
  std::shared_ptr<Watch<SessionState>> state;
  RequestId request;
};

asio::awaitable<void> read_request(RequestContext context, cmd::Read command);
asio::awaitable<void> browse_request(RequestContext context, cmd::Browse command);
asio::awaitable<void> browse_nodes_request(RequestContext context, cmd::BrowseNodes command);
asio::awaitable<void> references_request(RequestContext context, cmd::BrowseReferences command);
asio::awaitable<void> method_arguments_request(RequestContext context, cmd::ReadMethodArguments command);
asio::awaitable<void> write_request(RequestContext context, cmd::Write command);
asio::awaitable<void> call_request(RequestContext context, cmd::Call command);
asio::awaitable<void> history_read_request(RequestContext context, HistoryCursor cursor);
asio::awaitable<void> history_release_request(RequestContext context, HistoryCursor cursor);

// The cursor of a first page: the node, the details and no continuation point.
HistoryCursor first_history_cursor(const cmd::HistoryReadRaw& command);
HistoryCursor first_history_cursor(const cmd::HistoryReadProcessed& command);

// Stores one outcome: a payload or the failure.
template <class T>
void store_payload(const RequestContext& context, T payload) {
  store_result(*context.shared, context.request, context.conn,
               std::shared_ptr<const RequestPayload>(std::make_shared<T>(std::move(payload))));
}
inline void store_failure(const RequestContext& context, EngineError error) {
  store_result(*context.shared, context.request, context.conn, OutcomeFailed{std::move(error)});
}

// The pieces of the requests' results.
// BrowseName, DisplayName, NodeClass; none when the server gave none of the three.
std::optional<AddressNode> own_address_node(const NodeId& node, const std::vector<DataValue>& values);
ReferenceInfo reference_info(const ua::ReferenceDescription& reference);
// Names every entry of each type by the type's BrowseName where it could be read.
void name_reference_types(std::vector<ReferenceInfo>& references, const std::vector<NodeId>& types,
                          const std::vector<DataValue>& names);
std::vector<ArgumentInfo> argument_infos(const ua::DataValue& value);

// The connection's session; none once the failure to get it is stored as the outcome.
asio::awaitable<std::shared_ptr<SessionHandle>> session_or_fail(const RequestContext& context);

}  // namespace opc
