/*
 * Flattens a decoded structure into pairs of path and text, and renders single values as text.
 * walk_structure and walk_value call each other to descend through structures, arrays and decoded
 * extension objects, appending to one shared list in field order. Where a value has no parts to
 * walk, leaf_text supplies its text. leaf_text recurses in turn through variant_text and
 * diagnostic_text, so a Variant or DataValue stays one leaf however deeply it nests.
 */
#pragma once
// The value texts that tests/peers/ua-encode.mjs writes for node-opcua's decoding, rendered from
// our own values, so that the two can be compared leaf by leaf.
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "opc/codec/structure_table.hpp"
#include "opc/codec/value_csv.hpp"
#include "opc/codec/values.hpp"

namespace opc_test {

using Leaves = std::vector<std::pair<std::string, std::string>>;

// JSON quoting keeps an absent string, `null`, apart from the string "null", which gets quotes.
// dump() throws on text that is not valid UTF-8.
inline std::string json_text(const std::optional<std::string>& s) { return s ? nlohmann::json(*s).dump() : "null"; }
inline std::string hex8(std::uint32_t v) { return fmt::format("0x{:08X}", v); }
inline std::string date_text(std::optional<std::int64_t> t) {
  // Absent, zero and negative tick counts all read as null. The test also makes the cast to
  // unsigned below keep its value.
  if (!t || *t <= 0) return "null";
  return opc::datetime_csv_text(static_cast<std::uint64_t>(*t)).value_or("null");
}

std::string leaf_text(const opc::WireValue& v);
void walk_value(const opc::WireValue& v, const std::string& path, Leaves& out);

inline void walk_structure(const opc::Structure& s, const std::string& prefix, Leaves& out) {
  // At the top level a field's path is its bare name; below that a dot joins it, so `Id` inside
  // `Header` becomes `Header.Id`.
  for (const auto& [name, value] : s.fields) walk_value(value, prefix.empty() ? name : prefix + "." + name, out);
}

// Containers add no leaf of their own unless they are empty or null: two elements under `A` give
// `A[0]` and `A[1]`.
inline void walk_value(const opc::WireValue& v, const std::string& path, Leaves& out) {
  using W = opc::WireValue;
  if (const auto* s = v.get_if<W::Structure>()) return walk_structure(**s, path, out);
  if (const auto* a = v.get_if<W::Array>()) {
    const auto& values = (*a)->values;
    // A null array and an empty one differ on the wire, so they get different texts. The cast to
    // void is needed because emplace_back returns a reference and this function returns nothing.
    if (!values) return (void)out.emplace_back(path, "null");
    if (values->empty()) return (void)out.emplace_back(path, "[]");
    for (std::size_t i = 0; i < values->size(); ++i) walk_value((*values)[i], fmt::format("{}[{}]", path, i), out);
    return;
  }
  if (const auto* e = v.get_if<W::ExtensionObject>()) {
    if ((*e)->body == opc::ExtensionObject::Body::None) return (void)out.emplace_back(path, "null");
    // The body's fields hang directly under the object's own path, without its type name: `Token`
    // with a field `PolicyId` gives `Token.PolicyId`.
    if ((*e)->body == opc::ExtensionObject::Body::Decoded) return walk_structure(*(*e)->decoded, path, out);
    return (void)out.emplace_back(path, "undecoded");
  }
  out.emplace_back(path, leaf_text(v));
}

inline std::string variant_text(const opc::VariantValue& v) {
  if (v.is_null()) return "null";
  if (const auto* s = v.as_scalar()) return fmt::format("{}:{}", opc::builtin_type_name(s->builtin_id()), leaf_text(*s));
  // Dereferenced without a check: this relies on a variant that is neither null nor scalar being
  // an array.
  const auto& a = *v.as_array();
  auto type = opc::builtin_type_name(a.element_type);
  if (!a.values) return fmt::format("{}[null]", type);
  std::vector<std::string> items;
  for (const auto& x : *a.values) items.push_back(leaf_text(x));
  std::string out = fmt::format("{}[{}]", type, fmt::join(items, ","));
  // Dimensions follow the flat element list, so a 2 by 3 Int32 array reads
  // `Int32[1,2,3,4,5,6]@2x3`.
  if (a.dimensions) out += fmt::format("@{}", fmt::join(*a.dimensions, "x"));
  return out;
}

// Recurses into the inner info until a null pointer ends the chain. Absent integers print as -1
// and an absent inner status as 0x00000000, the same as if those values had been sent.
inline std::string diagnostic_text(const opc::DiagnosticInfo* d) {
  if (!d) return "null";
  return fmt::format("(sym={};ns={};loc={};lt={};add={};isc={};inner={})", d->symbolic_id.value_or(-1),
                     d->namespace_uri.value_or(-1), d->locale.value_or(-1), d->localized_text.value_or(-1),
                     json_text(d->additional_info), hex8(d->inner_status_code.value_or(0)),
                     diagnostic_text(d->inner_diagnostic_info.get()));
}

inline std::string leaf_text(const opc::WireValue& v) {
  using W = opc::WireValue;
  switch (v.tag()) {
    case W::Boolean: return *v.get_if<W::Boolean>() ? "true" : "false";
    case W::SByte: return fmt::format("{}", *v.get_if<W::SByte>());
    case W::Byte: return fmt::format("{}", *v.get_if<W::Byte>());
    case W::Int16: return fmt::format("{}", *v.get_if<W::Int16>());
    case W::UInt16: return fmt::format("{}", *v.get_if<W::UInt16>());
    case W::Int32: return fmt::format("{}", *v.get_if<W::Int32>());
    case W::UInt32: return fmt::format("{}", *v.get_if<W::UInt32>());
    case W::Int64: return fmt::format("{}", *v.get_if<W::Int64>());
    case W::UInt64: return fmt::format("{}", *v.get_if<W::UInt64>());
    case W::Float: return opc::ua_float_text(*v.get_if<W::Float>());
    case W::Double: return opc::ua_double_text(*v.get_if<W::Double>());
    case W::String: return json_text(*v.get_if<W::String>());
    case W::XmlElement: return json_text(v.get_if<W::XmlElement>()->value);
    case W::DateTime: return date_text(v.get_if<W::DateTime>()->ticks);
    case W::Guid: return opc::guid_text(*v.get_if<W::Guid>());
    case W::ByteString: {
      const auto& b = *v.get_if<W::ByteString>();
      if (!b) return "null";
      std::string out;
      // Two lower-case digits per byte without separators: 0x0A 0xFF gives `0aff`. An empty byte
      // string gives empty text, unlike the null one.
      for (auto x : *b) out += fmt::format("{:02x}", x);
      return out;
    }
    case W::NodeId: return opc::node_id_text(*v.get_if<W::NodeId>());
    case W::ExpandedNodeId: {
      const auto& x = **v.get_if<W::ExpandedNodeId>();
      return fmt::format("{}|{}|{}", opc::node_id_text(x.node), json_text(x.namespace_uri), x.server_index);
    }
    case W::StatusCode: return hex8(v.get_if<W::StatusCode>()->code);
    case W::QualifiedName: {
      const auto& q = *v.get_if<W::QualifiedName>();
      return fmt::format("{}:{}", q.namespace_index, json_text(q.name));
    }
    case W::LocalizedText: {
      const auto& l = *v.get_if<W::LocalizedText>();
      return fmt::format("{}|{}", json_text(l.locale), json_text(l.text));
    }
    // walk_value takes extension objects apart itself, so this case serves those inside a Variant.
    // The fields are walked with an empty prefix and joined on one line, like `Type(A=1;B.C=2)`.
    case W::ExtensionObject: {
      const auto& e = **v.get_if<W::ExtensionObject>();
      if (e.body == opc::ExtensionObject::Body::None) return "null";
      if (e.body != opc::ExtensionObject::Body::Decoded) return "undecoded";
      Leaves leaves;
      walk_structure(*e.decoded, "", leaves);
      std::vector<std::string> parts;
      for (const auto& [p, x] : leaves) parts.push_back(p + "=" + x);
      return fmt::format("{}({})", e.decoded->type_name, fmt::join(parts, ";"));
    }
    case W::DataValue: {
      const auto& d = **v.get_if<W::DataValue>();
      // Absent parts print like their defaults: no status reads as 0x00000000, no picoseconds as
      // 0, and no value the same as a null Variant.
      return fmt::format("v={};s={};st={};sp={};vt={};vp={}", d.value ? variant_text(*d.value) : "null",
                         hex8(d.status.value_or(0)), date_text(d.source_timestamp), d.source_picoseconds.value_or(0),
                         date_text(d.server_timestamp), d.server_picoseconds.value_or(0));
    }
    case W::Variant: return variant_text(**v.get_if<W::Variant>());
    case W::DiagnosticInfo: return diagnostic_text(v.get_if<W::DiagnosticInfo>()->get());
    // Structures and arrays have no case here; walk_value splits them up before it asks for a leaf
    // text.
    default: return "?";
  }
}

}  // namespace opc_test
