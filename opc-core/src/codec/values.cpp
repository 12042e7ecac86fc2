/*
 * Names built-in types and values and finds structure fields by name. variant_type_name handles
 * structures and arrays itself and leaves the rest to builtin_type_name, whose one-based ids
 * value_type_label also returns.
 */
#include "opc/codec/values.hpp"

#include <array>

namespace opc {
namespace {
constexpr std::array<std::string_view, 25> builtin_names = {
    "Boolean", "SByte",      "Byte",       "Int16",      "UInt16",         "Int32",         "UInt32",
    "Int64",   "UInt64",     "Float",      "Double",     "String",         "DateTime",      "Guid",
    "ByteString", "XmlElement", "NodeId",  "ExpandedNodeId", "StatusCode", "QualifiedName", "LocalizedText",
    "ExtensionObject", "DataValue", "Variant", "DiagnosticInfo",
};
}  // namespace

std::string_view builtin_type_name(std::uint8_t id) {
  // Id 12 reads builtin_names[11], "String"; 0 and ids above 25 give an empty view.
  if (id < 1 || id > 25) return {};
  return builtin_names[id - 1];
}

std::string_view variant_type_name(const WireValue& value) {
  // This view refers to the structure's own name, so do not keep it longer than the structure.
  if (auto* s = value.get_if<WireValue::Structure>()) return (*s)->type_name;
  if (value.tag() == WireValue::Array) return "array";
  return builtin_type_name(value.builtin_id());
}

std::uint8_t value_type_label(const VariantValue& value) {
  if (auto* a = value.as_array()) return a->element_type;
  if (auto* s = value.as_scalar()) return s->builtin_id();
  // Zero means neither array nor scalar.
  return 0;
}

// The first match wins; the pointer is into `structure`.
const WireValue* find_field(const Structure& structure, std::string_view name) {
  for (const auto& [field_name, value] : structure.fields)
    if (field_name == name) return &value;
  return nullptr;
}

}  // namespace opc
