// Conversions between the stack's values and the OPC UA side's values.
#include "stack/values.hpp"

#include <limits>

#include "ua/codec/binary_writer.hpp"
#include "ua/types/extension_registry.hpp"

namespace opc {

// Helpers with internal linkage, in the same overload sets as the public conversions.

static UaString from_stack(const ua::String& s) { return s.is_null() ? UaString() : UaString(s.str()); }
// Null and empty stay different in both directions: an absent UaString becomes a null string, an
// empty one stays an empty string.
static ua::String to_stack(const UaString& s) { return s ? ua::String(*s) : ua::String::null(); }
static UaByteString from_stack(const ua::ByteString& b) { return b.is_null() ? UaByteString() : UaByteString(b.bytes()); }
// Absent bytes become a null ByteString, while a present empty list stays present.
static ua::ByteString to_stack(const UaByteString& b) { return b ? ua::ByteString(*b) : ua::ByteString::null(); }

// Reads the sixteen bytes most significant first, so bytes 12 34 56 78 at the front give data1
// 0x12345678.
static Guid from_stack(const ua::Guid& g) {
  const std::uint8_t* b = g.bytes;
  Guid out;
  // The bytes are widened to unsigned before shifting, because a byte of 0x80 or more moved 24
  // places would not fit a signed int.
  out.data1 = (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) | b[3];
  out.data2 = static_cast<std::uint16_t>((b[4] << 8) | b[5]);
  out.data3 = static_cast<std::uint16_t>((b[6] << 8) | b[7]);
  for (int i = 0; i < 8; ++i) out.data4[i] = b[8 + i];
  return out;
}
// The exact inverse of the conversion above; both must keep the same byte order or a Guid would
// change on a round trip. The casts keep the low eight bits, so data2 0x1234 is written as 0x12,
// then 0x34.
static ua::Guid to_stack(const Guid& g) {
  ua::Guid out;
  out.bytes[0] = static_cast<std::uint8_t>(g.data1 >> 24);
  out.bytes[1] = static_cast<std::uint8_t>(g.data1 >> 16);
  out.bytes[2] = static_cast<std::uint8_t>(g.data1 >> 8);
  out.bytes[3] = static_cast<std::uint8_t>(g.data1);
  out.bytes[4] = static_cast<std::uint8_t>(g.data2 >> 8);
  out.bytes[5] = static_cast<std::uint8_t>(g.data2);
  out.bytes[6] = static_cast<std::uint8_t>(g.data3 >> 8);
  out.bytes[7] = static_cast<std::uint8_t>(g.data3);
  for (int i = 0; i < 8; ++i) out.bytes[8 + i] = g.data4[i];
  return out;
}

// Copies the index members as numbers, without looking up the strings they refer to, and calls
// itself for the inner diagnostic, so the recursion is as deep as the nesting.
static DiagnosticInfo from_stack(const ua::DiagnosticInfo& d) {
  DiagnosticInfo out;
  out.symbolic_id = d.symbolic_id;
  out.namespace_uri = d.namespace_uri;
  out.localized_text = d.localized_text;
  out.locale = d.locale;
  if (d.additional_info) out.additional_info = d.additional_info->str();
  out.inner_status_code = d.inner_status_code;
  if (d.inner_diagnostic_info) out.inner_diagnostic_info = Box<DiagnosticInfo>(from_stack(*d.inner_diagnostic_info));
  return out;
}
// Mirrors the conversion above, member by member; an absent member stays absent.
static ua::DiagnosticInfo to_stack(const DiagnosticInfo& d) {
  ua::DiagnosticInfo out;
  out.symbolic_id = d.symbolic_id;
  out.namespace_uri = d.namespace_uri;
  out.localized_text = d.localized_text;
  out.locale = d.locale;
  if (d.additional_info) out.additional_info = ua::String(*d.additional_info);
  out.inner_status_code = d.inner_status_code;
  if (d.inner_diagnostic_info) out.inner_diagnostic_info = ua::Box<ua::DiagnosticInfo>(to_stack(*d.inner_diagnostic_info));
  return out;
}

// A decoded body takes precedence over the raw one: it is encoded again and returned at once, so
// the encoding and raw bytes are read only when nothing was decoded.
static ExtensionObject from_stack(const ua::ExtensionObject& e) {
  ExtensionObject out;
  out.type_id = from_stack(e.type_id);
  if (e.decoded) {
    // A body the stack decoded travels on as its binary encoding.
    ua::BinaryWriter w;
    e.decoded->encode(w);
    // Replaces the received type id, so that the id names the encoding of the bytes just written.
    out.type_id = NodeId::numeric(0, e.decoded->encoding_id());
    out.body = ExtensionObject::Body::Binary;
    out.bytes = w.data();
    return out;
  }
  switch (e.encoding) {
    case ua::ExtensionObject::Encoding::None:
      // Without a body there is no type to name.
      out.type_id = NodeId::numeric(0, 0);
      out.body = ExtensionObject::Body::None;
      break;
    case ua::ExtensionObject::Encoding::Binary: out.body = ExtensionObject::Body::Binary; break;
    case ua::ExtensionObject::Encoding::Xml: out.body = ExtensionObject::Body::Xml; break;
  }
  // The raw bytes are copied for Binary and Xml alike, with null kept apart from empty.
  if (out.body != ExtensionObject::Body::None) out.bytes = from_stack(e.raw);
  return out;
}

// Handles bodies that are already bytes, or that are missing. A Decoded body gives an error
// instead, which scalar_to_stack passes up until the whole value is refused.
static std::expected<ua::ExtensionObject, std::string> to_stack(const ExtensionObject& e) {
  ua::ExtensionObject out;
  out.type_id = to_stack_node_id(e.type_id);
  switch (e.body) {
    case ExtensionObject::Body::None: out.encoding = ua::ExtensionObject::Encoding::None; break;
    case ExtensionObject::Body::Binary: out.encoding = ua::ExtensionObject::Encoding::Binary; break;
    case ExtensionObject::Body::Xml: out.encoding = ua::ExtensionObject::Encoding::Xml; break;
    case ExtensionObject::Body::Decoded:
      // The type name in the message falls back to "unknown" when the body is marked Decoded but
      // holds no structure.
      return std::unexpected("the value holds a decoded " + (e.decoded ? e.decoded->type_name : std::string("unknown")) +
                             " structure, which cannot be sent");
  }
  if (out.encoding != ua::ExtensionObject::Encoding::None) out.raw = to_stack(e.bytes);
  return out;
}

// The type has to come with the scalar because several types share one C++ type: a uint32_t may be
// a UInt32 or a StatusCode, an int64_t an Int64 or a DateTime. The type must match what the scalar
// holds, else std::get throws.
static WireValue scalar_from_stack(ua::BuiltinType type, const ua::Scalar& s) {
  using W = WireValue;
  switch (type) {
    case ua::BuiltinType::Boolean: return W::make<W::Boolean>(std::get<bool>(s));
    case ua::BuiltinType::SByte: return W::make<W::SByte>(std::get<std::int8_t>(s));
    case ua::BuiltinType::Byte: return W::make<W::Byte>(std::get<std::uint8_t>(s));
    case ua::BuiltinType::Int16: return W::make<W::Int16>(std::get<std::int16_t>(s));
    case ua::BuiltinType::UInt16: return W::make<W::UInt16>(std::get<std::uint16_t>(s));
    case ua::BuiltinType::Int32: return W::make<W::Int32>(std::get<std::int32_t>(s));
    case ua::BuiltinType::UInt32: return W::make<W::UInt32>(std::get<std::uint32_t>(s));
    case ua::BuiltinType::Int64: return W::make<W::Int64>(std::get<std::int64_t>(s));
    case ua::BuiltinType::UInt64: return W::make<W::UInt64>(std::get<std::uint64_t>(s));
    case ua::BuiltinType::Float: return W::make<W::Float>(std::get<float>(s));
    case ua::BuiltinType::Double: return W::make<W::Double>(std::get<double>(s));
    case ua::BuiltinType::String: return W::make<W::String>(from_stack(std::get<ua::String>(s)));
    case ua::BuiltinType::DateTime: return W::make<W::DateTime>(DateTime{std::get<std::int64_t>(s)});
    case ua::BuiltinType::Guid: return W::make<W::Guid>(from_stack(std::get<ua::Guid>(s)));
    case ua::BuiltinType::ByteString: return W::make<W::ByteString>(from_stack(std::get<ua::ByteString>(s)));
    case ua::BuiltinType::XmlElement: {
      // Null is tested first so that a null element becomes an absent value and not an empty text.
      const auto& x = std::get<ua::XmlElement>(s);
      return W::make<W::XmlElement>(XmlElement{x.is_null() ? UaString() : UaString(x.str())});
    }
    case ua::BuiltinType::NodeId: return W::make<W::NodeId>(from_stack(std::get<ua::NodeId>(s)));
    case ua::BuiltinType::ExpandedNodeId:
      return W::make<W::ExpandedNodeId>(from_stack(std::get<ua::ExpandedNodeId>(s)));
    case ua::BuiltinType::StatusCode: return W::make<W::StatusCode>(StatusCode{std::get<std::uint32_t>(s)});
    case ua::BuiltinType::QualifiedName: {
      const auto& q = std::get<ua::QualifiedName>(s);
      return W::make<W::QualifiedName>(QualifiedName{q.namespace_index, from_stack(q.name)});
    }
    case ua::BuiltinType::LocalizedText: {
      const auto& l = std::get<ua::LocalizedText>(s);
      return W::make<W::LocalizedText>(LocalizedText{from_stack(l.locale), from_stack(l.text)});
    }
    case ua::BuiltinType::ExtensionObject:
      return W::make<W::ExtensionObject>(from_stack(std::get<ua::ExtensionObject>(s)));
    // DataValue and Variant are boxed because they can contain further values; converting them
    // leads back to this function for what they hold.
    case ua::BuiltinType::DataValue: return W::make<W::DataValue>(from_stack(*std::get<ua::Box<ua::DataValue>>(s)));
    case ua::BuiltinType::Variant: return W::make<W::Variant>(from_stack(*std::get<ua::Box<ua::Variant>>(s)));
    case ua::BuiltinType::DiagnosticInfo:
      return W::make<W::DiagnosticInfo>(from_stack(std::get<ua::DiagnosticInfo>(s)));
    case ua::BuiltinType::Null: break;
  }
  // Reached for Null, and gives a default-made value.
  return W{};
}

// The reverse of scalar_from_stack, but able to fail: the wire value can hold things the stack's
// scalar has no place for. The type is not part of the result, so the caller must pair the scalar
// with the value's builtin id.
static std::expected<ua::Scalar, std::string> scalar_to_stack(const WireValue& v) {
  using W = WireValue;
  switch (v.tag()) {
    case W::Boolean: return ua::Scalar(*v.get_if<W::Boolean>());
    case W::SByte: return ua::Scalar(*v.get_if<W::SByte>());
    case W::Byte: return ua::Scalar(*v.get_if<W::Byte>());
    case W::Int16: return ua::Scalar(*v.get_if<W::Int16>());
    case W::UInt16: return ua::Scalar(*v.get_if<W::UInt16>());
    case W::Int32: return ua::Scalar(*v.get_if<W::Int32>());
    case W::UInt32: return ua::Scalar(*v.get_if<W::UInt32>());
    case W::Int64: return ua::Scalar(*v.get_if<W::Int64>());
    case W::UInt64: return ua::Scalar(*v.get_if<W::UInt64>());
    case W::Float: return ua::Scalar(*v.get_if<W::Float>());
    case W::Double: return ua::Scalar(*v.get_if<W::Double>());
    case W::String: return ua::Scalar(to_stack(*v.get_if<W::String>()));
    // From here on the tick count is a bare int64_t; only the type the caller adds tells it from
    // an Int64.
    case W::DateTime: return ua::Scalar(std::int64_t{v.get_if<W::DateTime>()->ticks});
    case W::Guid: return ua::Scalar(to_stack(*v.get_if<W::Guid>()));
    case W::ByteString: return ua::Scalar(to_stack(*v.get_if<W::ByteString>()));
    case W::XmlElement: {
      const auto& x = *v.get_if<W::XmlElement>();
      return ua::Scalar(x.value ? ua::XmlElement(*x.value) : ua::XmlElement());
    }
    case W::NodeId: return ua::Scalar(to_stack_node_id(*v.get_if<W::NodeId>()));
    // The double dereference goes through the pointer from get_if and then through the box that
    // holds the value.
    case W::ExpandedNodeId: return ua::Scalar(to_stack(**v.get_if<W::ExpandedNodeId>()));
    case W::StatusCode: return ua::Scalar(std::uint32_t{v.get_if<W::StatusCode>()->code});
    case W::QualifiedName: {
      const auto& q = *v.get_if<W::QualifiedName>();
      return ua::Scalar(ua::QualifiedName{q.namespace_index, to_stack(q.name)});
    }
    case W::LocalizedText: {
      const auto& l = *v.get_if<W::LocalizedText>();
      return ua::Scalar(ua::LocalizedText{to_stack(l.locale), to_stack(l.text)});
    }
    // ExtensionObject, DataValue and Variant are the cases whose conversion can itself fail, since
    // a decoded structure may lie somewhere inside; its message is passed on unchanged.
    case W::ExtensionObject: {
      auto e = to_stack(**v.get_if<W::ExtensionObject>());
      if (!e) return std::unexpected(e.error());
      return ua::Scalar(std::move(*e));
    }
    case W::DataValue: {
      auto d = to_stack(**v.get_if<W::DataValue>());
      if (!d) return std::unexpected(d.error());
      return ua::Scalar(ua::Box<ua::DataValue>(std::move(*d)));
    }
    case W::Variant: {
      auto inner = to_stack(**v.get_if<W::Variant>());
      if (!inner) return std::unexpected(inner.error());
      return ua::Scalar(ua::Box<ua::Variant>(std::move(*inner)));
    }
    case W::DiagnosticInfo: return ua::Scalar(to_stack(**v.get_if<W::DiagnosticInfo>()));
    case W::Structure:
      return std::unexpected("the value holds a decoded " + (*v.get_if<W::Structure>())->type_name +
                             " structure, which cannot be sent");
    // An array belongs in a VariantValue, which the to_stack for variants handles; as a single
    // element it has no scalar form.
    case W::Array: return std::unexpected(std::string("a nested array cannot be sent as a Variant element"));
  }
  // Catches a tag that none of the cases names, so the function ends with an error and not without
  // a result.
  return std::unexpected(std::string("the value has no type the stack can send"));
}


// Tries the identifier kinds in turn; what is left must be a ByteString. String and opaque
// identifiers are read directly, without the null distinction that the string helpers keep.
NodeId from_stack(const ua::NodeId& node) {
  if (auto* n = std::get_if<std::uint32_t>(&node.identifier)) return NodeId::numeric(node.namespace_index, *n);
  if (auto* s = std::get_if<ua::String>(&node.identifier)) return NodeId::string(node.namespace_index, s->str());
  if (auto* g = std::get_if<ua::Guid>(&node.identifier)) return NodeId::guid(node.namespace_index, from_stack(*g));
  return NodeId::opaque(node.namespace_index, std::get<ua::ByteString>(node.identifier).bytes());
}

// Each case reads the identifier by position, so the order of its alternatives must stay number,
// string, Guid, bytes; std::get throws if the kind and the held alternative disagree.
ua::NodeId to_stack_node_id(const NodeId& node) {
  switch (node.kind()) {
    case IdentifierKind::Numeric: return ua::NodeId(node.namespace_index, std::get<0>(node.identifier));
    case IdentifierKind::String: return ua::NodeId(node.namespace_index, ua::String(std::get<1>(node.identifier)));
    case IdentifierKind::Guid: return ua::NodeId(node.namespace_index, to_stack(std::get<2>(node.identifier)));
    case IdentifierKind::Opaque: return ua::NodeId(node.namespace_index, ua::ByteString(std::get<3>(node.identifier)));
  }
  // Not reached for the four known kinds; it gives a default node id for any other value.
  return {};
}

// The initialisers follow the member order of ExpandedNodeId: URI, node, server index. An absent
// URI stays absent.
ExpandedNodeId from_stack(const ua::ExpandedNodeId& node) {
  return {from_stack(node.namespace_uri), from_stack(node.node_id), node.server_index};
}

ua::ExpandedNodeId to_stack(const ExpandedNodeId& node) {
  ua::ExpandedNodeId out;
  out.node_id = to_stack_node_id(node.node);
  out.namespace_uri = to_stack(node.namespace_uri);
  out.server_index = node.server_index;
  return out;
}

// Three outcomes: null, scalar or array. A variant marked as scalar but holding no value is
// treated as null, which keeps front() from reading an empty list.
VariantValue from_stack(const ua::Variant& value) {
  if (value.is_null()) return VariantValue::null();
  if (!value.is_array) {
    if (value.values.empty()) return VariantValue::null();
    return VariantValue::scalar(scalar_from_stack(value.type, value.values.front()));
  }
  VariantArray array;
  // The type number is kept as a plain byte, and to_stack casts it back, so both sides must number
  // the builtin types alike.
  array.element_type = static_cast<std::uint8_t>(value.type);
  std::vector<WireValue> items;
  items.reserve(value.values.size());
  for (const auto& s : value.values) items.push_back(scalar_from_stack(value.type, s));
  // Set even when there are no elements, so an empty array arrives as a present, empty list.
  array.values = std::move(items);
  if (value.dimensions) {
    // A dimension sent as 2^31 or more (read unsigned) is kept as the largest signed one.
    array.dimensions = value.dimensions;
    // A length sent as 4294967295 reads as -1 and becomes 2147483647, while 2 and 3 stay as they
    // are.
    for (auto& d : *array.dimensions)
      if (d < 0) d = std::numeric_limits<std::int32_t>::max();
  }
  return VariantValue::array(std::move(array));
}

// All or nothing: the first element that cannot be converted ends the call with its message, and
// no partial array is returned.
std::expected<ua::Variant, std::string> to_stack(const VariantValue& value) {
  if (value.is_null()) return ua::Variant();
  if (const WireValue* s = value.as_scalar()) {
    auto scalar = scalar_to_stack(*s);
    if (!scalar) return std::unexpected(scalar.error());
    return ua::Variant(static_cast<ua::BuiltinType>(s->builtin_id()), std::move(*scalar));
  }
  // Neither null nor scalar at this point, so the value is an array and the pointer can be
  // dereferenced.
  const VariantArray& a = *value.as_array();
  std::vector<ua::Scalar> items;
  // Absent values give an array of length zero, not a null variant.
  if (a.values) {
    items.reserve(a.values->size());
    for (const auto& v : *a.values) {
      // The array carries one type for all its elements. With element type 6 (Int32), a Double,
      // whose id is 11, is refused; mixed values have to be wrapped as Variant elements under type
      // 24.
      if (v.builtin_id() != a.element_type)
        return std::unexpected(std::string("an array element differs from the array's element type"));
      auto scalar = scalar_to_stack(v);
      if (!scalar) return std::unexpected(scalar.error());
      items.push_back(std::move(*scalar));
    }
  }
  ua::Variant out = ua::Variant::array(static_cast<ua::BuiltinType>(a.element_type), std::move(items));
  // Dimensions go over unchanged, negative ones included, whereas value_to_variant turns those
  // into 0.
  out.dimensions = a.dimensions;
  return out;
}

// The members of a DataValue that both sides hold alike.
template <class From, class To>
static void copy_status_and_stamps(const From& from, To& to) {
  // Both directions use this template, so these five members must keep the same names and
  // assignable types on the two sides.
  to.status = from.status;
  to.source_timestamp = from.source_timestamp;
  to.source_picoseconds = from.source_picoseconds;
  to.server_timestamp = from.server_timestamp;
  to.server_picoseconds = from.server_picoseconds;
}

// An absent value stays absent, and the status and timestamps are still copied, so a sample with
// only a bad status keeps its meaning.
DataValue from_stack(const ua::DataValue& value) {
  DataValue out;
  if (value.value) out.value = from_stack(*value.value);
  copy_status_and_stamps(value, out);
  return out;
}

// Only the inner value can fail, and then the status and timestamps are given up with it.
std::expected<ua::DataValue, std::string> to_stack(const DataValue& value) {
  ua::DataValue out;
  if (value.value) {
    auto v = to_stack(*value.value);
    if (!v) return std::unexpected(v.error());
    out.value = std::move(*v);
  }
  copy_status_and_stamps(value, out);
  return out;
}

namespace {

// The codes the two functions below put in an EngineError: this one for a kind of value that is
// not sent, the next for an array that make_array refuses.
constexpr std::uint32_t bad_not_supported = 0x803D0000;
constexpr std::uint32_t bad_invalid_argument = 0x80AB0000;

// Unlike to_stack, this turns an absent string into an empty one, so names and localized texts
// built below do not carry null parts.
ua::String present_or_empty(const UaString& s) { return ua::String(s.value_or(std::string())); }

}  // namespace

// A narrower conversion than scalar_to_stack, reporting an EngineError with a status code.
// ExpandedNodeId, ExtensionObject, DataValue, Variant, DiagnosticInfo, structures and nested
// arrays all end in the error at the bottom.
std::expected<ua::Variant, EngineError> scalar_to_variant(const WireValue& v) {
  using W = WireValue;
  // Takes the type from the original value, not from the converted scalar, so a DateTime passed as
  // an int64_t is still labelled DateTime.
  auto plain = [&](auto&& scalar) { return ua::Variant(static_cast<ua::BuiltinType>(v.builtin_id()), ua::Scalar(scalar)); };
  switch (v.tag()) {
    case W::Boolean: return plain(*v.get_if<W::Boolean>());
    case W::SByte: return plain(*v.get_if<W::SByte>());
    case W::Byte: return plain(*v.get_if<W::Byte>());
    case W::Int16: return plain(*v.get_if<W::Int16>());
    case W::UInt16: return plain(*v.get_if<W::UInt16>());
    case W::Int32: return plain(*v.get_if<W::Int32>());
    case W::UInt32: return plain(*v.get_if<W::UInt32>());
    case W::Int64: return plain(*v.get_if<W::Int64>());
    case W::UInt64: return plain(*v.get_if<W::UInt64>());
    case W::Float: return plain(*v.get_if<W::Float>());
    case W::Double: return plain(*v.get_if<W::Double>());
    // String and ByteString keep null apart from empty here, while an absent XmlElement, name,
    // locale or text becomes empty.
    case W::String: return plain(to_stack(*v.get_if<W::String>()));
    case W::ByteString: return plain(to_stack(*v.get_if<W::ByteString>()));
    case W::XmlElement: return plain(ua::XmlElement(v.get_if<W::XmlElement>()->value.value_or(std::string())));
    case W::DateTime: return plain(std::int64_t{v.get_if<W::DateTime>()->ticks});
    case W::Guid: return plain(to_stack(*v.get_if<W::Guid>()));
    case W::NodeId: return plain(to_stack_node_id(*v.get_if<W::NodeId>()));
    case W::StatusCode: return plain(std::uint32_t{v.get_if<W::StatusCode>()->code});
    case W::QualifiedName: {
      const auto& q = *v.get_if<W::QualifiedName>();
      return plain(ua::QualifiedName{q.namespace_index, present_or_empty(q.name)});
    }
    case W::LocalizedText: {
      const auto& l = *v.get_if<W::LocalizedText>();
      return plain(ua::LocalizedText{present_or_empty(l.locale), present_or_empty(l.text)});
    }
    default: break;
  }
  return std::unexpected(
      EngineError{"the engine cannot send a " + std::string(variant_type_name(v)) + " value", bad_not_supported});
}

// Converts each element to a variant of its own and lets make_array build the array from them.
// Since elements go through scalar_to_variant, an array of Variant or ExtensionObject elements is
// refused at its first element.
std::expected<ua::Variant, EngineError> value_to_variant(const VariantValue& value) {
  if (value.is_null()) return ua::Variant();
  if (const WireValue* s = value.as_scalar()) return scalar_to_variant(*s);
  const VariantArray& a = *value.as_array();
  std::vector<ua::Variant> elements;
  if (a.values) {
    elements.reserve(a.values->size());
    for (const auto& v : *a.values) {
      auto element = scalar_to_variant(v);
      if (!element) return std::unexpected(element.error());
      elements.push_back(std::move(*element));
    }
  }
  // Stays unset when the value has no dimensions, so that no dimensions and an empty list of them
  // reach make_array as different inputs.
  std::optional<std::vector<std::uint32_t>> dimensions;
  if (a.dimensions) {
    dimensions.emplace();
    // Negative lengths become 0 before the change to unsigned, where -1 would otherwise turn into
    // 4294967295; dimensions -1 and 3 are passed as 0 and 3.
    for (std::int32_t d : *a.dimensions) dimensions->push_back(d <= 0 ? 0u : static_cast<std::uint32_t>(d));
  }
  auto made = ua::make_array(static_cast<ua::BuiltinType>(a.element_type), elements, std::move(dimensions));
  // Keeps the stack's own sentence and adds the status code, so a refused array looks to callers
  // like any other engine error.
  if (!made) return std::unexpected(EngineError{made.error().message(), bad_invalid_argument});
  return std::move(*made);
}

}  // namespace opc
