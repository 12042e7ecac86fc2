#pragma once
// The OPC UA value model: WireValue (one item of any built-in type or of a structure) and
// VariantValue (the value of a Variant: null, one scalar or an array).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "opc/nodeid/node_id.hpp"

namespace opc {

// A value-semantic owning pointer: copies copy the pointee. Empty only when default-made.
template <class T>
class Box {
 public:
  Box() = default;
  Box(T value) : p_(std::make_unique<T>(std::move(value))) {}
  Box(const Box& other) : p_(other.p_ ? std::make_unique<T>(*other.p_) : nullptr) {}
  Box(Box&&) noexcept = default;
  Box& operator=(const Box& other) {
    if (this != &other) p_ = other.p_ ? std::make_unique<T>(*other.p_) : nullptr;
    return *this;
  }
  Box& operator=(Box&&) noexcept = default;
  ~Box() = default;

  explicit operator bool() const { return p_ != nullptr; }
  T& operator*() { return *p_; }
  const T& operator*() const { return *p_; }
  T* operator->() { return p_.get(); }
  const T* operator->() const { return p_.get(); }
  T* get() { return p_.get(); }
  const T* get() const { return p_.get(); }

  friend bool operator==(const Box& a, const Box& b) {
    if (!a.p_ || !b.p_) return !a.p_ && !b.p_;
    return *a.p_ == *b.p_;
  }

 private:
  std::unique_ptr<T> p_;
};

// Built-in type ids of OPC UA Binary.
enum class BuiltinType : std::uint8_t {
  Boolean = 1, SByte, Byte, Int16, UInt16, Int32, UInt32, Int64, UInt64, Float, Double, String,
  DateTime, Guid, ByteString, XmlElement, NodeId, ExpandedNodeId, StatusCode, QualifiedName,
  LocalizedText, ExtensionObject, DataValue, Variant, DiagnosticInfo,
};

using UaString = std::optional<std::string>;         // null or text
using UaByteString = std::optional<ByteString>;     // null or bytes

struct DateTime {  // 100-ns ticks since 1601-01-01 UTC
  std::int64_t ticks = 0;
  friend bool operator==(const DateTime&, const DateTime&) = default;
};
struct StatusCode {
  std::uint32_t code = 0;
  friend bool operator==(const StatusCode&, const StatusCode&) = default;
};
struct XmlElement {
  UaString value;
  friend bool operator==(const XmlElement&, const XmlElement&) = default;
};
struct QualifiedName {
  std::uint16_t namespace_index = 0;
  UaString name;
  friend bool operator==(const QualifiedName&, const QualifiedName&) = default;
};
struct LocalizedText {
  std::optional<std::string> locale;
  std::optional<std::string> text;
  friend bool operator==(const LocalizedText&, const LocalizedText&) = default;
};

struct ExtensionObject;
struct DataValue;
struct VariantValue;
struct DiagnosticInfo;
struct Structure;
struct ArrayValue;

class WireValue {
 public:
  // The tag is the built-in type id minus 1 for the first 25 variants.
  enum Tag : std::size_t {
    Boolean, SByte, Byte, Int16, UInt16, Int32, UInt32, Int64, UInt64, Float, Double, String,
    DateTime, Guid, ByteString, XmlElement, NodeId, ExpandedNodeId, StatusCode, QualifiedName,
    LocalizedText, ExtensionObject, DataValue, Variant, DiagnosticInfo, Structure, Array,
  };
  using Storage = std::variant<bool, std::int8_t, std::uint8_t, std::int16_t, std::uint16_t, std::int32_t,
                               std::uint32_t, std::int64_t, std::uint64_t, float, double, UaString,
                               opc::DateTime, opc::Guid, UaByteString, opc::XmlElement, opc::NodeId,
                               Box<opc::ExpandedNodeId>, opc::StatusCode, opc::QualifiedName,
                               opc::LocalizedText, Box<opc::ExtensionObject>, Box<opc::DataValue>,
                               Box<VariantValue>, Box<opc::DiagnosticInfo>, Box<opc::Structure>,
                               Box<ArrayValue>>;

  WireValue() = default;  // Boolean false
  explicit WireValue(Storage storage) : v(std::move(storage)) {}

  // WireValue::make<WireValue::Int32>(5); boxed variants take the boxed type's value.
  template <std::size_t I, class... A>
  static WireValue make(A&&... args) {
    return WireValue(Storage(std::in_place_index<I>, std::forward<A>(args)...));
  }

  Tag tag() const { return static_cast<Tag>(v.index()); }
  // The built-in type id (1 to 25), or 0 for Structure and Array.
  std::uint8_t builtin_id() const { return v.index() < 25 ? static_cast<std::uint8_t>(v.index() + 1) : 0; }

  template <std::size_t I>
  auto* get_if() { return std::get_if<I>(&v); }
  template <std::size_t I>
  const auto* get_if() const { return std::get_if<I>(&v); }

  friend bool operator==(const WireValue& a, const WireValue& b) { return a.v == b.v; }

  Storage v;
};

struct VariantArray {
  std::uint8_t element_type = 0;                       // built-in type id 1 to 25
  std::optional<std::vector<WireValue>> values;        // null array, or values not kept
  std::optional<std::vector<std::int32_t>> dimensions;  // ArrayDimensions
  friend bool operator==(const VariantArray&, const VariantArray&) = default;
};

struct VariantValue {
  // Null, Scalar or Array.
  std::variant<std::monostate, WireValue, VariantArray> v;

  static VariantValue null() { return {}; }
  static VariantValue scalar(WireValue value) { return {decltype(v)(std::in_place_index<1>, std::move(value))}; }
  static VariantValue array(VariantArray array) { return {decltype(v)(std::in_place_index<2>, std::move(array))}; }

  bool is_null() const { return v.index() == 0; }
  const WireValue* as_scalar() const { return std::get_if<1>(&v); }
  const VariantArray* as_array() const { return std::get_if<2>(&v); }
  friend bool operator==(const VariantValue&, const VariantValue&) = default;
};

struct Structure {
  std::string type_name;
  std::vector<std::pair<std::string, WireValue>> fields;
  friend bool operator==(const Structure&, const Structure&) = default;
};

// A structure field declared as an array.
struct ArrayValue {
  std::optional<std::vector<WireValue>> values;  // null array
  friend bool operator==(const ArrayValue&, const ArrayValue&) = default;
};

struct ExtensionObject {
  enum class Body : std::uint8_t { None, Binary, Xml, Decoded };
  opc::NodeId type_id;
  Body body = Body::None;
  UaByteString bytes;                  // Binary or Xml: the body bytes (null for length -1)
  std::optional<opc::Structure> decoded;  // Decoded
  friend bool operator==(const ExtensionObject&, const ExtensionObject&) = default;
};

struct DataValue {
  std::optional<VariantValue> value;
  std::optional<std::uint32_t> status;
  std::optional<std::int64_t> source_timestamp;
  std::optional<std::uint16_t> source_picoseconds;
  std::optional<std::int64_t> server_timestamp;
  std::optional<std::uint16_t> server_picoseconds;
  friend bool operator==(const DataValue&, const DataValue&) = default;
};

struct DiagnosticInfo {
  std::optional<std::int32_t> symbolic_id;
  std::optional<std::int32_t> namespace_uri;
  std::optional<std::int32_t> localized_text;
  std::optional<std::int32_t> locale;
  std::optional<std::string> additional_info;
  std::optional<std::uint32_t> inner_status_code;
  Box<DiagnosticInfo> inner_diagnostic_info;  // empty when absent
  bool empty() const {
    return !symbolic_id && !namespace_uri && !localized_text && !locale && !additional_info &&
           !inner_status_code && !inner_diagnostic_info;
  }
  friend bool operator==(const DiagnosticInfo&, const DiagnosticInfo&) = default;
};

// Short constructors for the composite variants.
inline WireValue wire_structure(opc::Structure s) { return WireValue::make<WireValue::Structure>(std::move(s)); }
inline WireValue wire_array(std::optional<std::vector<WireValue>> values) {
  return WireValue::make<WireValue::Array>(ArrayValue{std::move(values)});
}
inline WireValue wire_variant(VariantValue value) { return WireValue::make<WireValue::Variant>(std::move(value)); }

// The value of the first field named `name` (byte for byte), or nullptr.
const WireValue* find_field(const Structure& structure, std::string_view name);

// Built-in type names by id 1 to 25 ("Boolean" ... "DiagnosticInfo"); "" for other ids.
std::string_view builtin_type_name(std::uint8_t id);
// The built-in type name for the built-in variants, the structure's own type name for a
// Structure and "array" for an Array.
std::string_view variant_type_name(const WireValue& value);
// The built-in type id a Variant carries: 0 for Null, the element type of an Array, the
// scalar's id (0 for a Structure or Array scalar).
std::uint8_t value_type_label(const VariantValue& value);

}  // namespace opc
