/*
 * Looks up the generated descriptions of OPC UA structures and decodes a structure's fields by
 * walking its description. Two maps are built on first use and never changed afterwards, one keyed
 * by type name and one by binary encoding id. The name maps also hold the least number of bytes
 * each type can take, which lets the decoder refuse an array length that the remaining input
 * cannot hold before it reserves memory. During decoding the context carries the read position,
 * the field path, the limits and the choice of keeping values or recording a tree.
 */
#include "opc/codec/structure_table.hpp"

#include <limits>
#include <unordered_map>

#include "opc/codec/decode_context.hpp"
#include "number_text.hpp"
#include "opc/codec/decoders.hpp"

#include "structure_table_data.inc"

namespace opc {

namespace {

// Stops at the maximum instead of wrapping, so a huge minimum size cannot turn into a small one.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

struct ByName {
  std::unordered_map<std::string_view, const StructureType*> types;
  std::unordered_map<std::string_view, std::uint64_t> min_sizes;
  // "ReadValueId[]", "String[]": the type label of an array field, by element type name.
  std::unordered_map<std::string_view, std::string> array_labels;
};

// Adds up the smallest encoding of each field and remembers the sum by type name. The guard ends
// the recursion for types that contain themselves; past it, and for a structure that is not in the
// table, a field counts as 1 byte.
std::uint64_t compute_min(const ByName& maps, std::unordered_map<std::string_view, std::uint64_t>& memo,
                          const StructureType& type, int guard) {
  if (auto it = memo.find(type.name); it != memo.end()) return it->second;
  std::uint64_t sum = 0;
  for (const auto& f : type.fields()) {
    // An array needs at least its Int32 length, which is all that a null or empty array takes. Its
    // element type is not visited, so a type holding an array of itself does not recurse.
    std::uint64_t m = 4;
    if (!f.is_array) {
      if (f.field_type.is_builtin()) {
        m = builtin_min_size(f.field_type.builtin);
      } else {
        auto it = maps.types.find(f.field_type.structure);
        m = (it == maps.types.end() || guard > 64) ? 1 : compute_min(maps, memo, *it->second, guard + 1);
      }
    }
    sum = saturating_add(sum, m);
  }
  memo[type.name] = sum;
  return sum;
}

const ByName& by_name() {
  static const ByName* const maps = [] {
    auto* m = new ByName();
    // The type map has to be complete before the next loop, because compute_min looks up nested
    // structures in it.
    for (const auto& t : generated::structure_type_data) m->types[t.name] = &t;
    for (const auto& t : generated::structure_type_data) compute_min(*m, m->min_sizes, t, 0);
    for (const auto& t : generated::structure_type_data) m->array_labels.emplace(t.name, std::string(t.name) + "[]");
    for (std::uint8_t id = 1; id <= 25; ++id)
      m->array_labels.emplace(builtin_type_name(id), std::string(builtin_type_name(id)) + "[]");
    return m;
  }();
  return *maps;
}

const std::unordered_map<std::uint32_t, const StructureType*>& by_id() {
  static const auto* const map = [] {
    auto* m = new std::unordered_map<std::uint32_t, const StructureType*>();
    for (const auto& t : generated::structure_type_data)
      if (t.has_encoding_id) (*m)[t.binary_encoding_id] = &t;
    return m;
  }();
  return *map;
}

// The type label of an array field: fixed for the table's types, made for another name.
FieldText array_label(const FieldType& type) {
  const auto& labels = by_name().array_labels;
  if (auto it = labels.find(field_type_name(type)); it != labels.end()) return FieldText(it->second);
  return FieldText::owned(std::string(field_type_name(type)) + "[]");
}

}  // namespace

std::span<const StructureType> structure_types() { return generated::structure_type_data; }

// The id is that of a structure's binary encoding, not a builtin type number. Types without such
// an id are found by name alone.
const StructureType* find_builtin_type(std::uint32_t id) {
  const auto& m = by_id();
  auto it = m.find(id);
  return it == m.end() ? nullptr : it->second;
}

const StructureType* find_structure_type(std::string_view name) {
  const auto& m = by_name().types;
  auto it = m.find(name);
  return it == m.end() ? nullptr : it->second;
}

std::uint64_t min_type_size(const FieldType& type) {
  if (type.is_builtin()) return builtin_min_size(type.builtin);
  const auto& m = by_name().min_sizes;
  auto it = m.find(type.structure);
  return it == m.end() ? 1 : it->second;
}

// One step of a running sum: pass the result back in with the next field to get the minimum of a
// whole field list.
std::uint64_t min_encoded_size(std::uint64_t accumulated, const StructureField& field) {
  return saturating_add(accumulated, field.is_array ? 4 : min_type_size(field.field_type));
}

std::string_view field_type_name(const FieldType& type) {
  return type.is_builtin() ? builtin_type_name(type.builtin) : type.structure;
}

// Only numeric ids of namespace 0 are looked up, as the same number in another namespace means
// something else.
std::optional<std::string_view> known_type_name(const NodeId& node) {
  if (node.namespace_index != 0) return std::nullopt;
  auto id = node.numeric_id();
  if (!id) return std::nullopt;
  if (const auto* t = find_builtin_type(*id)) return t->name;
  return std::nullopt;
}

// Reads the fields in the order of the description, which is their order on the wire. Without
// keep_values the bytes are still read and checked, but the returned structure has a type name and
// no fields. Each path entry pushed here is popped on every way out, errors included.
std::expected<WireValue, DecodeError> decode_structure_fields(DecodeContext& ctx, const StructureType& type) {
  Structure result;
  result.type_name = std::string(type.name);
  if (ctx.keep_values) result.fields.reserve(type.field_count);
  for (const auto& f : type.fields()) {
    if (!f.is_array) {
      auto value = decode_typed_field(ctx, f.name, f.field_type, f.hint);
      if (!value) return std::unexpected(std::move(value.error()));
      if (ctx.keep_values) result.fields.emplace_back(std::string(f.name), std::move(*value));
      continue;
    }
    push_path(ctx, f.name);
    GroupHandle group;
    if (ctx.recording())
      group = begin_group_field(ctx, f.name, array_label(f.field_type), {});
    std::size_t length_start = ctx.position;
    push_path(ctx, std::string_view("length"));
    auto n = read_i32(ctx);
    pop_path(ctx);
    if (!n) {
      pop_path(ctx);
      return std::unexpected(std::move(n.error()));
    }
    if (ctx.recording())
      tree_push_field(ctx, std::string_view("length"), length_start, std::string_view("Int32"),
                      *n == -1 ? std::string("-1 (null)") : decimal_text(*n));
    // A length of -1 is a null array and is kept apart from an empty one: it yields an array
    // without a value, while 0 goes on to yield an empty list.
    if (*n == -1) {
      close_group_field(ctx, group, std::string("null"));
      pop_path(ctx);
      if (ctx.keep_values) result.fields.emplace_back(std::string(f.name), wire_array(std::nullopt));
      continue;
    }
    using Code = DecodeErrorKind::Code;
    if (*n < -1) {
      // The error is made before the pop, while the field's name is still on the path.
      auto e = make_error(ctx, DecodeErrorKind::invalid_length(*n));
      pop_path(ctx);
      return std::unexpected(std::move(e));
    }
    auto length = static_cast<std::uint64_t>(*n);
    if (length > ctx.limits.max_array_length) {
      auto e = make_error(ctx, DecodeErrorKind::with_pair(Code::ArrayTooLong, length, ctx.limits.max_array_length));
      pop_path(ctx);
      return std::unexpected(std::move(e));
    }
    std::uint64_t element_min = min_type_size(f.field_type);
    std::uint64_t remaining = ctx.remaining();
    // Dividing avoids the overflow that length * element_min could have. With 399 bytes left and
    // elements of at least 4, 399 / 4 = 99, so a length of 100 is refused. The test for 0 prevents
    // a division by zero; such elements are bounded by max_array_length alone.
    if (element_min != 0 && length > remaining / element_min) {
      auto e = make_error(ctx, DecodeErrorKind::with_pair(Code::ArrayCannotFit, length, remaining));
      pop_path(ctx);
      return std::unexpected(std::move(e));
    }
    std::vector<WireValue> elements;
    // The reservation is capped, so a large declared length does not claim its memory up front;
    // the vector grows past 65536 as elements really arrive.
    if (ctx.keep_values) elements.reserve(std::min<std::uint64_t>(length, 65536));
    for (std::size_t i = 0; i < length; ++i) {
      auto value = decode_typed_field(ctx, i, f.field_type, f.hint);
      if (!value) {
        pop_path(ctx);
        return std::unexpected(std::move(value.error()));
      }
      if (ctx.keep_values) elements.push_back(std::move(*value));
    }
    if (group.began) close_group_field(ctx, group, length == 1 ? std::string("1 item") : decimal_text(length, " items"));
    pop_path(ctx);
    if (ctx.keep_values) result.fields.emplace_back(std::string(f.name), wire_array(std::move(elements)));
  }
  return wire_structure(std::move(result));
}

}  // namespace opc
