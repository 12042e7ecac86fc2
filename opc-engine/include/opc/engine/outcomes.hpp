#pragma once
// The results a connection's requests store: values read, a browse done, a node's references,
// a method's arguments, a write, a call, a page of history, and a condition method's answer.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "opc/codec/values.hpp"
#include "opc/engine/commands.hpp"
#include "opc/engine/failure.hpp"
#include "opc/engine/node_table.hpp"
#include "opc/engine/shared.hpp"

namespace opc {

struct AttributeValue {
  NodeId node;
  AttributeId attribute = 0;
  DataValue value;
};
struct ReadValues : RequestPayload {
  std::vector<AttributeValue> values;  // in pair order
};

// The outcome of a Browse: the node's children are in the connection's NodeTable.
struct Browsed : RequestPayload {
  NodeId node;
};
// The outcome of BrowseNodes: the children of the nodes browsed are in the NodeTable; those of
// `failed` could not be had.
struct BrowsedNodes : RequestPayload {
  std::vector<NodeId> browsed;
  std::vector<std::pair<NodeId, EngineError>> failed;
};

struct ReferenceInfo {
  std::string reference_type_name;  // the type's BrowseName, or its NodeId text
  NodeId reference_type;
  bool is_forward = true;
  NodeId target;
  NodeName browse_name;
  NodeDisplayName display_name;
  NodeClass node_class = NodeClass::Unspecified;
  std::optional<NodeId> type_definition;
};
struct ReferenceList : RequestPayload {
  NodeId node;
  std::vector<ReferenceInfo> references;
};

struct ArgumentInfo {
  std::string name;
  NodeId data_type;
  std::int32_t value_rank = 0;
  std::vector<std::uint32_t> array_dimensions;
  std::string description;
  friend bool operator==(const ArgumentInfo&, const ArgumentInfo&) = default;
};
struct MethodArguments : RequestPayload {
  std::vector<ArgumentInfo> inputs, outputs;
};

struct Written : RequestPayload {
  std::uint32_t status = 0;
  std::optional<DataValue> read_back;
};

struct Called : RequestPayload {
  std::uint32_t status = 0;
  std::vector<std::uint32_t> input_results;
  std::vector<VariantValue> outputs;
};

struct HistoryPage : RequestPayload {
  std::vector<DataValue> values;
  std::optional<HistoryCursor> next;
  NodeId node;
  HistoryDetails details;
  std::uint32_t status = 0;
};
struct HistoryReleased : RequestPayload {};

// A ConditionRefresh, Acknowledge or Confirm the server answered: its input argument results,
// the condition (ns=0;i=2782 for ConditionRefresh), the method's status and which method.
struct ConditionMethodResult : RequestPayload {
  std::vector<std::uint32_t> input_argument_results;
  NodeId node;
  std::uint32_t status = 0;
  ConditionMethod method = ConditionMethod::ConditionRefresh;
};

}  // namespace opc
