// The typed field decoder, the built-in scalar decoders and the named leaf decoders.
#include <bit>

#include <fmt/format.h>

#include "number_text.hpp"
#include "opc/codec/decoders.hpp"
#include "opc/codec/status_codes.hpp"
#include "opc/codec/value_text.hpp"

namespace opc {
namespace {

using Code = DecodeErrorKind::Code;

// Puts both the context and the error back to `start`, so a value that fails halfway is reported
// at its first byte. If a UInt32 starts at byte 40 and the input ends inside it, the error says 40
// however far the read got. `result` must hold an error, which is moved out.
template <class T>
std::unexpected<DecodeError> fail_at(DecodeContext& ctx, std::expected<T, DecodeError>& result, std::size_t start) {
  ctx.position = start;
  result.error().position = start;
  return std::unexpected(std::move(result.error()));
}

// Wraps a leaf read: push the name, read, pop; on error put the position back to the start.
template <class F>
auto leaf(DecodeContext& ctx, std::string_view name, F&& read) -> decltype(read()) {
  std::size_t start = ctx.position;
  // The name must be on the path while `read` runs, so that an error made inside can carry it. The
  // pop comes before the error check, which keeps the path balanced on both outcomes.
  push_path(ctx, name);
  auto r = read();
  pop_path(ctx);
  if (!r) return fail_at(ctx, r, start);
  return r;
}

// Keeps null apart from empty: a null string gives nullopt, a zero-length one gives an empty view.
// The view borrows the bytes of `s` and copies nothing.
std::optional<std::string_view> view_of(const StringRead& s) {
  if (s.is_null) return std::nullopt;
  return s.bytes;
}

}  // namespace

std::expected<std::int32_t, DecodeError> decode_int32_field(DecodeContext& ctx, std::string_view name) {
  // Taken before the read because `leaf` advances the position, and the tree row needs the field's
  // first byte. A failed read adds no row.
  std::size_t start = ctx.position;
  auto r = leaf(ctx, name, [&] { return read_i32(ctx); });
  if (r && ctx.recording()) tree_push_field(ctx, name, start, std::string_view("Int32"), decimal_text(*r));
  return r;
}

std::expected<std::uint16_t, DecodeError> decode_uint16_field(DecodeContext& ctx, std::string_view name) {
  std::size_t start = ctx.position;
  auto r = leaf(ctx, name, [&] { return read_u16(ctx); });
  if (r && ctx.recording()) tree_push_field(ctx, name, start, std::string_view("UInt16"), decimal_text(*r));
  return r;
}

// The row's text is built from the borrowed view, and the bytes are copied only for the returned
// value. A null string comes back as a default `UaString`, not as an empty text.
std::expected<UaString, DecodeError> decode_string_field(DecodeContext& ctx, std::string_view name) {
  std::size_t start = ctx.position;
  auto r = leaf(ctx, name, [&] { return read_string_view(ctx, true); });
  if (!r) return std::unexpected(std::move(r.error()));
  if (ctx.recording())
    tree_push_field(ctx, name, start, std::string_view("String"), quoted_string_text(view_of(*r), "null (-1)"));
  if (r->is_null) return UaString{};
  return UaString{std::string(r->bytes)};
}

std::expected<std::uint32_t, DecodeError> decode_status_code_field(DecodeContext& ctx, std::string_view name) {
  std::size_t start = ctx.position;
  auto r = leaf(ctx, name, [&] { return read_u32(ctx); });
  if (r && ctx.recording()) {
    // The row shows the code in upper-case hex, a space, then the text for the status. The
    // returned value is the bare number, and a bad status is not a decode error here.
    std::string text;
    append_hex_upper<8>(text, *r);
    text += ' ';
    text += status_code_full_text(*r);
    tree_push_field(ctx, name, start, std::string_view("StatusCode"), std::move(text));
  }
  return r;
}

std::expected<std::int64_t, DecodeError> decode_datetime_field(DecodeContext& ctx, std::string_view name) {
  std::size_t start = ctx.position;
  auto r = leaf(ctx, name, [&] { return read_u64(ctx); });
  if (!r) return std::unexpected(std::move(r.error()));
  // The eight bytes are read unsigned and reinterpreted as signed, so all bits set becomes -1.
  auto t = static_cast<std::int64_t>(*r);
  if (ctx.recording()) tree_push_field(ctx, name, start, std::string_view("DateTime"), datetime_text(t));
  return t;
}

// Takes one of three routes. A structure becomes a group with its fields decoded inside it; types
// 22, 23 and 25 go to decoders that are handed the field name themselves; every other built-in
// type is read as a scalar and gets its single row here. `hint` matters only on the scalar route.
std::expected<WireValue, DecodeError> decode_typed_field(DecodeContext& ctx, FieldKey name, const FieldType& type,
                                                         ValueHint hint) {
  if (!type.is_builtin()) {
    const StructureType* st = find_structure_type(type.structure);
    if (!st) {
      // With no schema the length of the structure is unknown, so nothing is read. The error is
      // made with "?" on the path in place of the field name.
      push_path(ctx, std::string_view("?"));
      auto e = make_error(ctx, DecodeErrorKind::no_schema(std::string(type.structure)));
      pop_path(ctx);
      return std::unexpected(std::move(e));
    }
    // The group is opened before its fields are decoded and closed only after all of them succeed.
    // A failure returns the inner field's error unchanged, without the rewind that the scalar
    // route does.
    GroupHandle group = begin_group_field(ctx, name, FieldText(st->name), {});
    push_path(ctx, name);
    auto r = decode_structure_fields(ctx, *st);
    pop_path(ctx);
    if (!r) return r;
    close_group_field(ctx, group, std::nullopt);
    return r;
  }
  // Variant (24) is deliberately not in this list: it falls through to the scalar route, which
  // gives it one row with its whole value as text.
  switch (type.builtin) {
    case 22: return decode_extension_object(ctx, name);
    case 23: return decode_data_value(ctx, name);
    case 25: return decode_diagnostic_info(ctx, name);
    default: break;
  }
  std::size_t start = ctx.position;
  push_path(ctx, name);
  // Value text is needed only for the tree row, so it is not built when nothing is being recorded.
  bool make_text = ctx.recording();
  auto r = decode_builtin_scalar(ctx, type.builtin, hint, false, name, make_text);
  pop_path(ctx);
  // The rewind covers Variants too: an error deep inside one ends up at the position where this
  // field starts.
  if (!r) return fail_at(ctx, r, start);
  if (make_text) tree_push_field(ctx, name, start, FieldText(builtin_type_name(type.builtin)), std::move(r->text));
  return std::move(r->value);
}

// Reads with `expr`; a failed read returns its error from the enclosing function.
#define OPC_READ(expr)                                              \
  ({                                                                \
    auto r_ = (expr);                                               \
    if (!r_) return std::unexpected(std::move(r_.error()));         \
    std::move(*r_);                                                 \
  })

namespace {

// An ExpandedNodeId: its encoding byte (one of the six NodeId forms and the two flags), the
// NodeId, then the namespace URI and the server index when their flags are set.
std::expected<ExpandedNodeId, DecodeError> read_expanded_node_id(DecodeContext& ctx) {
  auto enc = OPC_READ(read_u8(ctx));
  // The low six bits choose the form and the top two are the flags. For example, 0xC1 is form 1
  // with both a namespace URI and a server index following.
  std::uint8_t form = enc & 0x3F;
  if (form > 5) {
    // Steps back onto the encoding byte while the error is made, then forward again, so the error
    // refers to that byte and the context still counts it as read.
    ctx.position -= 1;
    auto e = make_error(ctx, DecodeErrorKind::with_byte(Code::BadNodeIdEncoding, enc));
    ctx.position += 1;
    return std::unexpected(std::move(e));
  }
  ExpandedNodeId x;
  std::uint16_t ns = 0;
  switch (form) {
    case 0: x.node = NodeId::numeric(0, OPC_READ(read_u8(ctx))); break;
    case 1: {
      // This form has a one-byte namespace and a two-byte identifier: the bytes 01 02 05 00 give
      // namespace 2, identifier 5.
      ns = OPC_READ(read_u8(ctx));
      x.node = NodeId::numeric(ns, OPC_READ(read_u16(ctx)));
      break;
    }
    case 2: {
      ns = OPC_READ(read_u16(ctx));
      x.node = NodeId::numeric(ns, OPC_READ(read_u32(ctx)));
      break;
    }
    case 3: {
      ns = OPC_READ(read_u16(ctx));
      // The identifier has no null state, so a null string is stored as an empty one. Form 5 does
      // the same for bytes.
      x.node = NodeId::string(ns, OPC_READ(read_string(ctx)).value_or(std::string()));
      break;
    }
    case 4: {
      ns = OPC_READ(read_u16(ctx));
      x.node = NodeId::guid(ns, OPC_READ(read_guid(ctx)));
      break;
    }
    // Only form 5 gets here, since larger values were refused above.
    default: {
      ns = OPC_READ(read_u16(ctx));
      x.node = NodeId::opaque(ns, OPC_READ(read_byte_string(ctx)).value_or(ByteString()));
      break;
    }
  }
  // The URI must be read before the server index, as that is their order in the input. A flagged
  // but null URI is stored as present and empty, so the flag is not lost.
  if (enc & 0x80) x.namespace_uri = OPC_READ(read_string(ctx)).value_or(std::string());
  if (enc & 0x40) x.server_index = OPC_READ(read_u32(ctx));
  return x;
}

// A String (type 12) or XmlElement (type 16); the text is kept only when the context keeps values.
std::expected<ScalarRead, DecodeError> read_text_scalar(DecodeContext& ctx, std::uint8_t type_id, bool plain,
                                                        bool make_text) {
  ScalarRead out;
  auto s = OPC_READ(read_string_view(ctx, true));
  if (make_text) out.text = quoted_string_text(view_of(s), plain ? "null" : "null (-1)");
  UaString value;
  // When values are not kept, a non-null text is replaced by an empty string, so null can still be
  // told from non-null. The display text was already made from the full view and does not depend
  // on this.
  if (!s.is_null) value = ctx.keep_values ? std::string(s.bytes) : std::string();
  out.value = type_id == 12 ? WireValue::make<WireValue::String>(std::move(value))
                            : WireValue::make<WireValue::XmlElement>(opc::XmlElement{std::move(value)});
  return out;
}

// A ByteString; the bytes are kept only when the context keeps values.
std::expected<ScalarRead, DecodeError> read_byte_string_scalar(DecodeContext& ctx, bool plain, bool make_text) {
  ScalarRead out;
  auto s = OPC_READ(read_string_view(ctx, false));
  // Views the same bytes without copying them; a copy is made below only if values are kept.
  std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(s.bytes.data()), s.bytes.size());
  if (make_text) {
    if (s.is_null) out.text = plain ? "null" : "null (-1)";
    else out.text = plain ? bytes_hex_text(bytes) : decimal_text(bytes.size(), " bytes");
  }
  UaByteString value;
  if (!s.is_null) value = ctx.keep_values ? ByteString(bytes.begin(), bytes.end()) : ByteString();
  out.value = WireValue::make<WireValue::ByteString>(std::move(value));
  return out;
}

// The built-in types that nest values: ExtensionObject (22), DataValue (23), Variant (24) and
// DiagnosticInfo (25), each with its value text in the plain style.
std::expected<ScalarRead, DecodeError> read_nested_scalar(DecodeContext& ctx, std::uint8_t type_id, FieldKey name,
                                                          bool make_text) {
  ScalarRead out;
  switch (type_id) {
    case 22: {
      auto v = OPC_READ(decode_extension_object(ctx, name));
      if (make_text) out.text = plain_value_text(v);
      out.value = std::move(v);
      return out;
    }
    case 23: {
      // A DataValue inside a Variant whose text is made keeps its value for that text.
      bool saved = ctx.keep_values;
      ctx.keep_values = saved || (ctx.suppress > 0 && make_text);
      // OPC_READ is not used here because it would return on error before `keep_values` is
      // restored.
      auto r = decode_data_value(ctx, name);
      ctx.keep_values = saved;
      if (!r) return std::unexpected(std::move(r.error()));
      if (make_text) out.text = plain_value_text(*r);
      out.value = std::move(*r);
      return out;
    }
    case 24: {
      // Checked before the increment, so a limit of 2 admits Variants at depths 0 and 1 and
      // refuses one at depth 2. This bounds the recursion that hostile or damaged nesting could
      // cause.
      if (ctx.depth >= ctx.limits.max_depth)
        return std::unexpected(make_error(ctx, DecodeErrorKind::simple(Code::TooDeep, ctx.limits.max_depth)));
      ctx.depth += 1;
      // `suppress` is above zero while the contents are decoded, which the DataValue case above
      // tests. Both counters are undone before the error check, so a failure leaves them balanced.
      ctx.suppress += 1;
      auto r = decode_variant_fields(ctx, make_text);
      ctx.suppress -= 1;
      ctx.depth -= 1;
      if (!r) return std::unexpected(std::move(r.error()));
      out.text = std::move(r->text);
      out.value = wire_variant(std::move(r->value));
      return out;
    }
    // Type 25, the only other number `decode_builtin_scalar` sends here.
    default: {
      auto v = OPC_READ(decode_diagnostic_info(ctx, name));
      if (make_text) out.text = plain_value_text(v);
      out.value = std::move(v);
      return out;
    }
  }
}

}  // namespace

// Reads one value without touching the path, adding a row for a scalar or rewinding on error;
// `decode_typed_field` does those around the call. `name` is used only by the nested types.
// Without `make_text` the scalar's text stays empty.
std::expected<ScalarRead, DecodeError> decode_builtin_scalar(DecodeContext& ctx, std::uint8_t type_id, ValueHint hint,
                                                             bool plain, FieldKey name, bool make_text) {
  ScalarRead out;
  auto finish = [&](WireValue value) -> std::expected<ScalarRead, DecodeError> {
    // The text has to be made before the value is moved out on the next line.
    if (make_text) out.text = plain ? plain_value_text(value) : annotated_value_text(value, hint);
    out.value = std::move(value);
    return std::move(out);
  };
  switch (type_id) {
    // Any non-zero byte counts as true.
    case 1: return finish(WireValue::make<WireValue::Boolean>(OPC_READ(read_u8(ctx)) != 0));
    case 2: return finish(WireValue::make<WireValue::SByte>(static_cast<std::int8_t>(OPC_READ(read_u8(ctx)))));
    case 3: return finish(WireValue::make<WireValue::Byte>(OPC_READ(read_u8(ctx))));
    case 4: return finish(WireValue::make<WireValue::Int16>(static_cast<std::int16_t>(OPC_READ(read_u16(ctx)))));
    case 5: return finish(WireValue::make<WireValue::UInt16>(OPC_READ(read_u16(ctx))));
    case 6: return finish(WireValue::make<WireValue::Int32>(OPC_READ(read_i32(ctx))));
    case 7: return finish(WireValue::make<WireValue::UInt32>(OPC_READ(read_u32(ctx))));
    case 8: return finish(WireValue::make<WireValue::Int64>(static_cast<std::int64_t>(OPC_READ(read_u64(ctx)))));
    case 9: return finish(WireValue::make<WireValue::UInt64>(OPC_READ(read_u64(ctx))));
    case 10: {
      auto bits = OPC_READ(read_u32(ctx));
      // Copies the bit pattern rather than converting the number: 0x3F800000 becomes 1.0.
      return finish(WireValue::make<WireValue::Float>(std::bit_cast<float>(bits)));
    }
    case 11: {
      auto bits = OPC_READ(read_u64(ctx));
      return finish(WireValue::make<WireValue::Double>(std::bit_cast<double>(bits)));
    }
    case 12:
    case 16: return read_text_scalar(ctx, type_id, plain, make_text);
    case 13: return finish(WireValue::make<WireValue::DateTime>(opc::DateTime{static_cast<std::int64_t>(OPC_READ(read_u64(ctx)))}));
    case 14: return finish(WireValue::make<WireValue::Guid>(OPC_READ(read_guid(ctx))));
    case 15: return read_byte_string_scalar(ctx, plain, make_text);
    case 17: return finish(WireValue::make<WireValue::NodeId>(OPC_READ(read_node_id(ctx))));
    case 18: return finish(WireValue::make<WireValue::ExpandedNodeId>(OPC_READ(read_expanded_node_id(ctx))));
    case 19: return finish(WireValue::make<WireValue::StatusCode>(opc::StatusCode{OPC_READ(read_u32(ctx))}));
    case 20: {
      QualifiedName q;
      q.namespace_index = OPC_READ(read_u16(ctx));
      // A null name stays null here, unlike the LocalizedText parts below.
      q.name = OPC_READ(read_string(ctx));
      return finish(WireValue::make<WireValue::QualifiedName>(std::move(q)));
    }
    case 21: {
      auto mask = OPC_READ(read_u8(ctx));
      LocalizedText l;
      // The mask says which parts follow, locale first. With mask 0x02 only the text is read and
      // the locale stays unset; a part that is flagged but null becomes an empty string.
      if (mask & 0x01) l.locale = OPC_READ(read_string(ctx)).value_or(std::string());
      if (mask & 0x02) l.text = OPC_READ(read_string(ctx)).value_or(std::string());
      return finish(WireValue::make<WireValue::LocalizedText>(std::move(l)));
    }
    case 22:
    case 23:
    case 24:
    case 25: return read_nested_scalar(ctx, type_id, name, make_text);
    // An unknown type number fails before any byte is read, as its size cannot be known.
    default: return std::unexpected(make_error(ctx, DecodeErrorKind::no_schema(fmt::format("built-in type {}", type_id))));
  }
}

#undef OPC_READ

}  // namespace opc
