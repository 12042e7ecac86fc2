#pragma once
// A node's summary for the node page: its label, description, type definition, children count,
// the attributes grid's rows as styled pieces, the EURange and EngineeringUnits rows, and its
// Value as a live item; with the decoders of the two engineering-unit properties.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "model/model.hpp"
#include "views/node/read_state.hpp"

namespace opc::ui {

enum class PieceKind : std::uint8_t {
  Plain = 0, Value = 1, Enumerated = 2, Quoted = 3, Secondary = 4, FailedStatus = 5, ValueStatus = 6,
};
struct StyledPiece {
  std::string text;
  PieceKind kind = PieceKind::Plain;
  friend bool operator==(const StyledPiece&, const StyledPiece&) = default;
};

struct AttributeRow {
  std::string name;
  std::vector<StyledPiece> pieces;
  std::string type_text;
  std::optional<NodeId> link;  // shown as the row's first value text, in the chosen notation
  AttributeId attribute = 0;
};

struct PropertyRow {
  std::string_view name;  // "EURange" or "EngineeringUnits"
  std::vector<StyledPiece> pieces;
};

using LiveItem = SubscriptionRow;

struct NodeSummary {
  std::optional<double> read_ms;
  std::optional<std::uint64_t> children;
  std::optional<double> minimum_sampling_ms;
  std::optional<LiveItem> value;
  std::string value_text;  // the DataValue panel's text of an array value; empty: the value's own
  std::string label;
  std::optional<std::string> description;
  std::vector<AttributeRow> rows;
  std::string data_type_text;
  std::vector<PropertyRow> properties;
  std::optional<std::string> type_definition;
  NodeId node_id;
  std::uint64_t read_value_ids = 0;
  std::optional<std::pair<std::uint8_t, std::uint8_t>> access;  // AccessLevel, UserAccessLevel
  bool access_known = false;  // both levels rendered: one alone says nothing of the session's rights
  bool historizing = false;
  NodeClass node_class = NodeClass::Unspecified;
};

NodeSummary build_node_summary(const NodeId& node, const NodeReadState& state);

// Walks a reference list for the forward HasProperty references named "EURange" or
// "EngineeringUnits"; each call gives the next one, none at the end.
class PropertyTargets {
 public:
  explicit PropertyTargets(std::span<const ReferenceInfo> references) : references_(references) {}
  std::optional<PropertyTarget> next();

 private:
  std::span<const ReferenceInfo> references_;
  std::size_t at_ = 0;
};
std::vector<PropertyTarget> property_targets(std::span<const ReferenceInfo> references);

// The (low, high) of a binary Range body of at least 16 bytes, both bounds finite; else none.
std::optional<std::pair<double, double>> eurange_from_value(const VariantValue& value);
// The DisplayName text of a binary EUInformation body; none when it is cut short or has none.
std::optional<std::string> eu_information_text(const VariantValue& value);

// The NodeId in index form: "ns=2;" (left out for namespace 0) and the identifier.
std::string node_id_index_text(const NodeId& node);
// The name of a NodeClass mask value with exactly one bit of 0 to 7 set, else "Unspecified".
std::string_view node_class_name(std::int64_t mask);
// The class of a NodeClass result that is Good (or without status) and a scalar Int32 naming one
// class; none otherwise.
std::optional<NodeClass> node_class_of(const DataValue& result);
// The built-in DataType name of ns=0 ids 1 to 29; none for any other NodeId.
std::optional<std::string_view> builtin_data_type_name(const NodeId& data_type);

}  // namespace opc::ui
