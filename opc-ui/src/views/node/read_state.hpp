#pragma once
// What the front end has read about one node of a connection: its references, its attribute
// results, its properties and DataType name, and the requests still waiting for an answer.
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "opc/engine/ids.hpp"
#include "opc/engine/outcomes.hpp"

namespace opc::ui {

enum class NodeReadKind : std::uint8_t { NodeClass = 0, Attributes = 1, References = 2, Properties = 3, DataTypeName = 4 };

// A property node asked for: its NodeId, its browse name's namespace index and the static name
// ("EURange" or "EngineeringUnits").
struct PropertyTarget {
  NodeId node;
  std::uint16_t namespace_index = 0;
  std::string_view name;
};

// One request posted for a node and not answered yet.
struct NodeReadRequest {
  RequestId request;
  NodeReadKind kind = NodeReadKind::NodeClass;
  std::chrono::steady_clock::time_point posted{};  // attributes only
  std::vector<PropertyTarget> targets;             // properties only
};

struct NodeReferences {
  enum class State : std::uint8_t { Pending = 0, Loaded = 1, Failed = 2 };
  State state = State::Pending;
  std::vector<ReferenceInfo> list;  // Loaded
  std::string error;                // Failed
};

struct NodeReadState {
  std::optional<double> read_ms;
  NodeReferences references;
  std::vector<AttributeValue> attributes;  // in the order asked
  std::optional<std::string> attributes_error;
  // The error is the request's (no answer, a broken response), not the server's word on the
  // node: the page offers Read again, and the node is read again after a reconnect.
  bool request_failed = false;
  std::optional<std::string> data_type_name;
  std::map<std::string, DataValue, std::less<>> properties;
  std::optional<NodeClass> node_class;  // none until read
  // The Value's SourceTimestamp as the read before this one had it: the device clock is judged
  // only on a value whose source time moved since.
  std::optional<std::int64_t> earlier_value_source;
  // That read's ServerTimestamp: a source time that moved since changed after it, so only a
  // source time before it (or after this read's ServerTimestamp) tells of the device clock.
  std::optional<std::int64_t> earlier_value_server;
  std::vector<NodeReadRequest> pending;
  bool follow_ups_sent = false;
};

}  // namespace opc::ui
