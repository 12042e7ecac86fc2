// The chunk dissector: message header, security header, sequence header and body.
#include "opc/codec/dissector.hpp"

#include <algorithm>
#include <optional>

#include <fmt/format.h>

#include "number_text.hpp"
#include "opc/codec/decoders.hpp"
#include "opc/codec/service_names.hpp"
#include "opc/codec/structure_table.hpp"

namespace opc {
namespace {

using Code = DecodeErrorKind::Code;

constexpr std::string_view message_types[] = {"HEL", "ACK", "ERR", "RHE", "MSG", "OPN", "CLO"};

char shown(std::uint8_t b) { return b >= 0x20 && b <= 0x7E ? static_cast<char>(b) : '?'; }

// Reads a little-endian UInt32 header field and records it with its decimal text.
std::expected<std::uint32_t, DecodeError> header_u32(DecodeContext& ctx, std::string_view name,
                                                     std::string_view suffix = {}) {
  std::size_t start = ctx.position;
  push_path(ctx, name);
  auto v = read_u32(ctx);
  pop_path(ctx);
  if (!v) {
    ctx.position = start;
    v.error().position = start;
    return v;
  }
  if (ctx.recording()) tree_push_field(ctx, name, start, std::string_view("UInt32"), decimal_text(*v, suffix));
  return v;
}

std::expected<UaString, DecodeError> header_string(DecodeContext& ctx, std::string_view name) {
  auto v = decode_typed_field(ctx, name, FieldType{12, {}}, hint::None);
  if (!v) return std::unexpected(std::move(v.error()));
  return std::move(*v->get_if<WireValue::String>());
}

std::expected<UaByteString, DecodeError> header_bytes(DecodeContext& ctx, std::string_view name) {
  auto v = decode_typed_field(ctx, name, FieldType{15, {}}, hint::None);
  if (!v) return std::unexpected(std::move(v.error()));
  return std::move(*v->get_if<WireValue::ByteString>());
}

// Decodes a structure type into a group named after it.
void decode_named_structure(DecodeContext& ctx, DissectedChunk& out, std::string_view type_name) {
  const StructureType* type = find_structure_type(type_name);
  if (!type) {
    push_path(ctx, std::string_view("?"));
    out.error = make_error(ctx, DecodeErrorKind::no_schema(std::string(type_name)));
    pop_path(ctx);
    return;
  }
  out.service_name = type->name;
  GroupHandle group = begin_group_field(ctx, type->name, std::string_view(), {});
  push_path(ctx, type->name);
  auto body = decode_structure_fields(ctx, *type);
  pop_path(ctx);
  if (!body) {
    out.error = std::move(body.error());
    return;
  }
  close_group_field(ctx, group, std::nullopt);
  out.body = std::move(*body);
}

// The message header: MessageType, ChunkType and MessageSize. False when it cannot be read.
bool dissect_message_header(DecodeContext& ctx, DissectedChunk& out, std::span<const std::uint8_t> bytes) {
  ctx.section = 0;
  GroupHandle header = begin_group_field(ctx, std::string_view("Message header"), std::string_view(), {});
  push_path(ctx, std::string_view("Message header"));
  std::size_t start = ctx.position;
  ctx.position += 3;
  if (ctx.recording())
    tree_push_field(ctx, std::string_view("MessageType"), start, std::string_view("Byte[3]"),
                    std::string{'"', shown(bytes[0]), shown(bytes[1]), shown(bytes[2]), '"'});
  start = ctx.position;
  std::uint8_t b = bytes[3];
  ctx.position += 1;
  auto type = ChunkType::of(b);
  out.chunk_type = type.tag;
  out.chunk_type_byte = b;
  if (ctx.recording()) {
    static constexpr std::string_view names[] = {"final", "intermediate", "abort", "?"};
    tree_push_field(ctx, std::string_view("ChunkType"), start, std::string_view("Byte"),
                    std::string{'"', shown(b), '"', ' '}.append(names[static_cast<int>(type.tag)]));
  }
  auto size = header_u32(ctx, "MessageSize", " bytes");
  pop_path(ctx);
  if (!size) {
    out.error = std::move(size.error());
    return false;
  }
  out.message_size = *size;
  close_group_field(ctx, header, std::nullopt);
  return true;
}

// The security header, symmetric or (for OpenSecureChannel) asymmetric. Whether the body can be
// read (plaintext, or an OpenSecureChannel under SecurityPolicy None); none when the header
// cannot be read.
std::optional<bool> dissect_security_header(DecodeContext& ctx, DissectedChunk& out, MessageKind kind,
                                            bool plaintext) {
  ctx.section = 1;
  const bool asymmetric = kind == MessageKind::OpenSecureChannel;
  bool readable = true;
  GroupHandle security = begin_group_field(ctx, std::string_view("Security header"), std::string_view(),
                                           std::string(asymmetric ? "asymmetric" : "symmetric"));
  push_path(ctx, std::string_view("Security header"));
  auto fail = [&](DecodeError e) -> std::optional<bool> {
    pop_path(ctx);
    out.error = std::move(e);
    return std::nullopt;
  };
  auto channel = header_u32(ctx, "SecureChannelId");
  if (!channel) return fail(std::move(channel.error()));
  if (!asymmetric) {
    auto token = header_u32(ctx, "TokenId");
    if (!token) return fail(std::move(token.error()));
    out.security_header = SymmetricHeader{*channel, *token};
  } else {
    // Made in place: the fields read so far stay in the chunk when a later one fails.
    AsymmetricHeader& h = out.security_header.emplace<AsymmetricHeader>();
    h.secure_channel_id = *channel;
    auto policy = header_string(ctx, "SecurityPolicyUri");
    if (!policy) return fail(std::move(policy.error()));
    h.policy_uri = *policy;
    auto sender = header_bytes(ctx, "SenderCertificate");
    if (!sender) return fail(std::move(sender.error()));
    h.sender_certificate = std::move(*sender);
    auto thumb = header_bytes(ctx, "ReceiverCertificateThumbprint");
    if (!thumb) return fail(std::move(thumb.error()));
    h.receiver_thumbprint = std::move(*thumb);
    readable = plaintext || (policy->has_value() && **policy == security_policy_none_uri);
  }
  pop_path(ctx);
  close_group_field(ctx, security, std::nullopt);
  return readable;
}

// The sequence header: SequenceNumber and RequestId. False when it cannot be read.
bool dissect_sequence_header(DecodeContext& ctx, DissectedChunk& out) {
  ctx.section = 2;
  GroupHandle sequence = begin_group_field(ctx, std::string_view("Sequence header"), std::string_view(), {});
  push_path(ctx, std::string_view("Sequence header"));
  auto seq = header_u32(ctx, "SequenceNumber");
  if (!seq) {
    pop_path(ctx);
    out.error = std::move(seq.error());
    return false;
  }
  auto req = header_u32(ctx, "RequestId");
  pop_path(ctx);
  if (!req) {
    out.error = std::move(req.error());
    return false;
  }
  out.sequence_header = SequenceHeaderInfo{*seq, *req};
  close_group_field(ctx, sequence, std::nullopt);
  return true;
}

// The rest of the chunk as one Body field of raw bytes, with why it was not decoded.
void raw_body(DecodeContext& ctx, std::string text) {
  std::size_t start = ctx.position;
  ctx.position = ctx.end;
  if (ctx.recording()) tree_push_field(ctx, std::string_view("Body"), start, std::string_view("Byte[]"), std::move(text));
}

// A readable final chunk's body: its TypeId, then the service's fields when a table has them.
void dissect_service_body(DecodeContext& ctx, DissectedChunk& out) {
  ctx.section = 3;
  std::size_t start = ctx.position;
  push_path(ctx, std::string_view("TypeId"));
  auto type_id = read_node_id(ctx);
  if (!type_id) {
    ctx.position = start;
    type_id.error().position = start;
    out.error = std::move(type_id.error());
    pop_path(ctx);
    return;
  }
  auto name = known_type_name(*type_id);
  if (!name && type_id->namespace_index == 0)
    if (auto id = type_id->numeric_id()) name = service_name_of(*id);
  if (ctx.recording()) {
    std::string text = node_id_text(*type_id);
    if (name) text.append(" ").append(*name).append("_Encoding_DefaultBinary");
    else text += " (not a service this decoder knows)";
    tree_push_field(ctx, std::string_view("TypeId"), start, std::string_view("NodeId"), std::move(text));
  }
  out.type_id = *type_id;
  const StructureType* type = name ? find_structure_type(*name) : nullptr;
  // A service of the standard that has no field table here: named, its body left as bytes.
  if (!type && name) {
    pop_path(ctx);
    out.service_name = *name;
    return raw_body(ctx, "no field table for this service");
  }
  if (!type) {
    out.error = make_error(ctx, DecodeErrorKind::not_a_service(*type_id));
    pop_path(ctx);
    return;
  }
  pop_path(ctx);
  out.service_name = type->name;
  ctx.section = 4;
  auto body = decode_structure_fields(ctx, *type);
  if (!body) {
    out.error = std::move(body.error());
    return;
  }
  out.body = std::move(*body);
}

void dissect(DecodeContext& ctx, DissectedChunk& out, std::span<const std::uint8_t> bytes, bool plaintext) {
  if (bytes.size() < 8) {
    push_path(ctx, std::string_view("Message header"));
    out.error = DecodeError{field_path_text(ctx), DecodeErrorKind::truncated(8 - bytes.size(), bytes.size()), 0};
    pop_path(ctx);
    return;
  }
  auto kind = message_kind_of(bytes.subspan(0, 3));
  if (!kind) {
    out.error = DecodeError{"MessageType", DecodeErrorKind::not_a_message_type({bytes[0], bytes[1], bytes[2]}), 0};
    return;
  }
  out.message_kind = *kind;
  if (!dissect_message_header(ctx, out, bytes)) return;

  // Connection messages.
  static constexpr std::string_view connection_types[] = {"Hello", "Acknowledge", "Error", "ReverseHello"};
  if (static_cast<int>(*kind) <= 3) {
    ctx.section = 4;
    out.service_name = connection_types[static_cast<int>(*kind)];
    decode_named_structure(ctx, out, connection_types[static_cast<int>(*kind)]);
    return;
  }

  const std::optional<bool> readable = dissect_security_header(ctx, out, *kind, plaintext);
  if (!readable) return;
  if (!dissect_sequence_header(ctx, out)) return;

  ctx.section = 4;
  if (out.chunk_type == ChunkTypeTag::Intermediate) return raw_body(ctx, "intermediate chunk, not reassembled");
  if (out.chunk_type == ChunkTypeTag::Abort) return decode_named_structure(ctx, out, "Error");
  if (!*readable) return raw_body(ctx, "encrypted, not decoded");
  dissect_service_body(ctx, out);
}

}  // namespace

std::optional<MessageKind> message_kind_of(std::span<const std::uint8_t> b) {
  if (b.size() < 3) return std::nullopt;
  std::string_view s(reinterpret_cast<const char*>(b.data()), 3);
  for (std::size_t i = 0; i < 7; ++i)
    if (s == message_types[i]) return static_cast<MessageKind>(i);
  return std::nullopt;
}

ChunkType ChunkType::of(std::uint8_t byte) {
  switch (byte) {
    case 'F': return {ChunkTypeTag::Final, byte};
    case 'C': return {ChunkTypeTag::Intermediate, byte};
    case 'A': return {ChunkTypeTag::Abort, byte};
    default: return {ChunkTypeTag::Other, byte};
  }
}

std::string ChunkType::debug_text() const {
  switch (tag) {
    case ChunkTypeTag::Final: return "Final";
    case ChunkTypeTag::Intermediate: return "Intermediate";
    case ChunkTypeTag::Abort: return "Abort";
    case ChunkTypeTag::Other: return fmt::format("Other({})", byte);
    default: return "None";
  }
}

namespace {

DissectedChunk dissect_bytes(std::span<const std::uint8_t> bytes, const DecodeLimits& limits, bool record_fields,
                             bool plaintext) {
  DissectedChunk out;
  out.chunk_length = bytes.size();
  DecodeContext ctx(bytes, limits, record_fields, true);
  // About one field for every three or four bytes; the tree grows past that as it must.
  if (record_fields) {
    ctx.fields.reserve(std::min<std::size_t>(bytes.size() / 3 + 16, 256));
    ctx.open_groups.reserve(16);
  }
  ctx.path.reserve(16);
  dissect(ctx, out, bytes, plaintext);
  close_open_groups(ctx);
  // A chunk of few fields (a long string, raw bytes) keeps no more room than it uses.
  if (ctx.fields.capacity() > 2 * ctx.fields.size() + 16) ctx.fields.shrink_to_fit();
  out.fields = std::move(ctx.fields);
  if (!out.error) out.trailing_bytes = ctx.position < bytes.size() ? bytes.size() - ctx.position : 0;
  return out;
}

}  // namespace

DissectedChunk dissect_chunk(std::span<const std::uint8_t> bytes, const DecodeLimits& limits, bool record_fields) {
  return dissect_bytes(bytes, limits, record_fields, false);
}

DissectedChunk dissect_plaintext_chunk(std::span<const std::uint8_t> bytes, const DecodeLimits& limits,
                                       bool record_fields) {
  return dissect_bytes(bytes, limits, record_fields, true);
}

}  // namespace opc
