/*
 * Plain records that carry work from the front end to the engine; nothing here runs. The poster
 * picks the ids and puts them in the record, so it can know an id before the engine has handled
 * the command. A record becomes one alternative of `OpcEngineCommand`, which is the payload of the
 * engine channel's `EngineMessage` and also the element type of each connection's own queue.
 * Handlers tell commands apart by type alone, so records with the same members still need separate
 * structs.
 */
#pragma once
// The 34 commands the front end posts to the OPC UA engine, their parameter records, the stop
// message beside them, and their developer texts (secrets masked).
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "opc/codec/values.hpp"
#include "opc/engine/ids.hpp"
#include "opc/engine/profile.hpp"
#include "opc/engine/sim_control.hpp"
#include "opc/nodeid/node_id.hpp"

namespace opc {

// Handles are the client's own names for items. A block from `EngineIdCounters::new_items` is
// consecutive: with the counter at 5, asking for 3 returns 6 and reserves 6, 7 and 8. Keeping such
// a block in rising order lets `HandleIndex` hold it as one run.
struct ItemRequest {
  ItemHandle handle;
  NodeId node;
  std::optional<std::string> display_name;
  double sampling_ms = 0;
  std::uint32_t queue_size = 1;
  // Decides which value a full queue loses. With `queue_size` 3 and values 1, 2, 3, 4 waiting,
  // true leaves 2, 3, 4; with the default size of 1 the newest value stays.
  bool discard_oldest = true;
};
// An empty optional means that no new value is given, which a plain 0 could not express because 0
// is itself a valid sampling interval.
struct ItemChange {
  ItemHandle handle;
  std::optional<double> sampling_ms;
  std::optional<std::uint32_t> queue_size;
};
// Values follow position, from `EventId` = 0 to `HighLimit` = 18, so an insertion in the middle
// renumbers those after it.
enum class EventField : std::uint8_t {
  EventId, EventType, SourceNode, SourceName, Time, ReceiveTime, Message, Severity, ConditionId, ConditionName,
  Retain, EnabledState, ActiveState, AckedState, ConfirmedState, Comment, ClientUserId, InputNode, HighLimit,
};
struct EventFilter {
  std::vector<EventField> fields;
  std::vector<NodeId> of_types;
};
// The standard attribute ids 1 (NodeId) to 27 (AccessLevelEx).
using AttributeId = std::uint8_t;
enum class Aggregate : std::uint8_t { Average, Minimum, Maximum, Interpolative, Count, TimeAverage };
struct HistoryRaw {
  DateTime start, end;
  std::uint32_t max_values = 0;
  bool return_bounds = false;
};
struct HistoryProcessed {
  DateTime start, end;
  double interval_ms = 0;
  Aggregate aggregate = Aggregate::Average;
};
using HistoryDetails = std::variant<HistoryRaw, HistoryProcessed>;
// Keeps the node and the original details beside the continuation point, because an OPC UA
// HistoryRead that continues still names both. The variant also records whether the read was raw
// or processed.
struct HistoryCursor {
  NodeId node;
  HistoryDetails details;
  ByteString continuation_point;
};

namespace cmd {
struct Connect { ConnId conn; ConnectionProfile profile; };
struct TestConnect { ConnId conn; ConnectionProfile profile; };
struct PersistTestTrust { std::string thumbprint_sha1; };
struct Disconnect { ConnId conn; };
struct Browse { ConnId conn; RequestId request; NodeId node; };
struct Read { ConnId conn; RequestId request; std::vector<NodeId> nodes; std::vector<AttributeId> attributes; };
struct BrowseReferences { ConnId conn; RequestId request; NodeId node; };
// The children of several nodes already in the connection's NodeTable, in as few Browses as the server allows.
struct BrowseNodes { ConnId conn; RequestId request; std::vector<NodeId> nodes; };
// The optionals separate "not specified" from a number. The two counts are in publishing
// intervals, not milliseconds: at 500 ms, a keep-alive count of 10 spans 5 s.
struct CreateSubscription {
  ConnId conn; SubId sub; std::optional<double> publishing_ms; std::vector<ItemRequest> items;
  std::optional<std::uint32_t> keep_alive_count; std::optional<std::uint32_t> lifetime_count;
};
struct AddItems { ConnId conn; SubId sub; std::vector<ItemRequest> items; };
struct RemoveItems { ConnId conn; SubId sub; std::vector<ItemHandle> items; };
struct ModifyItems { ConnId conn; SubId sub; std::vector<ItemChange> items; };
struct ModifySubscription { ConnId conn; SubId sub; double publishing_ms = 0; };
struct DeleteSubscription { ConnId conn; SubId sub; };
struct SetPublishing { ConnId conn; SubId sub; bool enabled = true; };
struct Write {
  ConnId conn; RequestId request; NodeId node; VariantValue value; std::optional<std::string> index_range;
  bool read_back = false;
};
struct Call { ConnId conn; RequestId request; NodeId object; NodeId method; std::vector<VariantValue> inputs; };
struct ReadMethodArguments { ConnId conn; RequestId request; NodeId method; };
struct HistoryReadRaw {
  ConnId conn; RequestId request; NodeId node; DateTime start; DateTime end; std::uint32_t max_values = 0;
  bool return_bounds = false;
};
struct HistoryReadProcessed {
  ConnId conn; RequestId request; NodeId node; DateTime start; DateTime end; double interval_ms = 0;
  Aggregate aggregate = Aggregate::Average;
};
struct HistoryReadNext { ConnId conn; RequestId request; HistoryCursor cursor; };
// For a read given up before its end: a server holds resources for an open continuation point
// until it is used up, released or the session closes.
struct HistoryRelease { ConnId conn; RequestId request; HistoryCursor cursor; };
// Has a request id but no connection, so an answer can be matched only by `request`.
struct GetEndpoints { RequestId request; std::string url; };
struct TrustCertificate { ConnId conn; bool permanent = false; };
struct RejectCertificate { ConnId conn; };
struct ForgetRejected { std::string thumbprint_sha1; };
struct RenewOwnCertificate {};
struct CreateEventSubscription { ConnId conn; SubId sub; NodeId notifier; double publishing_ms = 0; EventFilter filter; };
struct ConditionRefresh { ConnId conn; RequestId request; SubId sub; };
// `event_id` names one particular event of the condition, so it has to come from the condition's
// latest event, as `ConditionRow::event_id` keeps it.
struct Acknowledge { ConnId conn; RequestId request; NodeId condition; ByteString event_id; std::string comment; };
struct Confirm { ConnId conn; RequestId request; NodeId condition; ByteString event_id; std::string comment; };
struct SetSimFault { SimFault fault = SimFault::SensorFailure; bool enabled = false; };
// The shared pointer keeps the control alive while the command waits in a queue; a dropped command
// gives up its share.
struct AttachSimulator { std::shared_ptr<SimControl> control; };
struct StartRecording {
  ConnId conn; std::filesystem::path root; std::string name; std::string server;
  std::vector<std::pair<NodeId, std::string>> units;
};
struct StopRecording { ConnId conn; };
}  // namespace cmd

using OpcEngineCommand = std::variant<
    cmd::Connect, cmd::TestConnect, cmd::PersistTestTrust, cmd::Disconnect, cmd::Browse, cmd::Read,
    cmd::BrowseReferences, cmd::CreateSubscription, cmd::AddItems, cmd::RemoveItems, cmd::ModifyItems,
    cmd::ModifySubscription, cmd::DeleteSubscription, cmd::SetPublishing, cmd::Write, cmd::Call,
    cmd::ReadMethodArguments, cmd::HistoryReadRaw, cmd::HistoryReadProcessed, cmd::HistoryReadNext,
    cmd::HistoryRelease, cmd::GetEndpoints, cmd::TrustCertificate, cmd::RejectCertificate, cmd::ForgetRejected,
    cmd::RenewOwnCertificate, cmd::CreateEventSubscription, cmd::ConditionRefresh, cmd::Acknowledge, cmd::Confirm,
    cmd::SetSimFault, cmd::AttachSimulator, cmd::StartRecording, cmd::StopRecording, cmd::BrowseNodes>;
// Stops the build when the list changes without this number. A new struct in `cmd` does not trip
// it: until it is listed in the variant it cannot be posted. Alternative indexes follow the list,
// not the declarations, so `BrowseNodes` is 34, the last.
static_assert(std::variant_size_v<OpcEngineCommand> == 35);

// What the engine channel carries: a command, or the request to shut down.
struct EngineStop {};
using EngineMessage = std::variant<OpcEngineCommand, EngineStop>;

// The connection a command names, if any.
std::optional<ConnId> command_conn(const OpcEngineCommand& command);
// The request id of a request command, if it is one.
std::optional<RequestId> command_request(const OpcEngineCommand& command);
// "Browse { conn: ConnId(7), request: RequestId(3), node: NodeId { ... } }".
std::string command_debug_text(const OpcEngineCommand& command);

}  // namespace opc
