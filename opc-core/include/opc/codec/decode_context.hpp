#pragma once
// The reading context of every OPC UA Binary decoder: the input, the read boundary, the
// limits, and the flat depth-annotated field tree it records.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "opc/codec/decode_error.hpp"
#include "opc/codec/values.hpp"

namespace opc {

// A fixed text of the program or an owned text (an index name or an array type label the
// tables do not hold). An owned text is shared by the copies and never changes, so the view
// stays valid however the field is copied or moved.
class FieldText {
 public:
  FieldText() = default;
  FieldText(std::string_view fixed) : view_(fixed) {}
  static FieldText owned(std::string text) {
    FieldText t;
    t.owned_ = std::make_shared<const std::string>(std::move(text));
    t.view_ = *t.owned_;
    return t;
  }
  std::string_view view() const { return view_; }
  operator std::string_view() const { return view(); }
  friend bool operator==(const FieldText& a, const FieldText& b) { return a.view() == b.view(); }

 private:
  std::string_view view_;
  std::shared_ptr<const std::string> owned_;
};

// One recorded item. A field's children are the fields after it with a greater depth.
struct DissectedField {
  std::string value_text;
  FieldText name;
  FieldText type_label;
  std::uint32_t depth = 0;
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  bool is_group = false;
  std::uint8_t section = 4;
};

// A name or an array index.
using FieldKey = std::variant<std::string_view, std::size_t>;

struct GroupHandle {
  bool began = false;
  std::size_t index = 0;
};

struct DecodeContext {
  DecodeContext(std::span<const std::uint8_t> input, DecodeLimits limits, bool record, bool keep_values = true)
      : input(input), end(input.size()), limits(limits), keep_values(keep_values), record(record) {}

  std::vector<DissectedField> fields;
  std::vector<std::size_t> open_groups;
  std::vector<FieldKey> path;
  std::span<const std::uint8_t> input;
  std::size_t position = 0;
  std::size_t end = 0;
  DecodeLimits limits;
  std::uint64_t depth = 0;
  std::uint32_t suppress = 0;
  bool keep_values = true;
  bool record = true;
  std::uint8_t section = 4;

  bool recording() const { return record && suppress == 0; }
  std::size_t remaining() const { return position < end ? end - position : 0; }
};

// Recording operations (no-ops when recording is off).
void tree_push_field(DecodeContext& ctx, FieldKey name, std::size_t start, FieldText type_label,
                     std::string value_text);
GroupHandle begin_group_field(DecodeContext& ctx, FieldKey name, FieldText type_label, std::string value_text);
void close_group_field(DecodeContext& ctx, GroupHandle group, std::optional<std::string> new_value_text);
void collapse_group_field(DecodeContext& ctx, GroupHandle group, std::string value_text);
// Closes every group still open at the current position (after an error).
void close_open_groups(DecodeContext& ctx);

inline void push_path(DecodeContext& ctx, FieldKey key) { ctx.path.push_back(key); }
inline void pop_path(DecodeContext& ctx) {
  if (!ctx.path.empty()) ctx.path.pop_back();
}
// "Body.NodesToRead[2].NodeId".
std::string field_path_text(const DecodeContext& ctx);
DecodeError make_error(const DecodeContext& ctx, DecodeErrorKind kind);

// Primitive readers, little-endian.
std::expected<std::span<const std::uint8_t>, DecodeError> take_bytes(DecodeContext& ctx, std::size_t n);
std::expected<std::uint8_t, DecodeError> read_u8(DecodeContext& ctx);
std::expected<std::uint16_t, DecodeError> read_u16(DecodeContext& ctx);
std::expected<std::uint32_t, DecodeError> read_u32(DecodeContext& ctx);
std::expected<std::uint64_t, DecodeError> read_u64(DecodeContext& ctx);
std::expected<std::int32_t, DecodeError> read_i32(DecodeContext& ctx);
std::expected<Guid, DecodeError> read_guid(DecodeContext& ctx);
// Int32: -1 is null (nullopt); other negatives InvalidLength; above max_string_length LengthOverLimit.
std::expected<std::optional<std::size_t>, DecodeError> read_length_prefix(DecodeContext& ctx);
// The bytes of a String (UTF-8 checked) or null; copied only when `keep`.
struct StringRead {
  bool is_null = true;
  std::string_view bytes;  // view into the input
};
std::expected<StringRead, DecodeError> read_string_view(DecodeContext& ctx, bool check_utf8);
std::expected<UaString, DecodeError> read_string(DecodeContext& ctx);
std::expected<UaByteString, DecodeError> read_byte_string(DecodeContext& ctx);
std::expected<NodeId, DecodeError> read_node_id(DecodeContext& ctx);
// Int32 count: -1 null; checked against max_array_length and the bytes left.
std::expected<std::optional<std::size_t>, DecodeError> read_array_length(DecodeContext& ctx,
                                                                         std::uint64_t min_element_size);

// The minimum encoded size of a built-in type (1 to 25).
std::uint64_t builtin_min_size(std::uint8_t id);

}  // namespace opc
