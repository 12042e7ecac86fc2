// The OPC UA Binary value encoder.
#include "opc/codec/encoder.hpp"

#include <bit>

#include <fmt/format.h>

#include "opc/codec/structure_table.hpp"

namespace opc {
namespace {

using Kind = EncodeError::Kind;
using Result = std::expected<void, EncodeError>;

EncodeError error(Kind kind, std::string what = {}, std::string expected = {}, std::string found = {}) {
  EncodeError e;
  e.kind = kind;
  e.what = std::move(what);
  e.expected = std::move(expected);
  e.found = std::move(found);
  return e;
}

constexpr std::uint64_t int32_limit = 2'147'483'647ull;

template <class T>
void put(Writer& w, T v) {
  using U = std::make_unsigned_t<T>;
  auto u = static_cast<U>(v);
  for (std::size_t i = 0; i < sizeof(T); ++i) w.out.push_back(static_cast<std::uint8_t>(u >> (8 * i)));
}
void put_i32(Writer& w, std::int32_t v) { put<std::int32_t>(w, v); }

void put_guid(Writer& w, const Guid& g) {
  put<std::uint32_t>(w, g.data1);
  put<std::uint16_t>(w, g.data2);
  put<std::uint16_t>(w, g.data3);
  w.out.insert(w.out.end(), g.data4.begin(), g.data4.end());
}

Result put_bytes(Writer& w, std::span<const std::uint8_t> bytes, const char* what) {
  if (bytes.size() > int32_limit) return std::unexpected(error(Kind::TooLong, what));
  put_i32(w, static_cast<std::int32_t>(bytes.size()));
  w.out.insert(w.out.end(), bytes.begin(), bytes.end());
  return {};
}

Result put_string(Writer& w, std::string_view s) {
  return put_bytes(w, {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()}, "String");
}

// The depth step around a nested item.
template <class F>
Result nested(Writer& w, F&& body) {
  if (w.depth >= w.limits.max_depth) {
    EncodeError e = error(Kind::TooDeep);
    e.limit = w.limits.max_depth;
    return std::unexpected(e);
  }
  w.depth += 1;
  auto r = body();
  w.depth -= 1;
  return r;
}

Result encode_diagnostic_info(Writer& w, const DiagnosticInfo& d) {
  return nested(w, [&]() -> Result {
    std::uint8_t mask = 0;
    if (d.symbolic_id) mask |= 0x01;
    if (d.namespace_uri) mask |= 0x02;
    if (d.localized_text) mask |= 0x04;
    if (d.locale) mask |= 0x08;
    if (d.additional_info) mask |= 0x10;
    if (d.inner_status_code) mask |= 0x20;
    if (d.inner_diagnostic_info) mask |= 0x40;
    w.out.push_back(mask);
    if (d.symbolic_id) put_i32(w, *d.symbolic_id);
    if (d.namespace_uri) put_i32(w, *d.namespace_uri);
    // OPC UA Binary writes the Locale index before the LocalizedText index.
    if (d.locale) put_i32(w, *d.locale);
    if (d.localized_text) put_i32(w, *d.localized_text);
    if (d.additional_info)
      if (auto r = put_string(w, *d.additional_info); !r) return r;
    if (d.inner_status_code) put<std::uint32_t>(w, *d.inner_status_code);
    if (d.inner_diagnostic_info) return encode_diagnostic_info(w, *d.inner_diagnostic_info);
    return {};
  });
}

Result encode_extension_object(Writer& w, const ExtensionObject& eo) {
  return nested(w, [&]() -> Result {
    if (auto r = write_node_id(w, eo.type_id, 0); !r) return r;
    switch (eo.body) {
      case ExtensionObject::Body::None: w.out.push_back(0x00); return {};
      case ExtensionObject::Body::Binary:
      case ExtensionObject::Body::Xml:
        w.out.push_back(eo.body == ExtensionObject::Body::Binary ? 0x01 : 0x02);
        return write_byte_string(w, eo.bytes);
      case ExtensionObject::Body::Decoded: {
        if (!eo.decoded) return std::unexpected(error(Kind::Other, "a decoded ExtensionObject body is missing"));
        w.out.push_back(0x01);
        std::size_t at = w.out.size();
        put_i32(w, 0);
        if (auto r = encode_structure_body(w, *eo.decoded); !r) return r;
        std::size_t written = w.out.size() - at - 4;
        if (written > int32_limit) return std::unexpected(error(Kind::TooLong, "ExtensionObject body"));
        for (int i = 0; i < 4; ++i) w.out[at + i] = static_cast<std::uint8_t>(written >> (8 * i));
        return {};
      }
    }
    return {};
  });
}

Result encode_data_value(Writer& w, const DataValue& d) {
  std::uint8_t mask = 0;
  if (d.value) mask |= 0x01;
  if (d.status) mask |= 0x02;
  if (d.source_timestamp) mask |= 0x04;
  if (d.server_timestamp) mask |= 0x08;
  if (d.source_picoseconds) mask |= 0x10;
  if (d.server_picoseconds) mask |= 0x20;
  w.out.push_back(mask);
  if (d.value)
    if (auto r = nested(w, [&] { return encode_value(w, *d.value); }); !r) return r;
  if (d.status) put<std::uint32_t>(w, *d.status);
  if (d.source_timestamp) put<std::int64_t>(w, *d.source_timestamp);
  if (d.source_picoseconds) put<std::uint16_t>(w, *d.source_picoseconds);
  if (d.server_timestamp) put<std::int64_t>(w, *d.server_timestamp);
  if (d.server_picoseconds) put<std::uint16_t>(w, *d.server_picoseconds);
  return {};
}

// One value of a structure field's type.
Result encode_field_value(Writer& w, const StructureField& f, const WireValue& v) {
  const auto& type = f.field_type;
  if (type.is_builtin()) {
    if (v.builtin_id() != type.builtin)
      return std::unexpected(error(Kind::TypeMismatch, std::string(f.name), std::string(builtin_type_name(type.builtin)),
                                   std::string(variant_type_name(v))));
    return encode_wire_body(w, v);
  }
  const auto* s = v.get_if<WireValue::Structure>();
  if (!s || (*s)->type_name != type.structure)
    return std::unexpected(
        error(Kind::TypeMismatch, std::string(f.name), std::string(type.structure), std::string(variant_type_name(v))));
  return encode_structure_body(w, **s);
}

}  // namespace

std::string EncodeError::text() const {
  switch (kind) {
    case Kind::TypeMismatch: return fmt::format("{}: expected {}, found {}", what, expected, found);
    case Kind::MissingField: return fmt::format("{} has no value for {}", what, expected);
    case Kind::NoSchema: return fmt::format("no schema named {}", what);
    case Kind::NoEncodingId: return fmt::format("{} has no encoding id", what);
    case Kind::NotEncodable: return fmt::format("{} cannot be encoded on its own", what);
    case Kind::TooLong: return fmt::format("{} is longer than an Int32 can count", what);
    case Kind::TooDeep: return fmt::format("nesting is deeper than the limit of {}", limit);
    case Kind::DimensionsMismatch: return "ArrayDimensions do not match the array elements";
    case Kind::Other: return fmt::format("cannot encode: {}", what);
    case Kind::NotDecodable:
      return fmt::format("the encoded bytes do not decode: {}", decode_error ? decode_error->text() : std::string());
  }
  return {};
}

Result write_byte_string(Writer& w, const UaByteString& bytes) {
  if (!bytes) {
    put_i32(w, -1);
    return {};
  }
  return put_bytes(w, *bytes, "ByteString");
}

Result write_ua_string(Writer& w, const UaString& text) {
  if (!text) {
    put_i32(w, -1);
    return {};
  }
  return put_string(w, *text);
}

Result write_node_id(Writer& w, const NodeId& node, std::uint8_t flags) {
  switch (node.identifier.index()) {
    case 0: {
      auto id = std::get<0>(node.identifier);
      if (node.namespace_index == 0 && id <= 255) {
        w.out.push_back(0x00 | flags);
        w.out.push_back(static_cast<std::uint8_t>(id));
      } else if (node.namespace_index <= 255 && id <= 65535) {
        w.out.push_back(0x01 | flags);
        w.out.push_back(static_cast<std::uint8_t>(node.namespace_index));
        put<std::uint16_t>(w, static_cast<std::uint16_t>(id));
      } else {
        w.out.push_back(0x02 | flags);
        put<std::uint16_t>(w, node.namespace_index);
        put<std::uint32_t>(w, id);
      }
      return {};
    }
    case 1:
      w.out.push_back(0x03 | flags);
      put<std::uint16_t>(w, node.namespace_index);
      return put_string(w, std::get<1>(node.identifier));
    case 2:
      w.out.push_back(0x04 | flags);
      put<std::uint16_t>(w, node.namespace_index);
      put_guid(w, std::get<2>(node.identifier));
      return {};
    default:
      w.out.push_back(0x05 | flags);
      put<std::uint16_t>(w, node.namespace_index);
      return put_bytes(w, std::get<3>(node.identifier), "ByteString");
  }
}

Result encode_wire_body(Writer& w, const WireValue& v) {
  switch (v.tag()) {
    case WireValue::Boolean: w.out.push_back(*v.get_if<WireValue::Boolean>() ? 1 : 0); return {};
    case WireValue::SByte: put<std::int8_t>(w, *v.get_if<WireValue::SByte>()); return {};
    case WireValue::Byte: put<std::uint8_t>(w, *v.get_if<WireValue::Byte>()); return {};
    case WireValue::Int16: put<std::int16_t>(w, *v.get_if<WireValue::Int16>()); return {};
    case WireValue::UInt16: put<std::uint16_t>(w, *v.get_if<WireValue::UInt16>()); return {};
    case WireValue::Int32: put<std::int32_t>(w, *v.get_if<WireValue::Int32>()); return {};
    case WireValue::UInt32: put<std::uint32_t>(w, *v.get_if<WireValue::UInt32>()); return {};
    case WireValue::Int64: put<std::int64_t>(w, *v.get_if<WireValue::Int64>()); return {};
    case WireValue::UInt64: put<std::uint64_t>(w, *v.get_if<WireValue::UInt64>()); return {};
    case WireValue::Float: put<std::uint32_t>(w, std::bit_cast<std::uint32_t>(*v.get_if<WireValue::Float>())); return {};
    case WireValue::Double: put<std::uint64_t>(w, std::bit_cast<std::uint64_t>(*v.get_if<WireValue::Double>())); return {};
    case WireValue::String: return write_ua_string(w, *v.get_if<WireValue::String>());
    case WireValue::XmlElement: return write_ua_string(w, v.get_if<WireValue::XmlElement>()->value);
    case WireValue::DateTime: put<std::int64_t>(w, v.get_if<WireValue::DateTime>()->ticks); return {};
    case WireValue::Guid: put_guid(w, *v.get_if<WireValue::Guid>()); return {};
    case WireValue::ByteString: return write_byte_string(w, *v.get_if<WireValue::ByteString>());
    case WireValue::NodeId: return write_node_id(w, *v.get_if<WireValue::NodeId>(), 0);
    case WireValue::ExpandedNodeId: {
      const auto& x = **v.get_if<WireValue::ExpandedNodeId>();
      std::uint8_t flags = (x.namespace_uri ? 0x80 : 0) | (x.server_index != 0 ? 0x40 : 0);
      if (auto r = write_node_id(w, x.node, flags); !r) return r;
      if (x.namespace_uri)
        if (auto r = put_string(w, *x.namespace_uri); !r) return r;
      if (x.server_index != 0) put<std::uint32_t>(w, x.server_index);
      return {};
    }
    case WireValue::StatusCode: put<std::uint32_t>(w, v.get_if<WireValue::StatusCode>()->code); return {};
    case WireValue::QualifiedName: {
      const auto& q = *v.get_if<WireValue::QualifiedName>();
      put<std::uint16_t>(w, q.namespace_index);
      return write_ua_string(w, q.name);
    }
    case WireValue::LocalizedText: {
      const auto& l = *v.get_if<WireValue::LocalizedText>();
      w.out.push_back(static_cast<std::uint8_t>((l.locale ? 0x01 : 0) | (l.text ? 0x02 : 0)));
      if (l.locale)
        if (auto r = put_string(w, *l.locale); !r) return r;
      if (l.text)
        if (auto r = put_string(w, *l.text); !r) return r;
      return {};
    }
    case WireValue::ExtensionObject: return encode_extension_object(w, **v.get_if<WireValue::ExtensionObject>());
    case WireValue::DataValue: return encode_data_value(w, **v.get_if<WireValue::DataValue>());
    case WireValue::Variant: {
      const auto& inner = **v.get_if<WireValue::Variant>();
      return nested(w, [&] { return encode_value(w, inner); });
    }
    case WireValue::DiagnosticInfo: return encode_diagnostic_info(w, **v.get_if<WireValue::DiagnosticInfo>());
    case WireValue::Structure: return std::unexpected(error(Kind::NotEncodable, "Structure"));
    case WireValue::Array: return std::unexpected(error(Kind::NotEncodable, "Array"));
  }
  return {};
}

Result encode_value(Writer& w, const VariantValue& value) {
  if (value.is_null()) {
    w.out.push_back(0x00);
    return {};
  }
  if (const auto* s = value.as_scalar()) {
    if (s->builtin_id() == 0) return std::unexpected(error(Kind::NotEncodable, "Variant scalar"));
    w.out.push_back(s->builtin_id());
    return encode_wire_body(w, *s);
  }
  const auto& a = *value.as_array();
  w.out.push_back(static_cast<std::uint8_t>(a.element_type | 0x80 | (a.dimensions ? 0x40 : 0)));
  if (!a.values) {
    put_i32(w, -1);
  } else {
    if (a.values->size() > int32_limit) return std::unexpected(error(Kind::TooLong, "Variant array"));
    put_i32(w, static_cast<std::int32_t>(a.values->size()));
    for (const auto& element : *a.values) {
      if (element.builtin_id() == 0 || element.builtin_id() != a.element_type)
        return std::unexpected(error(Kind::TypeMismatch, "Variant array element",
                                     std::string(builtin_type_name(a.element_type)),
                                     std::string(variant_type_name(element))));
      if (auto r = encode_wire_body(w, element); !r) return r;
    }
  }
  if (a.dimensions) {
    const auto& dims = *a.dimensions;
    if (dims.size() > int32_limit) return std::unexpected(error(Kind::TooLong, "ArrayDimensions"));
    bool valid = a.values.has_value() && !dims.empty();
    std::uint64_t product = 1;
    for (auto d : dims) {
      if (!valid) break;
      if (d < 0 || __builtin_mul_overflow(product, static_cast<std::uint64_t>(d), &product)) valid = false;
    }
    if (!valid || product != a.values->size()) return std::unexpected(error(Kind::DimensionsMismatch));
    put_i32(w, static_cast<std::int32_t>(dims.size()));
    for (auto d : dims) put_i32(w, d);
  }
  return {};
}

std::expected<std::vector<std::uint8_t>, EncodeError> encode_value_bytes(const VariantValue& value) {
  Writer w;
  w.limits = DecodeLimits{1'000'000, 16'777'216, 32};
  w.depth = 1;
  if (auto r = encode_value(w, value); !r) return std::unexpected(std::move(r.error()));
  return std::move(w.out);
}

Result encode_structure_body(Writer& w, const Structure& structure) {
  const StructureType* type = find_structure_type(structure.type_name);
  if (!type) return std::unexpected(error(Kind::NoSchema, structure.type_name));
  for (const auto& f : type->fields()) {
    const WireValue* value = find_field(structure, f.name);
    if (!value) return std::unexpected(error(Kind::MissingField, structure.type_name, std::string(f.name)));
    if (!f.is_array) {
      if (auto r = encode_field_value(w, f, *value); !r) return r;
      continue;
    }
    const auto* array = value->get_if<WireValue::Array>();
    if (!array)
      return std::unexpected(error(Kind::TypeMismatch, std::string(f.name),
                                   fmt::format("{}[]", field_type_name(f.field_type)),
                                   std::string(variant_type_name(*value))));
    const auto& values = (*array)->values;
    if (!values) {
      put_i32(w, -1);
      continue;
    }
    if (values->size() > int32_limit) return std::unexpected(error(Kind::TooLong, "array"));
    put_i32(w, static_cast<std::int32_t>(values->size()));
    for (const auto& element : *values)
      if (auto r = encode_field_value(w, f, element); !r) return r;
  }
  return {};
}

}  // namespace opc
