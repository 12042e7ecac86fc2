// The node summary: the label, the attribute rows and their pieces, the property rows and the
// Value as a live item, all from one node's read state.
#include "views/node/summary.hpp"

#include <bit>
#include <cmath>
#include <cstring>

#include <fmt/format.h>

#include "korv/text/unicode.hpp"
#include "opc/codec/status_codes.hpp"
#include "opc/codec/value_csv.hpp"
#include "model/text/value_text.hpp"
#include "model/text/value_status.hpp"

namespace opc::ui {
namespace {

using W = WireValue;
constexpr std::uint32_t has_type_definition = 40;
constexpr std::uint32_t has_modelling_rule = 37;
constexpr std::uint32_t has_property = 46;
constexpr std::uint32_t attribute_id_invalid = 0x80350000;
constexpr std::int64_t unix_epoch_ms = 11'644'473'600'000;

// Null both for a result without a value and for one that holds an array, so callers need a single
// test.
const W* scalar_of(const DataValue& result) { return result.value ? result.value->as_scalar() : nullptr; }
bool is_bad(const DataValue& result) { return result.status && (*result.status & 0x80000000u) != 0; }

bool is_ns0(const NodeId& node, std::uint32_t id) { return node.namespace_index == 0 && node.numeric_id() == id; }

// Returns the first entry for the attribute, or null when it was not read. The pointer leads into
// state.attributes and lasts as long as that vector is unchanged.
const AttributeValue* find(const NodeReadState& state, AttributeId attribute) {
  for (const AttributeValue& a : state.attributes) {
    if (a.attribute == attribute) return &a;
  }
  return nullptr;
}

// Takes LocalizedText or String. An empty text counts as none, which lets label_of go on to its
// next source instead of showing a blank label.
std::optional<std::string> nonempty_text(const DataValue& result) {
  const W* s = scalar_of(result);
  if (s == nullptr) return std::nullopt;
  std::optional<std::string> text;
  if (const auto* t = s->get_if<W::LocalizedText>()) text = t->text;
  if (const auto* t = s->get_if<W::String>()) text = *t;
  if (text && text->empty()) return std::nullopt;
  return text;
}

// Tries DisplayName (4), then BrowseName (3), then the node id, so there is a label even when
// neither attribute was read.
std::string label_of(const NodeId& node, const NodeReadState& state) {
  if (const AttributeValue* a = find(state, 4)) {
    if (auto text = nonempty_text(a->value)) return *text;
  }
  if (const AttributeValue* a = find(state, 3)) {
    const W* s = scalar_of(a->value);
    const auto* q = s != nullptr ? s->get_if<W::QualifiedName>() : nullptr;
    if (q != nullptr && q->name) return *q->name;
  }
  return node_id_index_text(node);
}

// For ranks outside the named ones the returned view points into scratch, which must therefore
// outlive the use of the result. Rank 3 gives "3 dimensions".
std::string_view value_rank_name(std::int32_t rank, std::string& scratch) {
  switch (rank) {
    case -3: return "ScalarOrOneDimension";
    case -2: return "Any";
    case -1: return "Scalar";
    case 0: return "OneOrMoreDimensions";
    case 1: return "OneDimension";
    default: scratch = fmt::format("{} dimensions", rank); return scratch;
  }
}

// The type to show when the read failed and there is no value to take it from; error_row uses it.
// Attributes without a fixed type here, such as Value (13), give an empty text.
std::string_view declared_type(AttributeId attribute) {
  switch (attribute) {
    case 1: case 14: return "NodeId";
    case 2: case 15: return "Int32";
    case 3: return "QualifiedName";
    case 4: case 5: case 10: return "LocalizedText";
    case 8: case 9: case 11: case 20: case 21: case 22: return "Boolean";
    case 12: case 17: case 18: return "Byte";
    case 16: return "UInt32[]";
    case 19: return "Double";
    default: return "";
  }
}

// Whole bounds are shown without decimals and others with two, so 100 gets 0 decimals and 0.5 gets
// 2.
std::string bound_text(double x) { return number_text(x, std::floor(x) == x ? 0 : 2); }

// Relies on the tags from SByte to UInt64 being contiguous; 2 to 9 are the built-in type ids of
// the same integer types.
bool is_integer_kind(const VariantValue& value) {
  if (const W* s = value.as_scalar()) return s->tag() >= W::SByte && s->tag() <= W::UInt64;
  if (const VariantArray* a = value.as_array()) return a->element_type >= 2 && a->element_type <= 9;
  return false;
}

// Integers get no decimals whatever the range. Otherwise the width of EURange decides: 0 to 5000
// gives 0 decimals, 0 to 100 gives 1, 0 to 5 gives 2. Without a range it is 2.
std::uint8_t decimals_for(const VariantValue& value, const std::optional<std::pair<double, double>>& range) {
  if (is_integer_kind(value)) return 0;
  if (!range) return 2;
  const double span = range->second - range->first;
  if (span >= 1000) return 0;
  if (span >= 10) return 1;
  return 2;
}

// Division in C++ truncates toward zero, so a negative remainder needs one step down: -1 tick
// gives 0, then -1 ms, before the epoch is subtracted.
std::int64_t ticks_to_unix_ms(std::int64_t ticks) {
  std::int64_t ms = ticks / 10'000;
  if (ticks % 10'000 != 0 && ticks < 0) --ms;  // rounding down
  return ms - unix_epoch_ms;
}

// Shared by the row builders while one summary is assembled. Besides returning rows, they write
// into summary, so the fields they read from it must be set before the first row is built.
struct RowContext {
  NodeSummary& summary;
  const NodeId& node;
  const NodeReadState& state;
  std::optional<std::pair<double, double>> range;
  std::uint8_t access_rendered = 0;  // bit 0 AccessLevel, bit 1 UserAccessLevel
};

// Fills the Value row and summary.value from the same result. It copies the label and description
// out of the summary, so both must already be there.
void value_pieces(RowContext& cx, const DataValue& result, AttributeRow& row) {
  LiveItem item;
  item.display_name = cx.summary.label;
  item.description = cx.summary.description.value_or(std::string());
  // A missing value becomes a null Variant, so item.value is engaged and can be dereferenced
  // below.
  item.value = result.value.value_or(VariantValue::null());
  item.node = cx.node;
  item.decimals = decimals_for(*item.value, cx.range);
  item.status = result.status.value_or(0);
  item.server_ms = result.server_timestamp ? ticks_to_unix_ms(*result.server_timestamp) : 0;
  // Without a source time the server time stands in for it.
  item.source_ms = result.source_timestamp ? ticks_to_unix_ms(*result.source_timestamp) : item.server_ms;
  // Skew is judged only when the source time differs from that of the read before. An unchanged
  // value keeps its old source time, which says nothing about the clock.
  if (result.source_timestamp && result.server_timestamp && cx.state.earlier_value_source &&
      *cx.state.earlier_value_source != *result.source_timestamp) {
    // The value changed between the read before and this one. A source time in that span is
    // the change's own time (a value written a while ago), not a sign of the device clock.
    const std::optional<std::int64_t> changed_after =
        cx.state.earlier_value_server ? std::optional(ticks_to_unix_ms(*cx.state.earlier_value_server)) : std::nullopt;
    // Say the read before was at server time 1000 and this one at 2000. A source time of 2300
    // gives a skew of +300, 1500 lies in the span and gives none, and 900 gives -100. If the
    // earlier server time is unknown, a source time of 1500 is measured against 2000 and gives
    // -500.
    if (item.source_ms > item.server_ms) item.clock_skew_ms = item.source_ms - item.server_ms;
    else if (!changed_after) item.clock_skew_ms = item.source_ms - item.server_ms;
    else if (item.source_ms < *changed_after) item.clock_skew_ms = item.source_ms - *changed_after;
  }
  // Called once the item's value, decimals, status and times are set, since the text is made from
  // the item.
  const CellText cell = value_cell_text(item);
  cx.summary.value_text.clear();
  const VariantValue& value = *item.value;
  if (const VariantArray* a = value.as_array()) {
    std::string text = array_value_text(*a);
    // The DataValue panel shows the array as the grid does.
    cx.summary.value_text = text;
    row.pieces.push_back({std::move(text), PieceKind::Value});
  } else if (const W* s = value.as_scalar()) {
    // Rests on the tags from SByte to Double being contiguous, with Float and Double after the
    // integers.
    const bool number = s->tag() >= W::SByte && s->tag() <= W::Double;
    if (s->tag() == W::Boolean) row.pieces.push_back({cell.text, PieceKind::Enumerated});
    else if (number || s->tag() == W::String || cell.kind != CellKind::Placeholder)
      row.pieces.push_back({cell.text, PieceKind::Value});
    else row.pieces.push_back({"...", PieceKind::Secondary});
  } else {
    row.pieces.push_back({"null", PieceKind::Secondary});
  }
  // True when either of the top two bits is set, that is, for a status that is not Good. Bad
  // results were sent to error_row by attribute_row, so what arrives here is an Uncertain value
  // shown together with its status.
  if (result.status && *result.status > 0x3FFFFFFFu) {
    row.pieces.push_back({" " + status_code_text(*result.status), PieceKind::ValueStatus});
  }
  // Done last, because value is a reference into item and the move would empty it.
  cx.summary.value = std::move(item);
}

// A built-in name comes first, then the name stored in the read state, then the type's node id.
// "?" means the DataType attribute gave no NodeId.
std::string data_type_name(const NodeReadState& state) {
  const AttributeValue* a = find(state, 14);
  const W* s = a != nullptr ? scalar_of(a->value) : nullptr;
  const auto* id = s != nullptr ? s->get_if<W::NodeId>() : nullptr;
  if (id == nullptr) return "?";
  if (auto name = builtin_data_type_name(*id)) return std::string(*name);
  if (state.data_type_name) return *state.data_type_name;
  return node_id_index_text(*id);
}

// A readable ValueRank decides alone: 1 and above is an array, while 0, -2 and -3, which also
// permit arrays, do not count as one. The value itself is consulted only when there is no rank.
bool is_array_node(const NodeReadState& state) {
  if (const AttributeValue* a = find(state, 15)) {
    const W* s = scalar_of(a->value);
    const auto* rank = s != nullptr ? s->get_if<W::Int32>() : nullptr;
    if (rank != nullptr) return *rank > 0;
  }
  if (const AttributeValue* a = find(state, 13)) return a->value.value && a->value.value->as_array() != nullptr;
  return false;
}

// Dereferences the status unchecked, so it may be called only with a result that has one;
// attribute_row makes sure with is_bad.
void error_row(const DataValue& result, AttributeRow& row) {
  const std::uint32_t code = *result.status;
  // This status says the node does not have the attribute, so the row is muted and reads as null
  // instead of being styled as a failure.
  if (code == attribute_id_invalid) {
    row.pieces = {{"null", PieceKind::Secondary}, {" Bad_AttributeIdInvalid", PieceKind::Secondary}};
  } else if (auto name = status_code_name(code)) {
    row.pieces = {{std::string(*name), PieceKind::FailedStatus}};
  } else {
    // An unnamed code is shown without its low 16 bits, which carry flags and not the code itself:
    // 0x8ABC0400 becomes "Bad_0x8ABC0000".
    row.pieces = {{fmt::format("Bad_0x{:08X}", code & 0xFFFF0000u), PieceKind::FailedStatus}};
  }
  row.type_text = std::string(declared_type(row.attribute));
}

// A null s is allowed and gives a "null" row. An empty text is shown as null too, and the locale,
// if there is one, follows in either case.
void localized_row(const W* s, AttributeRow& row) {
  const auto* t = s != nullptr ? s->get_if<W::LocalizedText>() : nullptr;
  row.type_text = "LocalizedText";
  if (t == nullptr) {
    row.pieces = {{"null", PieceKind::Secondary}};
    return;
  }
  if (t->text && !t->text->empty()) row.pieces.push_back({fmt::format("\"{}\"", *t->text), PieceKind::Quoted});
  else row.pieces.push_back({"null", PieceKind::Secondary});
  if (t->locale && !t->locale->empty()) row.pieces.push_back({" " + *t->locale, PieceKind::Secondary});
}

void set_access(RowContext& cx, AttributeId attribute, std::uint8_t level) {
  NodeSummary& summary = cx.summary;
  // Both levels start at 0, and the pair exists as soon as one of them has been read. A 0 in it is
  // therefore meaningful only once access_known is true.
  if (!summary.access) summary.access.emplace(0, 0);
  (attribute == 17 ? summary.access->first : summary.access->second) = level;
  // Bit 0 stands for attribute 17 and bit 1 for 18, so 3 means that both were read, in whichever
  // order they came.
  cx.access_rendered |= attribute == 17 ? 1u : 2u;
  summary.access_known = cx.access_rendered == 3u;
}

// The rows of the table by attribute and value kind; false when no rule matches.
bool typed_row(RowContext& cx, const AttributeValue& a, AttributeRow& row) {
  const W* s = scalar_of(a.value);
  // 255 stands for "no scalar" and matches none of the tags tested below, so each tag check also
  // protects the dereference of s that follows it.
  const auto tag = s != nullptr ? s->tag() : static_cast<W::Tag>(255);
  switch (a.attribute) {
    // The row links to the node being summarised and leaves its pieces empty; the value that was
    // read is not used.
    case 1:
      row.type_text = "NodeId";
      row.link = cx.node;
      return true;
    case 2:
      if (tag != W::Int32) return false;
      row.pieces = {{std::string(node_class_name(*s->get_if<W::Int32>())), PieceKind::Enumerated},
                    {fmt::format(" {}", *s->get_if<W::Int32>()), PieceKind::Secondary}};
      row.type_text = "Int32";
      return true;
    case 3: {
      if (tag != W::QualifiedName) return false;
      const auto* q = s->get_if<W::QualifiedName>();
      row.pieces = {{fmt::format("{}:{}", q->namespace_index, q->name.value_or(std::string())), PieceKind::Plain}};
      row.type_text = "QualifiedName";
      return true;
    }
    case 4:
      if (tag != W::LocalizedText) return false;
      localized_row(s, row);
      return true;
    case 5:
    // A value of another type gives a "null" row here, whereas case 4 returns false and leaves it
    // to the generic row.
    case 10: localized_row(tag == W::LocalizedText ? s : nullptr, row); return true;
    case 8: case 9: case 11: case 20: case 21: case 22:
      if (tag != W::Boolean) return false;
      row.pieces = {{*s->get_if<W::Boolean>() ? "true" : "false", PieceKind::Enumerated}};
      row.type_text = "Boolean";
      if (a.attribute == 20) cx.summary.historizing = *s->get_if<W::Boolean>();
      return true;
    case 12:
    case 17:
    case 18: {
      if (tag != W::Byte) return false;
      const std::uint8_t b = *s->get_if<W::Byte>();
      const std::string names = a.attribute == 12 ? flag_names_text(b, event_notifier_flags) : access_level_text(b);
      row.pieces = {{std::to_string(b), PieceKind::Value}, {" " + names, PieceKind::Secondary}};
      row.type_text = "Byte";
      // EventNotifier (12) shares the byte layout of this row but is not an access level, so it
      // must not reach set_access.
      if (a.attribute != 12) set_access(cx, a.attribute, b);
      return true;
    }
    case 13:
      value_pieces(cx, a.value, row);
      // data_type_text already carries the "[]" of an array and is set by build_node_summary
      // before the rows are built.
      row.type_text = cx.summary.data_type_text;
      return true;
    case 14:
      if (tag != W::NodeId) return false;
      row.pieces = {{" " + data_type_name(cx.state), PieceKind::Secondary}};
      row.type_text = "NodeId";
      row.link = *s->get_if<W::NodeId>();
      return true;
    case 15: {
      if (tag != W::Int32) return false;
      // Declared here so that it is still alive when the view returned by value_rank_name is
      // copied into the piece.
      std::string scratch;
      const std::int32_t rank = *s->get_if<W::Int32>();
      row.pieces = {{std::to_string(rank), PieceKind::Value},
                    {" " + std::string(value_rank_name(rank, scratch)), PieceKind::Secondary}};
      row.type_text = "Int32";
      return true;
    }
    case 16: {
      row.type_text = "UInt32[]";
      const VariantArray* arr = a.value.value ? a.value.value->as_array() : nullptr;
      // No array at all shows "null", while an array with null or empty values shows "[]". An
      // element that is not a UInt32 shows as "?", keeping the other positions right.
      if (arr == nullptr) {
        row.pieces = {{"null", PieceKind::Secondary}};
        return true;
      }
      std::string text = "[";
      if (arr->values) {
        for (std::size_t i = 0; i < arr->values->size(); ++i) {
          if (i > 0) text += ", ";
          const auto* u = (*arr->values)[i].get_if<W::UInt32>();
          text += u != nullptr ? std::to_string(*u) : "?";
        }
      }
      row.pieces = {{text + "]", PieceKind::Value}};
      return true;
    }
    case 19:
      if (tag != W::Double) return false;
      row.pieces = {{ua_double_text(*s->get_if<W::Double>()), PieceKind::Value}, {" ms", PieceKind::Secondary}};
      row.type_text = "Double";
      cx.summary.minimum_sampling_ms = *s->get_if<W::Double>();
      return true;
    default: return false;
  }
}

// A Bad result is handled first, then the rules by attribute, then a generic text. typed_row
// returns false before it writes to the row, so the generic branch starts with just the name and
// attribute filled in.
AttributeRow attribute_row(RowContext& cx, const AttributeValue& a) {
  AttributeRow row;
  row.name = attribute_name(a.attribute);
  row.attribute = a.attribute;
  if (is_bad(a.value)) {
    error_row(a.value, row);
    return row;
  }
  if (typed_row(cx, a, row)) return row;
  if (const W* s = scalar_of(a.value)) {
    row.pieces = {{variant_text(*s), PieceKind::Plain}};
    row.type_text = std::string(variant_type_name(*s));
  } else {
    row.pieces = {{"null", PieceKind::Secondary}};
  }
  return row;
}

// Until the references are loaded, children and type_definition stay as they were, so an
// unfinished browse does not look like a node without children.
void references_part(NodeSummary& summary, const NodeReferences& references) {
  if (references.state != NodeReferences::State::Loaded) return;
  std::uint64_t children = 0;
  for (const ReferenceInfo& r : references.list) {
    if (!r.is_forward) continue;
    if (is_ns0(r.reference_type, has_type_definition)) {
      // The first forward HasTypeDefinition wins. Its name comes from the display name, then the
      // browse name, then the target's id.
      if (!summary.type_definition) {
        if (r.display_name.text) summary.type_definition = *r.display_name.text;
        else if (r.browse_name.name) summary.type_definition = *r.browse_name.name;
        else summary.type_definition = node_id_text(r.target);
      }
      continue;
    }
    if (is_ns0(r.reference_type, has_modelling_rule)) continue;
    // Counts forward references other than the type definition and the modelling rule, properties
    // included. One of each of those two plus two properties and three components gives 5.
    ++children;
  }
  summary.children = children;
}

}  // namespace

// Namespace 0 is left out of the text; other namespaces are written as a prefix, as in "ns=2;"
// followed by the identifier.
std::string node_id_index_text(const NodeId& node) {
  if (node.namespace_index == 0) return identifier_text(node.identifier);
  return fmt::format("ns={};{}", node.namespace_index, identifier_text(node.identifier));
}

std::string_view node_class_name(std::int64_t mask) {
  static constexpr std::string_view names[] = {"Object",       "Variable",      "Method",   "ObjectType",
                                               "VariableType", "ReferenceType", "DataType", "View"};
  // A node class is a single bit from 1 to 128, and the position of the bit is the index: 8 gives
  // index 3, "ObjectType". Zero, negative or combined masks such as 3 are refused, which keeps the
  // index within the eight names.
  if (mask <= 0 || mask > 128 || std::popcount(static_cast<std::uint64_t>(mask)) != 1) return "Unspecified";
  return names[std::countr_zero(static_cast<std::uint64_t>(mask))];
}

std::optional<std::string_view> builtin_data_type_name(const NodeId& data_type) {
  static constexpr std::string_view names[] = {
      "Boolean",       "SByte",      "Byte",          "Int16",         "UInt16",         "Int32",
      "UInt32",        "Int64",      "UInt64",        "Float",         "Double",         "String",
      "DateTime",      "Guid",       "ByteString",    "XmlElement",    "NodeId",         "ExpandedNodeId",
      "StatusCode",    "QualifiedName", "LocalizedText", "Structure",  "DataValue",      "BaseDataType",
      "DiagnosticInfo", "Number",    "Integer",       "UInteger",      "Enumeration"};
  const auto id = data_type.numeric_id();
  // The names are at id - 1, so id 11 gives "Double". The same number in another namespace is an
  // unrelated type, hence the namespace test.
  if (data_type.namespace_index != 0 || !id || *id < 1 || *id > 29) return std::nullopt;
  return names[*id - 1];
}

std::optional<NodeClass> node_class_of(const DataValue& result) {
  // Stricter than is_bad: testing two bits also drops Uncertain results.
  if (result.status && (*result.status & 0xC0000000u) != 0) return std::nullopt;  // Good or none only
  const W* s = scalar_of(result);
  const auto* n = s != nullptr ? s->get_if<W::Int32>() : nullptr;
  const NodeClass c = n != nullptr ? node_class_from_wire(*n) : NodeClass::Unspecified;
  if (c == NodeClass::Unspecified) return std::nullopt;
  return c;
}

// Each call resumes where the last one stopped, because at_ moves on before the reference is
// tested. Matching takes a forward HasProperty reference with one of the two names; the namespace
// of the name is not tested but passed on.
std::optional<PropertyTarget> PropertyTargets::next() {
  while (at_ < references_.size()) {
    const ReferenceInfo& r = references_[at_++];
    if (!r.is_forward || !is_ns0(r.reference_type, has_property) || !r.browse_name.name) continue;
    const std::string& name = *r.browse_name.name;
    if (name == "EURange") return PropertyTarget{r.target, r.browse_name.namespace_index, "EURange"};
    if (name == "EngineeringUnits") return PropertyTarget{r.target, r.browse_name.namespace_index, "EngineeringUnits"};
  }
  return std::nullopt;
}

// Keeps the order of the references, and a name that occurs twice gives two entries.
std::vector<PropertyTarget> property_targets(std::span<const ReferenceInfo> references) {
  std::vector<PropertyTarget> out;
  PropertyTargets walk(references);
  while (auto t = walk.next()) out.push_back(std::move(*t));
  return out;
}

namespace {
// The pointer leads into value and is good for as long as value lives. Null covers a value that is
// not an extension object, a body that is not binary and a null byte string.
const UaByteString* binary_body(const VariantValue& value) {
  const W* s = value.as_scalar();
  const auto* box = s != nullptr ? s->get_if<W::ExtensionObject>() : nullptr;
  if (box == nullptr || !*box) return nullptr;
  const ExtensionObject& x = **box;
  if (x.body != ExtensionObject::Body::Binary || !x.bytes) return nullptr;
  return &x.bytes;
}

// Reads little-endian fields one after another. at never exceeds bytes.size(), which keeps the
// unsigned subtractions below from wrapping; code that moves at directly has to preserve this.
struct Cursor {
  const ByteString& bytes;
  std::size_t at = 0;
  std::optional<std::int32_t> int32() {
    if (bytes.size() - at < 4) return std::nullopt;
    std::uint32_t u = 0;
    // The lowest byte comes first, so 2A 00 00 00 gives 42. Assembling it by shifts makes the
    // result independent of the machine's byte order.
    for (int i = 0; i < 4; ++i) u |= std::uint32_t{bytes[at + i]} << (8 * i);
    at += 4;
    return static_cast<std::int32_t>(u);
  }
  // A String; none when cut short, an empty optional inside for a null string.
  std::optional<std::optional<std::string>> string() {
    auto n = int32();
    if (!n) return std::nullopt;
    if (*n < 0) return std::optional<std::string>();
    // The announced length is checked against what is left before any text is read. On failure at
    // already stands behind the length, so the caller has to stop there.
    if (bytes.size() - at < static_cast<std::size_t>(*n)) return std::nullopt;
    std::string text(reinterpret_cast<const char*>(bytes.data() + at), static_cast<std::size_t>(*n));
    at += static_cast<std::size_t>(*n);
    // Runs after at has moved by the length on the wire, so a change in the text's size cannot
    // shift the fields that follow.
    return std::optional<std::string>(korv::text::sanitize_utf8(text));
  }
};
}  // namespace

std::optional<std::pair<double, double>> eurange_from_value(const VariantValue& value) {
  const UaByteString* body = binary_body(value);
  // Two doubles of 8 bytes each, low then high. Longer bodies are accepted and the rest is
  // ignored.
  if (body == nullptr || (*body)->size() < 16) return std::nullopt;
  double low = 0, high = 0;
  std::memcpy(&low, (*body)->data(), 8);  // little-endian machine, as the wire
  std::memcpy(&high, (*body)->data() + 8, 8);
  // An infinite or NaN bound would make the span in decimals_for meaningless, so the whole range
  // is dropped.
  if (!std::isfinite(low) || !std::isfinite(high)) return std::nullopt;
  return std::pair{low, high};
}

// The fields have no index, so those before the display name must be read just to get past them.
// The result is the display name's text, or none if the body is cut short.
std::optional<std::string> eu_information_text(const VariantValue& value) {
  const UaByteString* body = binary_body(value);
  if (body == nullptr || (*body)->size() < 4) return std::nullopt;
  Cursor c{**body};
  if (!c.string()) return std::nullopt;  // NamespaceUri
  if (!c.int32()) return std::nullopt;   // UnitId
  if (c.at >= c.bytes.size()) return std::nullopt;
  // Bit 0 announces a locale and bit 1 a text. With 0x03 the locale is skipped and the text read;
  // with 0x01 there is no text and the result is none.
  const std::uint8_t mask = c.bytes[c.at++];
  if ((mask & 0x01) != 0 && !c.string()) return std::nullopt;
  if ((mask & 0x02) == 0) return std::nullopt;
  auto text = c.string();
  if (!text || !*text) return std::nullopt;
  return **text;
}

// The order matters. Label, description, data type text and range are settled first, because
// building the Value row reads them.
NodeSummary build_node_summary(const NodeId& node, const NodeReadState& state) {
  NodeSummary summary;
  summary.read_ms = state.read_ms;
  summary.node_id = node;
  summary.node_class = state.node_class.value_or(NodeClass::Unspecified);
  summary.read_value_ids = state.attributes.size();
  summary.label = label_of(node, state);
  if (const AttributeValue* a = find(state, 5)) summary.description = nonempty_text(a->value);
  references_part(summary, state.references);
  summary.data_type_text = data_type_name(state) + (is_array_node(state) ? "[]" : "");

  RowContext cx{summary, node, state, std::nullopt};
  // With no EURange value, or one that cannot be decoded, the range stays empty and decimals_for
  // falls back to its default.
  if (auto it = state.properties.find("EURange"); it != state.properties.end() && it->second.value) {
    cx.range = eurange_from_value(*it->second.value);
  }
  if (cx.range) {
    summary.properties.push_back(
        {"EURange",
         {{bound_text(cx.range->first) + " \u2026 " + bound_text(cx.range->second), PieceKind::Plain},
          {" Range", PieceKind::Secondary}}});
  }
  std::string unit;
  if (auto it = state.properties.find("EngineeringUnits"); it != state.properties.end() && it->second.value) {
    if (auto text = eu_information_text(*it->second.value)) {
      unit = *text;
      summary.properties.push_back({"EngineeringUnits", {{*text, PieceKind::Plain}, {" EUInformation", PieceKind::Secondary}}});
    }
  }
  // Rows follow the order of the attributes read. Building them also fills summary.value, access,
  // historizing and minimum_sampling_ms.
  for (const AttributeValue& a : state.attributes) summary.rows.push_back(attribute_row(cx, a));
  // The live item appears during the loop above, so the unit can be added only now. There is no
  // item when Value was not read or came back Bad.
  if (summary.value) summary.value->unit = unit;
  return summary;
}

}  // namespace opc::ui
