#include "opc/codec/decode_context.hpp"

#include <array>

#include <fmt/format.h>

#include "korv/text/unicode.hpp"
#include "number_text.hpp"

namespace opc {
namespace {

// "[0]" to "[1023]", made once: the names of the array elements most arrays have.
class IndexNames {
 public:
  static constexpr std::size_t count = 1024;
  IndexNames() {
    for (std::size_t i = 0; i < count; ++i) {
      at_[i] = static_cast<std::uint32_t>(text_.size());
      text_ += '[';
      append_decimal(text_, i);
      text_ += ']';
    }
    at_[count] = static_cast<std::uint32_t>(text_.size());
  }
  std::string_view operator[](std::size_t i) const {
    return std::string_view(text_).substr(at_[i], at_[i + 1] - at_[i]);
  }

 private:
  std::string text_;
  std::array<std::uint32_t, count + 1> at_{};
};

FieldText key_text(const FieldKey& key) {
  if (auto* name = std::get_if<std::string_view>(&key)) return FieldText(*name);
  const std::size_t index = std::get<std::size_t>(key);
  static const IndexNames* const names = new IndexNames();
  if (index < IndexNames::count) return FieldText((*names)[index]);
  std::string text = "[";
  append_decimal(text, index);
  text += ']';
  return FieldText::owned(std::move(text));
}

using Code = DecodeErrorKind::Code;

}  // namespace

void tree_push_field(DecodeContext& ctx, FieldKey name, std::size_t start, FieldText type_label,
                     std::string value_text) {
  if (!ctx.recording()) return;
  ctx.fields.emplace_back(std::move(value_text), key_text(name), std::move(type_label),
                          static_cast<std::uint32_t>(ctx.open_groups.size()), start, ctx.position, false, ctx.section);
}

GroupHandle begin_group_field(DecodeContext& ctx, FieldKey name, FieldText type_label, std::string value_text) {
  if (!ctx.recording()) return {};
  ctx.fields.emplace_back(std::move(value_text), key_text(name), std::move(type_label),
                          static_cast<std::uint32_t>(ctx.open_groups.size()), ctx.position, ctx.position, true,
                          ctx.section);
  ctx.open_groups.push_back(ctx.fields.size() - 1);
  return {true, ctx.fields.size() - 1};
}

void close_group_field(DecodeContext& ctx, GroupHandle group, std::optional<std::string> new_value_text) {
  if (!group.began) return;
  if (group.index < ctx.fields.size()) {
    auto& f = ctx.fields[group.index];
    f.end = ctx.position;
    if (new_value_text) f.value_text = std::move(*new_value_text);
  }
  if (!ctx.open_groups.empty()) ctx.open_groups.pop_back();
}

void collapse_group_field(DecodeContext& ctx, GroupHandle group, std::string value_text) {
  if (!group.began) return;
  if (group.index < ctx.fields.size()) {
    ctx.fields.resize(group.index + 1);
    auto& f = ctx.fields[group.index];
    f.is_group = false;
    f.end = ctx.position;
    f.value_text = std::move(value_text);
  }
  if (!ctx.open_groups.empty()) ctx.open_groups.pop_back();
}

void close_open_groups(DecodeContext& ctx) {
  while (!ctx.open_groups.empty()) {
    auto index = ctx.open_groups.back();
    if (index < ctx.fields.size()) ctx.fields[index].end = ctx.position;
    ctx.open_groups.pop_back();
  }
}

std::string field_path_text(const DecodeContext& ctx) {
  std::string out;
  for (const auto& seg : ctx.path) {
    if (auto* name = std::get_if<std::string_view>(&seg)) {
      if (!out.empty()) out += '.';
      out += *name;
    } else {
      out += fmt::format("[{}]", std::get<std::size_t>(seg));
    }
  }
  return out;
}

DecodeError make_error(const DecodeContext& ctx, DecodeErrorKind kind) {
  return DecodeError{field_path_text(ctx), std::move(kind), ctx.position};
}

std::expected<std::span<const std::uint8_t>, DecodeError> take_bytes(DecodeContext& ctx, std::size_t n) {
  std::size_t available = ctx.remaining();
  if (n > available) return std::unexpected(make_error(ctx, DecodeErrorKind::truncated(n - available, ctx.end)));
  auto out = ctx.input.subspan(ctx.position, n);
  ctx.position += n;
  return out;
}

namespace {
template <class T>
std::expected<T, DecodeError> read_le(DecodeContext& ctx) {
  // The bytes are there: read them in place; take_bytes makes the error otherwise.
  if (ctx.remaining() >= sizeof(T)) {
    const std::uint8_t* at = ctx.input.data() + ctx.position;
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) v |= std::uint64_t{at[i]} << (8 * i);
    ctx.position += sizeof(T);
    return static_cast<T>(v);
  }
  auto bytes = take_bytes(ctx, sizeof(T));
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < sizeof(T); ++i) v |= std::uint64_t{(*bytes)[i]} << (8 * i);
  return static_cast<T>(v);
}
}  // namespace

std::expected<std::uint8_t, DecodeError> read_u8(DecodeContext& ctx) { return read_le<std::uint8_t>(ctx); }
std::expected<std::uint16_t, DecodeError> read_u16(DecodeContext& ctx) { return read_le<std::uint16_t>(ctx); }
std::expected<std::uint32_t, DecodeError> read_u32(DecodeContext& ctx) { return read_le<std::uint32_t>(ctx); }
std::expected<std::uint64_t, DecodeError> read_u64(DecodeContext& ctx) { return read_le<std::uint64_t>(ctx); }
std::expected<std::int32_t, DecodeError> read_i32(DecodeContext& ctx) {
  auto v = read_le<std::uint32_t>(ctx);
  if (!v) return std::unexpected(std::move(v.error()));
  return static_cast<std::int32_t>(*v);
}

std::expected<Guid, DecodeError> read_guid(DecodeContext& ctx) {
  auto bytes = take_bytes(ctx, 16);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  const auto& b = *bytes;
  Guid g;
  g.data1 = std::uint32_t{b[0]} | (std::uint32_t{b[1]} << 8) | (std::uint32_t{b[2]} << 16) | (std::uint32_t{b[3]} << 24);
  g.data2 = static_cast<std::uint16_t>(b[4] | (b[5] << 8));
  g.data3 = static_cast<std::uint16_t>(b[6] | (b[7] << 8));
  for (int i = 0; i < 8; ++i) g.data4[i] = b[8 + i];
  return g;
}

std::expected<std::optional<std::size_t>, DecodeError> read_length_prefix(DecodeContext& ctx) {
  auto n = read_i32(ctx);
  if (!n) return std::unexpected(std::move(n.error()));
  if (*n == -1) return std::optional<std::size_t>();
  if (*n < 0) return std::unexpected(make_error(ctx, DecodeErrorKind::invalid_length(*n)));
  if (static_cast<std::uint64_t>(*n) > ctx.limits.max_string_length)
    return std::unexpected(make_error(
        ctx, DecodeErrorKind::with_pair(Code::LengthOverLimit, static_cast<std::uint64_t>(*n), ctx.limits.max_string_length)));
  return std::optional<std::size_t>(static_cast<std::size_t>(*n));
}

std::expected<StringRead, DecodeError> read_string_view(DecodeContext& ctx, bool check_utf8) {
  auto n = read_length_prefix(ctx);
  if (!n) return std::unexpected(std::move(n.error()));
  if (!*n) return StringRead{};
  auto bytes = take_bytes(ctx, **n);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  std::string_view view(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  if (check_utf8 && !korv::text::is_valid_utf8(view))
    return std::unexpected(make_error(ctx, DecodeErrorKind::simple(Code::InvalidUtf8)));
  return StringRead{false, view};
}

std::expected<UaString, DecodeError> read_string(DecodeContext& ctx) {
  auto s = read_string_view(ctx, true);
  if (!s) return std::unexpected(std::move(s.error()));
  if (s->is_null) return UaString{};
  return UaString{std::string(s->bytes)};
}

std::expected<UaByteString, DecodeError> read_byte_string(DecodeContext& ctx) {
  auto s = read_string_view(ctx, false);
  if (!s) return std::unexpected(std::move(s.error()));
  if (s->is_null) return UaByteString{};
  return UaByteString{ByteString(s->bytes.begin(), s->bytes.end())};
}

std::expected<NodeId, DecodeError> read_node_id(DecodeContext& ctx) {
  auto enc = read_u8(ctx);
  if (!enc) return std::unexpected(std::move(enc.error()));
  switch (*enc) {
    case 0: {
      auto id = read_u8(ctx);
      if (!id) return std::unexpected(std::move(id.error()));
      return NodeId::numeric(0, *id);
    }
    case 1: {
      auto ns = read_u8(ctx);
      if (!ns) return std::unexpected(std::move(ns.error()));
      auto id = read_u16(ctx);
      if (!id) return std::unexpected(std::move(id.error()));
      return NodeId::numeric(*ns, *id);
    }
    case 2: {
      auto ns = read_u16(ctx);
      if (!ns) return std::unexpected(std::move(ns.error()));
      auto id = read_u32(ctx);
      if (!id) return std::unexpected(std::move(id.error()));
      return NodeId::numeric(*ns, *id);
    }
    case 3: {
      auto ns = read_u16(ctx);
      if (!ns) return std::unexpected(std::move(ns.error()));
      auto s = read_string(ctx);
      if (!s) return std::unexpected(std::move(s.error()));
      return NodeId::string(*ns, s->value_or(std::string()));
    }
    case 4: {
      auto ns = read_u16(ctx);
      if (!ns) return std::unexpected(std::move(ns.error()));
      auto g = read_guid(ctx);
      if (!g) return std::unexpected(std::move(g.error()));
      return NodeId::guid(*ns, *g);
    }
    case 5: {
      auto ns = read_u16(ctx);
      if (!ns) return std::unexpected(std::move(ns.error()));
      auto b = read_byte_string(ctx);
      if (!b) return std::unexpected(std::move(b.error()));
      return NodeId::opaque(*ns, b->value_or(ByteString()));
    }
    default: {
      ctx.position -= 1;
      auto err = make_error(ctx, DecodeErrorKind::with_byte(Code::BadNodeIdEncoding, *enc));
      ctx.position += 1;
      return std::unexpected(err);
    }
  }
}

std::expected<std::optional<std::size_t>, DecodeError> read_array_length(DecodeContext& ctx,
                                                                         std::uint64_t min_element_size) {
  auto n = read_i32(ctx);
  if (!n) return std::unexpected(std::move(n.error()));
  if (*n == -1) return std::optional<std::size_t>();
  if (*n < 0) return std::unexpected(make_error(ctx, DecodeErrorKind::invalid_length(*n)));
  auto length = static_cast<std::uint64_t>(*n);
  if (length > ctx.limits.max_array_length)
    return std::unexpected(
        make_error(ctx, DecodeErrorKind::with_pair(Code::ArrayTooLong, length, ctx.limits.max_array_length)));
  std::uint64_t remaining = ctx.remaining();
  if (min_element_size != 0 && (length > remaining / min_element_size || length * min_element_size > remaining))
    return std::unexpected(make_error(ctx, DecodeErrorKind::with_pair(Code::ArrayCannotFit, length, remaining)));
  return std::optional<std::size_t>(static_cast<std::size_t>(length));
}

std::uint64_t builtin_min_size(std::uint8_t id) {
  static constexpr std::array<std::uint8_t, 25> sizes = {1, 1, 1, 2, 2, 4, 4, 8, 8, 4, 8, 4, 8,
                                                         16, 4, 4, 2, 2, 4, 6, 1, 3, 1, 1, 1};
  if (id < 1 || id > 25) return 1;
  return sizes[id - 1];
}

}  // namespace opc
