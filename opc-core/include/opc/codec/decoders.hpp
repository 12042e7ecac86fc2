#pragma once
// The typed decoders of OPC UA Binary over a DecodeContext: one structure field or array
// element, the built-in scalars, and the composite types (ExtensionObject, DataValue,
// DiagnosticInfo, Variant).
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "opc/codec/decode_context.hpp"
#include "opc/codec/structure_table.hpp"

namespace opc {

// One field of a structure or one array element; records the field itself.
std::expected<WireValue, DecodeError> decode_typed_field(DecodeContext& ctx, FieldKey name, const FieldType& type,
                                                         ValueHint hint);

struct ScalarRead {
  WireValue value;
  std::string text;
};
// One value of built-in type 1 to 25 and, with make_text, its text (plain or annotated style).
std::expected<ScalarRead, DecodeError> decode_builtin_scalar(DecodeContext& ctx, std::uint8_t type_id, ValueHint hint,
                                                             bool plain, FieldKey name, bool make_text);

std::expected<WireValue, DecodeError> decode_extension_object(DecodeContext& ctx, FieldKey name);
std::expected<WireValue, DecodeError> decode_data_value(DecodeContext& ctx, FieldKey name);
std::expected<WireValue, DecodeError> decode_diagnostic_info(DecodeContext& ctx, FieldKey name);

struct VariantRead {
  VariantValue value;
  std::string text;
};
// One Variant; records nothing itself.
std::expected<VariantRead, DecodeError> decode_variant_fields(DecodeContext& ctx, bool make_text);

// Named leaf decoders.
std::expected<std::int32_t, DecodeError> decode_int32_field(DecodeContext& ctx, std::string_view name);
std::expected<std::uint16_t, DecodeError> decode_uint16_field(DecodeContext& ctx, std::string_view name);
std::expected<UaString, DecodeError> decode_string_field(DecodeContext& ctx, std::string_view name);
std::expected<std::uint32_t, DecodeError> decode_status_code_field(DecodeContext& ctx, std::string_view name);
std::expected<std::int64_t, DecodeError> decode_datetime_field(DecodeContext& ctx, std::string_view name);

// The write panel's preview of an encoded Variant: a context of its own (keep_values off,
// recording on) holding one leaf "Value" of type "Variant".
struct VariantPreview {
  std::vector<DissectedField> fields;
  std::expected<VariantValue, DecodeError> value;
};
VariantPreview preview_variant(std::span<const std::uint8_t> bytes);

}  // namespace opc
