// The decoders of the built-in types that carry other values: ExtensionObject, DataValue,
// DiagnosticInfo and Variant.
#include "number_text.hpp"
#include "opc/codec/decoders.hpp"
#include "opc/codec/value_text.hpp"

namespace opc {
namespace {

using Code = DecodeErrorKind::Code;

// The nesting check: one level deeper, or TooDeep. Undone by the guard's destructor.
class NestGuard {
 public:
  explicit NestGuard(DecodeContext& ctx) : ctx_(ctx) {
    if (ctx.depth < ctx.limits.max_depth) {
      ctx.depth += 1;
      entered_ = true;
    }
  }
  ~NestGuard() {
    if (entered_) ctx_.depth -= 1;
  }
  bool entered() const { return entered_; }
  DecodeError error() const { return make_error(ctx_, DecodeErrorKind::simple(Code::TooDeep, ctx_.limits.max_depth)); }

 private:
  DecodeContext& ctx_;
  bool entered_ = false;
};

class PathGuard {
 public:
  PathGuard(DecodeContext& ctx, FieldKey key) : ctx_(ctx) { push_path(ctx, key); }
  ~PathGuard() { pop_path(ctx_); }

 private:
  DecodeContext& ctx_;
};

std::string mask_text(std::uint8_t mask, std::span<const std::pair<std::uint8_t, std::string_view>> bits,
                      std::string_view none) {
  std::string out;
  append_hex_upper<2>(out, mask);
  out += ' ';
  bool any = false;
  for (const auto& [bit, name] : bits) {
    if (!(mask & bit)) continue;
    if (any) out += " + ";
    out += name;
    any = true;
  }
  if (!any) out += none;
  return out;
}

// The EncodingMask byte that opens a DataValue or a DiagnosticInfo, recorded with the text
// `text` gives it.
std::expected<std::uint8_t, DecodeError> read_encoding_mask(DecodeContext& ctx, std::string (*text)(std::uint8_t mask)) {
  PathGuard p(ctx, std::string_view("EncodingMask"));
  std::size_t start = ctx.position;
  auto mask = read_u8(ctx);
  if (!mask) return std::unexpected(std::move(mask.error()));
  if (ctx.recording()) tree_push_field(ctx, std::string_view("EncodingMask"), start, std::string_view("Byte"), text(*mask));
  return *mask;
}

std::string data_value_mask_text(std::uint8_t mask) {
  static constexpr std::pair<std::uint8_t, std::string_view> bits[] = {
      {0x01, "Value"}, {0x02, "StatusCode"}, {0x04, "SourceTimestamp"}, {0x08, "ServerTimestamp"},
      {0x10, "SourcePicoseconds"}, {0x20, "ServerPicoseconds"}};
  std::string text = mask_text(mask, bits, "empty");
  if ((mask & 0x01) && !(mask & 0x02)) text += " · Good is implied";
  return text;
}

std::string diagnostic_info_mask_text(std::uint8_t mask) {
  static constexpr std::pair<std::uint8_t, std::string_view> bits[] = {
      {0x01, "SymbolicId"},     {0x02, "NamespaceUri"},    {0x04, "LocalizedText"},      {0x08, "Locale"},
      {0x10, "AdditionalInfo"}, {0x20, "InnerStatusCode"}, {0x40, "InnerDiagnosticInfo"}};
  return mask_text(mask, bits, "null");
}

std::string type_id_text(const NodeId& node) {
  std::string text = node_id_text(node);
  if (auto name = known_type_name(node)) text.append(" ").append(*name).append("_Encoding_DefaultBinary");
  return text;
}

}  // namespace

std::expected<WireValue, DecodeError> decode_extension_object(DecodeContext& ctx, FieldKey name) {
  NestGuard nest(ctx);
  if (!nest.entered()) return std::unexpected(nest.error());
  PathGuard path(ctx, name);
  GroupHandle group = begin_group_field(ctx, name, std::string_view("ExtensionObject"), {});

  ExtensionObject eo;
  {
    PathGuard p(ctx, std::string_view("TypeId"));
    std::size_t start = ctx.position;
    auto id = read_node_id(ctx);
    if (!id) return std::unexpected(std::move(id.error()));
    eo.type_id = std::move(*id);
    if (ctx.recording()) tree_push_field(ctx, std::string_view("TypeId"), start, std::string_view("NodeId"), type_id_text(eo.type_id));
  }
  std::uint8_t encoding = 0;
  {
    PathGuard p(ctx, std::string_view("Encoding"));
    std::size_t start = ctx.position;
    auto enc = read_u8(ctx);
    if (!enc) return std::unexpected(std::move(enc.error()));
    encoding = *enc;
    if (encoding >= 3) {
      ctx.position = start;
      auto e = make_error(ctx, DecodeErrorKind::with_byte(Code::BadExtensionObjectEncoding, encoding));
      ctx.position = start + 1;
      return std::unexpected(std::move(e));
    }
    if (ctx.recording()) {
      static constexpr std::string_view texts[] = {"0x00 no body", "0x01 binary body", "0x02 XML body"};
      tree_push_field(ctx, std::string_view("Encoding"), start, std::string_view("Byte"), std::string(texts[encoding]));
    }
  }
  if (encoding == 0) {
    if (group.began) {
      bool zero = eo.type_id.namespace_index == 0 && eo.type_id.numeric_id() == 0u;
      collapse_group_field(ctx, group, zero ? std::string("null (TypeId i=0, no body)")
                                            : node_id_text(eo.type_id) + ", no body");
    }
    return WireValue::make<WireValue::ExtensionObject>(std::move(eo));
  }
  const StructureType* known = nullptr;
  if (encoding == 1 && eo.type_id.namespace_index == 0)
    if (auto id = eo.type_id.numeric_id())
      if (const auto* t = find_builtin_type(*id)) known = find_structure_type(t->name);
  auto final_text = [&] { return known ? std::string(known->name) : node_id_text(eo.type_id); };
  eo.body = encoding == 1 ? ExtensionObject::Body::Binary : ExtensionObject::Body::Xml;

  std::int32_t length = 0;
  {
    PathGuard p(ctx, std::string_view("Length"));
    std::size_t start = ctx.position;
    auto n = read_i32(ctx);
    if (!n) return std::unexpected(std::move(n.error()));
    length = *n;
    if (length < -1) return std::unexpected(make_error(ctx, DecodeErrorKind::invalid_length(length)));
    if (ctx.recording())
      tree_push_field(ctx, std::string_view("Length"), start, std::string_view("Int32"),
                      length == -1 ? std::string("-1 (null)") : decimal_text(length, " bytes"));
  }
  if (length == -1) {
    close_group_field(ctx, group, final_text());
    return WireValue::make<WireValue::ExtensionObject>(std::move(eo));
  }
  auto body_length = static_cast<std::size_t>(length);
  if (body_length > ctx.limits.max_string_length)
    return std::unexpected(
        make_error(ctx, DecodeErrorKind::with_pair(Code::LengthOverLimit, body_length, ctx.limits.max_string_length)));
  if (body_length > ctx.remaining())
    return std::unexpected(make_error(ctx, DecodeErrorKind::truncated(body_length - ctx.remaining(), ctx.end)));

  if (!known) {
    std::size_t start = ctx.position;
    auto bytes = take_bytes(ctx, body_length);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    if (ctx.recording())
      tree_push_field(ctx, std::string_view("Body"), start, std::string_view("Byte[]"),
                      std::string(encoding == 1 ? "not decoded" : "XML, not decoded"));
    eo.bytes = ctx.keep_values ? ByteString(bytes->begin(), bytes->end()) : ByteString();
    close_group_field(ctx, group, final_text());
    return WireValue::make<WireValue::ExtensionObject>(std::move(eo));
  }
  std::size_t body_start = ctx.position;
  std::size_t body_end = body_start + body_length;
  std::size_t saved_end = ctx.end;
  ctx.end = body_end;
  auto decoded = decode_structure_fields(ctx, *known);
  ctx.end = saved_end;
  if (!decoded) return std::unexpected(std::move(decoded.error()));
  if (ctx.position != body_end)
    return std::unexpected(make_error(
        ctx, DecodeErrorKind::with_pair(Code::BodyLengthMismatch, body_length, ctx.position - body_start)));
  eo.body = ExtensionObject::Body::Decoded;
  eo.decoded = std::move(**decoded->get_if<WireValue::Structure>());
  close_group_field(ctx, group, std::string(known->name));
  return WireValue::make<WireValue::ExtensionObject>(std::move(eo));
}

std::expected<WireValue, DecodeError> decode_data_value(DecodeContext& ctx, FieldKey name) {
  PathGuard path(ctx, name);
  GroupHandle group = begin_group_field(ctx, name, std::string_view("DataValue"), {});
  auto m = read_encoding_mask(ctx, data_value_mask_text);
  if (!m) return std::unexpected(std::move(m.error()));
  const std::uint8_t mask = *m;
  DataValue dv;
  if (mask & 0x01) {
    std::size_t start = ctx.position;
    bool make_text = ctx.recording();
    std::expected<VariantRead, DecodeError> r;
    {
      PathGuard p(ctx, std::string_view("Value"));
      NestGuard nest(ctx);
      if (!nest.entered()) {
        auto e = nest.error();
        ctx.position = start;
        return std::unexpected(std::move(e));
      }
      ctx.suppress += 1;
      r = decode_variant_fields(ctx, make_text);
      ctx.suppress -= 1;
    }
    if (!r) {
      ctx.position = start;
      return std::unexpected(std::move(r.error()));
    }
    if (make_text) tree_push_field(ctx, std::string_view("Value"), start, std::string_view("Variant"), std::move(r->text));
    dv.value = std::move(r->value);
  }
  // The optional parts the mask announces, in wire order (each picoseconds field follows its
  // timestamp); the first failure stops the reading.
  std::optional<DecodeError> failed;
  auto read_part = [&](std::uint8_t bit, auto decode, std::string_view field, auto& out) {
    if (failed || !(mask & bit)) return;
    auto v = decode(ctx, field);
    if (v) out = *v;
    else failed = std::move(v.error());
  };
  read_part(0x02, decode_status_code_field, "StatusCode", dv.status);
  read_part(0x04, decode_datetime_field, "SourceTimestamp", dv.source_timestamp);
  read_part(0x10, decode_uint16_field, "SourcePicoseconds", dv.source_picoseconds);
  read_part(0x08, decode_datetime_field, "ServerTimestamp", dv.server_timestamp);
  read_part(0x20, decode_uint16_field, "ServerPicoseconds", dv.server_picoseconds);
  if (failed) return std::unexpected(std::move(*failed));
  close_group_field(ctx, group, std::nullopt);
  return WireValue::make<WireValue::DataValue>(std::move(dv));
}

namespace {
std::expected<DiagnosticInfo, DecodeError> read_diagnostic_info(DecodeContext& ctx, FieldKey name) {
  NestGuard nest(ctx);
  if (!nest.entered()) return std::unexpected(nest.error());
  PathGuard path(ctx, name);
  GroupHandle group = begin_group_field(ctx, name, std::string_view("DiagnosticInfo"), {});
  auto m = read_encoding_mask(ctx, diagnostic_info_mask_text);
  if (!m) return std::unexpected(std::move(m.error()));
  const std::uint8_t mask = *m;
  DiagnosticInfo info;
  if (mask == 0) {
    collapse_group_field(ctx, group, "null (mask 0x00)");
    return info;
  }
  auto int_part = [&](std::uint8_t bit, std::string_view part, std::optional<std::int32_t>& into) -> std::optional<DecodeError> {
    if (!(mask & bit)) return std::nullopt;
    auto v = decode_int32_field(ctx, part);
    if (!v) return std::move(v.error());
    into = *v;
    return std::nullopt;
  };
  // OPC UA Binary puts the Locale index before the LocalizedText index (the mask bits stay
  // 0x04 LocalizedText and 0x08 Locale).
  if (auto e = int_part(0x01, "SymbolicId", info.symbolic_id)) return std::unexpected(std::move(*e));
  if (auto e = int_part(0x02, "NamespaceUri", info.namespace_uri)) return std::unexpected(std::move(*e));
  if (auto e = int_part(0x08, "Locale", info.locale)) return std::unexpected(std::move(*e));
  if (auto e = int_part(0x04, "LocalizedText", info.localized_text)) return std::unexpected(std::move(*e));
  if (mask & 0x10) {
    auto s = decode_string_field(ctx, "AdditionalInfo");
    if (!s) return std::unexpected(std::move(s.error()));
    info.additional_info = s->value_or(std::string());
  }
  if (mask & 0x20) {
    auto s = decode_status_code_field(ctx, "InnerStatusCode");
    if (!s) return std::unexpected(std::move(s.error()));
    info.inner_status_code = *s;
  }
  if (mask & 0x40) {
    auto inner = read_diagnostic_info(ctx, std::string_view("InnerDiagnosticInfo"));
    if (!inner) return std::unexpected(std::move(inner.error()));
    info.inner_diagnostic_info = std::move(*inner);
  }
  close_group_field(ctx, group, std::nullopt);
  return info;
}
}  // namespace

std::expected<WireValue, DecodeError> decode_diagnostic_info(DecodeContext& ctx, FieldKey name) {
  auto r = read_diagnostic_info(ctx, name);
  if (!r) return std::unexpected(std::move(r.error()));
  return WireValue::make<WireValue::DiagnosticInfo>(std::move(*r));
}

std::expected<VariantRead, DecodeError> decode_variant_fields(DecodeContext& ctx, bool make_text) {
  VariantRead out;
  std::size_t mask_at = ctx.position;
  auto m = read_u8(ctx);
  if (!m) return std::unexpected(std::move(m.error()));
  std::uint8_t mask = *m;
  if (mask == 0) {
    if (make_text) out.text = "null";
    return out;
  }
  auto bad_mask = [&] {
    std::size_t here = ctx.position;
    ctx.position = mask_at;
    auto e = make_error(ctx, DecodeErrorKind::with_byte(Code::BadVariantMask, mask));
    ctx.position = here;
    return std::unexpected(std::move(e));
  };
  std::uint8_t type = mask & 0x3F;
  if (type < 1 || type > 25) return bad_mask();
  if (!(mask & 0x80)) {
    if (mask & 0x40) return bad_mask();
    auto r = decode_builtin_scalar(ctx, type, hint::None, true, std::string_view("Value"), make_text);
    if (!r) return std::unexpected(std::move(r.error()));
    if (make_text) {
      out.text.reserve(builtin_type_name(type).size() + 1 + r->text.size());
      out.text.append(builtin_type_name(type)).append(" ").append(r->text);
    }
    out.value = VariantValue::scalar(std::move(r->value));
    return out;
  }
  auto n = read_array_length(ctx, builtin_min_size(type));
  if (!n) return std::unexpected(std::move(n.error()));
  VariantArray array;
  array.element_type = type;
  std::size_t count = n->value_or(0);
  std::vector<std::string> texts;
  if (*n) {
    std::vector<WireValue> values;
    if (ctx.keep_values) values.reserve(std::min<std::size_t>(count, 65536));
    if (make_text) texts.reserve(std::min<std::size_t>(count, 32));
    for (std::size_t i = 0; i < count; ++i) {
      push_path(ctx, i);
      auto r = decode_builtin_scalar(ctx, type, hint::None, true, i, make_text && i < 32);
      pop_path(ctx);
      if (!r) return std::unexpected(std::move(r.error()));
      if (make_text && i < 32) texts.push_back(std::move(r->text));
      if (ctx.keep_values) values.push_back(std::move(r->value));
    }
    if (ctx.keep_values) array.values = std::move(values);
  }
  if (mask & 0x40) {
    auto d = read_array_length(ctx, 4);
    if (!d) return std::unexpected(std::move(d.error()));
    std::vector<std::int32_t> dims;
    std::size_t dim_count = d->value_or(0);
    dims.reserve(std::min<std::size_t>(dim_count, 65536));
    for (std::size_t i = 0; i < dim_count; ++i) {
      auto v = read_i32(ctx);
      if (!v) return std::unexpected(std::move(v.error()));
      dims.push_back(*v);
    }
    bool valid = n->has_value() && !dims.empty();
    std::uint64_t product = 1;
    for (auto dim : dims) {
      if (!valid) break;
      if (dim < 0 || __builtin_mul_overflow(product, static_cast<std::uint64_t>(dim), &product)) valid = false;
    }
    if (!valid || product != count)
      return std::unexpected(make_error(ctx, DecodeErrorKind::simple(Code::DimensionsMismatch, n->has_value() ? count : 0)));
    array.dimensions = std::move(dims);
  }
  if (make_text) out.text = variant_array_text(type, n->has_value(), count, array.dimensions, texts);
  out.value = VariantValue::array(std::move(array));
  return out;
}

VariantPreview preview_variant(std::span<const std::uint8_t> bytes) {
  DecodeContext ctx(bytes, DecodeLimits{}, true, false);
  VariantPreview out{{}, VariantValue{}};
  push_path(ctx, std::string_view("Value"));
  std::expected<VariantRead, DecodeError> r;
  if (ctx.depth < ctx.limits.max_depth) {
    ctx.depth += 1;
    ctx.suppress += 1;
    r = decode_variant_fields(ctx, true);
    ctx.suppress -= 1;
    ctx.depth -= 1;
  } else {
    r = std::unexpected(make_error(ctx, DecodeErrorKind::simple(Code::TooDeep, ctx.limits.max_depth)));
  }
  pop_path(ctx);
  if (!r) {
    out.value = std::unexpected(std::move(r.error()));
    return out;
  }
  tree_push_field(ctx, std::string_view("Value"), 0, std::string_view("Variant"), std::move(r->text));
  out.fields = std::move(ctx.fields);
  out.value = std::move(r->value);
  return out;
}

}  // namespace opc
