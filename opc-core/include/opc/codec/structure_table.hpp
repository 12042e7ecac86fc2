#pragma once
// The built-in table of the structure types the codec shows field by field, its two lookups
// (by binary encoding id and by name) and the decoder that walks a type's fields.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string_view>

#include "opc/codec/decode_error.hpp"
#include "opc/codec/values.hpp"

namespace opc {

// How a field's value text is annotated.
namespace hint {
inline constexpr std::uint8_t TimestampsToReturn = 0;
inline constexpr std::uint8_t BrowseDirection = 1;
inline constexpr std::uint8_t NodeClass = 2;
inline constexpr std::uint8_t MonitoringMode = 3;
inline constexpr std::uint8_t MessageSecurityMode = 4;
inline constexpr std::uint8_t ApplicationType = 5;
inline constexpr std::uint8_t UserTokenType = 6;
inline constexpr std::uint8_t SecurityTokenRequestType = 7;
inline constexpr std::uint8_t DataChangeTrigger = 8;
inline constexpr std::uint8_t DeadbandType = 9;
inline constexpr std::uint8_t None = 10;
inline constexpr std::uint8_t AttributeId = 12;
inline constexpr std::uint8_t BufferSize = 13;
inline constexpr std::uint8_t MaxMessageSize = 14;
inline constexpr std::uint8_t MaxChunkCount = 15;
}  // namespace hint
using ValueHint = std::uint8_t;

// A built-in type id (1 to 25) or, with builtin 0, the name of another structure type.
struct FieldType {
  std::uint8_t builtin = 0;
  std::string_view structure;
  bool is_builtin() const { return builtin != 0; }
};

struct StructureField {
  FieldType field_type;
  std::string_view name;
  ValueHint hint = hint::None;
  bool is_array = false;
};

struct StructureType {
  std::string_view name;
  std::uint32_t binary_encoding_id = 0;
  bool has_encoding_id = false;
  const StructureField* field_data = nullptr;
  std::size_t field_count = 0;

  std::span<const StructureField> fields() const { return {field_data, field_count}; }
  std::optional<std::uint32_t> encoding_id() const {
    return has_encoding_id ? std::optional<std::uint32_t>(binary_encoding_id) : std::nullopt;
  }
};

// Every entry of the table, in its stored order.
std::span<const StructureType> structure_types();
// The entry whose binary encoding id is `id`.
const StructureType* find_builtin_type(std::uint32_t id);
// The entry named exactly `name`.
const StructureType* find_structure_type(std::string_view name);
// The minimum encoded size of one value of a field type (not counting an array mark):
// a built-in type's minimum, a structure's fields summed (saturating), 1 for an unknown name.
std::uint64_t min_type_size(const FieldType& type);
// Adds a field's minimum (4 for an array field) to `accumulated`, saturating.
std::uint64_t min_encoded_size(std::uint64_t accumulated, const StructureField& field);
// The name of a field's element type: the built-in type label or the structure name.
std::string_view field_type_name(const FieldType& type);

// For a numeric namespace-0 NodeId that is a binary encoding id of the table: its type's name.
std::optional<std::string_view> known_type_name(const NodeId& node);

struct DecodeContext;
// Reads the fields of one instance of `type` at the context's position, recording them at the
// current depth.
std::expected<WireValue, DecodeError> decode_structure_fields(DecodeContext& ctx, const StructureType& type);

}  // namespace opc
