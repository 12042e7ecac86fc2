#pragma once
// The Variant built-in type: the built-in type ids, one value of a Variant, and a scalar or an
// array with its dimensions.
#include <cstdint>
#include <expected>
#include <string_view>
#include <optional>
#include <variant>
#include <vector>

#include "ua/types/box.hpp"
#include "ua/types/diagnostic_info.hpp"
#include "ua/types/error.hpp"
#include "ua/types/extension_object.hpp"
#include "ua/types/node_id.hpp"
#include "ua/types/strings.hpp"

namespace ua {

struct DataValue;
struct Variant;

// The built-in type ids 1 to 25 (0: a null Variant).
enum class BuiltinType : std::uint8_t {
  Null = 0, Boolean = 1, SByte, Byte, Int16, UInt16, Int32, UInt32, Int64, UInt64, Float, Double,
  String, DateTime, Guid, ByteString, XmlElement, NodeId, ExpandedNodeId, StatusCode, QualifiedName,
  LocalizedText, ExtensionObject, DataValue, Variant, DiagnosticInfo,
};

// One value of a Variant. DateTime is held as std::int64_t and StatusCode as std::uint32_t; the
// Variant's type says which built-in type the value is.
using Scalar = std::variant<std::monostate, bool, std::int8_t, std::uint8_t, std::int16_t, std::uint16_t,
                            std::int32_t, std::uint32_t, std::int64_t, std::uint64_t, float, double, String,
                            Guid, ByteString, XmlElement, NodeId, ExpandedNodeId, QualifiedName,
                            LocalizedText, ExtensionObject, Box<DataValue>, Box<Variant>,
                            DiagnosticInfo>;

// A Variant: a built-in type and one value, or an array of values with optional dimensions.
struct Variant {
  BuiltinType type = BuiltinType::Null;
  bool is_array = false;
  std::vector<Scalar> values;  // one value for a scalar
  std::optional<std::vector<std::int32_t>> dimensions;

  Variant() = default;
  Variant(BuiltinType t, Scalar v) : type(t), values{std::move(v)} {}
  static Variant array(BuiltinType t, std::vector<Scalar> v) {
    Variant out;
    out.type = t;
    out.is_array = true;
    out.values = std::move(v);
    return out;
  }
  bool is_null() const { return type == BuiltinType::Null; }
  const Scalar& scalar() const { return values.front(); }
  template <class T>
  const T* get() const {
    return !is_array && !values.empty() ? std::get_if<T>(&values.front()) : nullptr;
  }
  bool operator==(const Variant&) const;
};

// The type's name as OPC UA spells it ("Int32", "DateTime"; "Null" for 0).
std::string_view builtin_type_name(BuiltinType type);

// An array Variant from scalar Variants, checked: the product of the dimensions (when given)
// must equal the element count, then every element must be of `element_type`. Refusals are
// Bad_InvalidArgument. `Variant::array` stays the unchecked form the codec uses.
std::expected<Variant, Error> make_array(BuiltinType element_type, const std::vector<Variant>& elements,
                                         std::optional<std::vector<std::uint32_t>> dimensions = std::nullopt);

}  // namespace ua
