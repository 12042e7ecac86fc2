#include "opc/codec/decode_error.hpp"

#include <fmt/format.h>

namespace opc {

using Code = DecodeErrorKind::Code;

DecodeErrorKind DecodeErrorKind::truncated(std::uint64_t needed, std::uint64_t at) {
  DecodeErrorKind k;
  k.code = Code::Truncated;
  k.a = needed;
  k.b = at;
  return k;
}
DecodeErrorKind DecodeErrorKind::not_a_message_type(std::array<std::uint8_t, 3> bytes) {
  DecodeErrorKind k;
  k.code = Code::NotAMessageType;
  k.bytes = bytes;
  return k;
}
DecodeErrorKind DecodeErrorKind::not_a_service(NodeId node) {
  DecodeErrorKind k;
  k.code = Code::NotAService;
  k.node = std::move(node);
  return k;
}
DecodeErrorKind DecodeErrorKind::no_schema(std::string name) {
  DecodeErrorKind k;
  k.code = Code::NoSchema;
  k.name = std::move(name);
  return k;
}
DecodeErrorKind DecodeErrorKind::invalid_length(std::int32_t length) {
  DecodeErrorKind k;
  k.code = Code::InvalidLength;
  k.length = length;
  return k;
}
DecodeErrorKind DecodeErrorKind::with_pair(Code code, std::uint64_t a, std::uint64_t b) {
  DecodeErrorKind k;
  k.code = code;
  k.a = a;
  k.b = b;
  return k;
}
DecodeErrorKind DecodeErrorKind::with_byte(Code code, std::uint8_t byte) {
  DecodeErrorKind k;
  k.code = code;
  k.byte = byte;
  return k;
}
DecodeErrorKind DecodeErrorKind::simple(Code code, std::uint64_t a) {
  DecodeErrorKind k;
  k.code = code;
  k.a = a;
  return k;
}

std::string DecodeErrorKind::text() const {
  switch (code) {
    case Code::Truncated: return fmt::format("needs {} more byte(s), the input ends at byte {}", a, b);
    case Code::NotAMessageType:
      return fmt::format("[{}, {}, {}] is not a UA TCP message type (HEL, ACK, ERR, RHE, OPN, MSG, CLO)", bytes[0],
                         bytes[1], bytes[2]);
    case Code::NotAService: return fmt::format("TypeId {} is not a service this decoder knows", node_id_text(node));
    case Code::NoSchema: return fmt::format("no schema named {}", name);
    case Code::InvalidLength: return fmt::format("length {} is not valid", length);
    case Code::ArrayTooLong: return fmt::format("array length {} exceeds the limit of {}", a, b);
    case Code::ArrayCannotFit: return fmt::format("array of {} elements cannot fit in the {} remaining bytes", a, b);
    case Code::LengthOverLimit: return fmt::format("length {} exceeds the limit of {} bytes", a, b);
    case Code::InvalidUtf8: return "the string is not valid UTF-8";
    case Code::BadNodeIdEncoding: return fmt::format("NodeId encoding 0x{:02X} is not defined", byte);
    case Code::BadVariantMask: return fmt::format("Variant mask 0x{:02X} is not valid", byte);
    case Code::BadExtensionObjectEncoding: return fmt::format("ExtensionObject encoding 0x{:02X} is not defined", byte);
    case Code::DimensionsMismatch: return fmt::format("ArrayDimensions do not match the {} array elements", a);
    case Code::TooDeep: return fmt::format("nesting is deeper than the limit of {}", a);
    case Code::BodyLengthMismatch: return fmt::format("the body declares {} bytes but the structure uses {}", a, b);
  }
  return {};
}

std::string DecodeError::text() const {
  if (kind.code == Code::Truncated)
    return fmt::format("message ends at byte {}, {} needs {} more byte{}", kind.b, path, kind.a, kind.a == 1 ? "" : "s");
  return fmt::format("{} at byte {}: {}", path, position, kind.text());
}

}  // namespace opc
