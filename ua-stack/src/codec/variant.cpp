// Variant, DataValue and DiagnosticInfo: the recursive built-in types.
#include "ua/codec/builtins_codec.hpp"

namespace ua {

void encode(BinaryWriter& w, const DiagnosticInfo& v) {
  std::uint8_t mask = 0;
  if (v.symbolic_id) mask |= 0x01;
  if (v.namespace_uri) mask |= 0x02;
  if (v.localized_text) mask |= 0x04;
  if (v.locale) mask |= 0x08;
  if (v.additional_info) mask |= 0x10;
  if (v.inner_status_code) mask |= 0x20;
  if (v.inner_diagnostic_info) mask |= 0x40;
  w.u8(mask);
  if (v.symbolic_id) w.fixed(*v.symbolic_id);
  if (v.namespace_uri) w.fixed(*v.namespace_uri);
  // The locale goes before the localized text although its bit is the higher one; decode reads in
  // the same order.
  if (v.locale) w.fixed(*v.locale);
  if (v.localized_text) w.fixed(*v.localized_text);
  if (v.additional_info) encode(w, *v.additional_info);
  if (v.inner_status_code) w.fixed(*v.inner_status_code);
  if (v.inner_diagnostic_info) encode(w, *v.inner_diagnostic_info);
}

void decode(BinaryReader& r, DiagnosticInfo& v) {
  v = DiagnosticInfo();
  // Each inner DiagnosticInfo counts as one more level, so a long chain ends in a reader error
  // instead of unbounded recursion.
  if (!r.enter()) return;
  const std::uint8_t mask = r.u8();
  if (mask & 0x01) v.symbolic_id = r.fixed<std::int32_t>();
  if (mask & 0x02) v.namespace_uri = r.fixed<std::int32_t>();
  if (mask & 0x08) v.locale = r.fixed<std::int32_t>();
  if (mask & 0x04) v.localized_text = r.fixed<std::int32_t>();
  if (mask & 0x10) {
    String s;
    decode(r, s);
    v.additional_info = std::move(s);
  }
  if (mask & 0x20) v.inner_status_code = r.fixed<std::uint32_t>();
  // Checks the reader first, so after a failed read no inner value is attached and the recursion
  // stops.
  if ((mask & 0x40) && r.ok()) {
    DiagnosticInfo inner;
    decode(r, inner);
    v.inner_diagnostic_info = Box<DiagnosticInfo>(std::move(inner));
  }
  r.leave();
}

namespace {

// The bytes one element takes at least, which array_length uses to refuse a count the remaining
// data cannot hold before memory is reserved for it. A figure set too high would refuse valid
// arrays. A String counts as 4, since its length prefix is there even for null; types left to the
// default count as 1.
std::size_t min_size(BuiltinType t) {
  switch (t) {
    case BuiltinType::Boolean: case BuiltinType::SByte: case BuiltinType::Byte: return 1;
    case BuiltinType::Int16: case BuiltinType::UInt16: return 2;
    case BuiltinType::Int32: case BuiltinType::UInt32: case BuiltinType::Float: case BuiltinType::StatusCode:
    case BuiltinType::String: case BuiltinType::ByteString: case BuiltinType::XmlElement: return 4;
    case BuiltinType::Int64: case BuiltinType::UInt64: case BuiltinType::Double: case BuiltinType::DateTime: return 8;
    case BuiltinType::Guid: return 16;
    default: return 1;
  }
}

template <class T>
void put(BinaryWriter& w, const Scalar& s) {
  // A scalar that holds another alternative is written as the default value of T, so the bytes
  // still match the type in the mask and a reader stays in step.
  if (auto* p = std::get_if<T>(&s)) encode(w, *p);
  else encode(w, T{});
}

void encode_scalar(BinaryWriter& w, BuiltinType t, const Scalar& s) {
  switch (t) {
    case BuiltinType::Null: break;
    case BuiltinType::Boolean: put<bool>(w, s); break;
    case BuiltinType::SByte: put<std::int8_t>(w, s); break;
    case BuiltinType::Byte: put<std::uint8_t>(w, s); break;
    case BuiltinType::Int16: put<std::int16_t>(w, s); break;
    case BuiltinType::UInt16: put<std::uint16_t>(w, s); break;
    case BuiltinType::Int32: put<std::int32_t>(w, s); break;
    // StatusCode shares the UInt32 alternative, as DateTime shares the Int64 one, so the scalar
    // alone cannot tell them apart; the Variant's type does.
    case BuiltinType::UInt32: case BuiltinType::StatusCode: put<std::uint32_t>(w, s); break;
    case BuiltinType::Int64: case BuiltinType::DateTime: put<std::int64_t>(w, s); break;
    case BuiltinType::UInt64: put<std::uint64_t>(w, s); break;
    case BuiltinType::Float: put<float>(w, s); break;
    case BuiltinType::Double: put<double>(w, s); break;
    case BuiltinType::String: put<String>(w, s); break;
    case BuiltinType::Guid: put<Guid>(w, s); break;
    case BuiltinType::ByteString: put<ByteString>(w, s); break;
    case BuiltinType::XmlElement: put<XmlElement>(w, s); break;
    case BuiltinType::NodeId: put<NodeId>(w, s); break;
    case BuiltinType::ExpandedNodeId: put<ExpandedNodeId>(w, s); break;
    case BuiltinType::QualifiedName: put<QualifiedName>(w, s); break;
    case BuiltinType::LocalizedText: put<LocalizedText>(w, s); break;
    case BuiltinType::ExtensionObject: put<ExtensionObject>(w, s); break;
    case BuiltinType::DiagnosticInfo: put<DiagnosticInfo>(w, s); break;
    case BuiltinType::DataValue:
      // An empty box is treated like a missing value and written as a default DataValue, not
      // dereferenced.
      if (auto* p = std::get_if<Box<DataValue>>(&s); p && *p) encode(w, **p);
      else encode(w, DataValue{});
      break;
    case BuiltinType::Variant:
      if (auto* p = std::get_if<Box<Variant>>(&s); p && *p) encode(w, **p);
      else encode(w, Variant{});
      break;
  }
}

template <class T>
Scalar take(BinaryReader& r) {
  T v{};
  decode(r, v);
  return Scalar(std::move(v));
}

// Must give each type the same alternative that encode_scalar looks for, or put would miss the
// value and write a default.
Scalar decode_scalar(BinaryReader& r, BuiltinType t) {
  switch (t) {
    case BuiltinType::Null: return {};
    case BuiltinType::Boolean: return take<bool>(r);
    case BuiltinType::SByte: return take<std::int8_t>(r);
    case BuiltinType::Byte: return take<std::uint8_t>(r);
    case BuiltinType::Int16: return take<std::int16_t>(r);
    case BuiltinType::UInt16: return take<std::uint16_t>(r);
    case BuiltinType::Int32: return take<std::int32_t>(r);
    case BuiltinType::UInt32: case BuiltinType::StatusCode: return take<std::uint32_t>(r);
    case BuiltinType::Int64: case BuiltinType::DateTime: return take<std::int64_t>(r);
    case BuiltinType::UInt64: return take<std::uint64_t>(r);
    case BuiltinType::Float: return take<float>(r);
    case BuiltinType::Double: return take<double>(r);
    case BuiltinType::String: return take<String>(r);
    case BuiltinType::Guid: return take<Guid>(r);
    case BuiltinType::ByteString: return take<ByteString>(r);
    case BuiltinType::XmlElement: return take<XmlElement>(r);
    case BuiltinType::NodeId: return take<NodeId>(r);
    case BuiltinType::ExpandedNodeId: return take<ExpandedNodeId>(r);
    case BuiltinType::QualifiedName: return take<QualifiedName>(r);
    case BuiltinType::LocalizedText: return take<LocalizedText>(r);
    case BuiltinType::ExtensionObject: return take<ExtensionObject>(r);
    case BuiltinType::DiagnosticInfo: return take<DiagnosticInfo>(r);
    case BuiltinType::DataValue: {
      DataValue v;
      decode(r, v);
      return Scalar(Box<DataValue>(std::move(v)));
    }
    case BuiltinType::Variant: {
      Variant v;
      decode(r, v);
      return Scalar(Box<Variant>(std::move(v)));
    }
  }
  return {};
}

}  // namespace

void encode(BinaryWriter& w, const Variant& v) {
  std::uint8_t mask = static_cast<std::uint8_t>(v.type);
  // Null is a lone zero byte, even if is_array or values are set.
  if (v.type == BuiltinType::Null) {
    w.u8(0);
    return;
  }
  // The type sits in the low six bits, with 0x80 for an array and 0x40 for dimensions: an Int32
  // array with dimensions is 0x06 | 0xC0 = 0xC6.
  if (v.is_array) mask |= 0x80;
  if (v.is_array && v.dimensions) mask |= 0x40;
  w.u8(mask);
  if (!v.is_array) {
    // A typed scalar without a value still writes a default: an Int32 gives its type byte and four
    // zero bytes.
    if (v.values.empty()) encode_scalar(w, v.type, Scalar{});
    else encode_scalar(w, v.type, v.values.front());
    return;
  }
  w.fixed(static_cast<std::int32_t>(v.values.size()));
  for (const auto& s : v.values) encode_scalar(w, v.type, s);
  if (v.dimensions) {
    w.fixed(static_cast<std::int32_t>(v.dimensions->size()));
    for (auto d : *v.dimensions) w.fixed(d);
  }
}

void decode(BinaryReader& r, Variant& v) {
  v = Variant();
  // Each return after a successful enter must call leave, or the depth would creep up over sibling
  // values until a flat message hit the limit.
  if (!r.enter()) return;
  const std::uint8_t mask = r.u8();
  const std::uint8_t type = mask & 0x3F;
  // The six type bits can hold up to 63, while the built-in types end at 25, so this check must
  // come before the cast.
  if (type > 25) {
    if (r.ok()) r.fail("the Variant type " + std::to_string(type) + " is not a built-in type");
    r.leave();
    return;
  }
  v.type = static_cast<BuiltinType>(type);
  if (!(mask & 0x80)) {
    if (mask & 0x40) r.fail("a scalar Variant carries array dimensions");
    if (type != 0) v.values.push_back(decode_scalar(r, v.type));
    r.leave();
    return;
  }
  v.is_array = true;
  // A null array (-1) and an empty one (0) both give an array Variant without values; a failed
  // length (-2) skips the loop too.
  const auto n = r.array_length(min_size(v.type));
  if (n > 0) {
    v.values.reserve(static_cast<std::size_t>(n));
    // Stops at the first failed read instead of filling the rest of the count with defaults.
    for (std::int32_t i = 0; i < n && r.ok(); ++i) v.values.push_back(decode_scalar(r, v.type));
  }
  if ((mask & 0x40) && r.ok()) {
    // Dimensions follow the elements, 4 bytes each. A null or empty list still sets the optional,
    // so encoding the value again keeps the 0x40 bit.
    const auto d = r.array_length(4);
    std::vector<std::int32_t> dims;
    if (d > 0) {
      dims.resize(static_cast<std::size_t>(d));
      for (auto& x : dims) x = r.fixed<std::int32_t>();
    }
    v.dimensions = std::move(dims);
  }
  r.leave();
}

void encode(BinaryWriter& w, const DataValue& v) {
  std::uint8_t mask = 0;
  if (v.value) mask |= 0x01;
  if (v.status) mask |= 0x02;
  if (v.source_timestamp) mask |= 0x04;
  if (v.server_timestamp) mask |= 0x08;
  if (v.source_picoseconds) mask |= 0x10;
  if (v.server_picoseconds) mask |= 0x20;
  w.u8(mask);
  if (v.value) encode(w, *v.value);
  if (v.status) w.fixed(*v.status);
  if (v.source_timestamp) w.fixed(*v.source_timestamp);
  // Each timestamp is followed by its own picoseconds, so the fields run 0x04, 0x10, 0x08, 0x20
  // and not in bit order; decode must keep to the same sequence.
  if (v.source_picoseconds) w.fixed(*v.source_picoseconds);
  if (v.server_timestamp) w.fixed(*v.server_timestamp);
  if (v.server_picoseconds) w.fixed(*v.server_picoseconds);
}

void decode(BinaryReader& r, DataValue& v) {
  v = DataValue();
  if (!r.enter()) return;
  // Absent fields stay unset, so a mask of 0 gives an empty DataValue that took one byte.
  const std::uint8_t mask = r.u8();
  if (mask & 0x01) {
    Variant x;
    decode(r, x);
    v.value = std::move(x);
  }
  if (mask & 0x02) v.status = r.fixed<std::uint32_t>();
  if (mask & 0x04) v.source_timestamp = r.fixed<std::int64_t>();
  if (mask & 0x10) v.source_picoseconds = r.fixed<std::uint16_t>();
  if (mask & 0x08) v.server_timestamp = r.fixed<std::int64_t>();
  if (mask & 0x20) v.server_picoseconds = r.fixed<std::uint16_t>();
  r.leave();
}

}  // namespace ua
