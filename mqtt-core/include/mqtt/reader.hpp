#pragma once
// The decode cursor and the primitive MQTT field readers, with their rule texts; the fixed
// header reader; the framing error of a packet read from a byte stream; the property-list
// decoder.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "korv/text/unicode.hpp"
#include "mqtt/packet.hpp"

namespace mqtt {

template <class T>
using Decoded = std::expected<T, PacketDecodeError>;

class PacketReader {
 public:
  PacketReader(ByteView bytes, bool record_fields);

  ByteView bytes;
  std::size_t pos = 0;
  std::size_t limit = 0;
  bool truncated = false;
  bool record_fields = false;
  Fields fields;

  // An error at `pos` (or at `offset`) carrying the rows built so far (moved out).
  PacketDecodeError decode_error(DecodeErrorKind kind, std::string text);
  PacketDecodeError error_at(DecodeErrorKind kind, std::string text, std::size_t offset);

  // Succeeds when pos + n is not beyond limit. `suffix` is appended to the name in the message.
  Decoded<void> need(std::string_view name, std::size_t n, std::string_view suffix = {}) {
    if (n <= limit && pos <= limit - n) [[likely]]
      return {};
    return std::unexpected(shortage(name, n, suffix));
  }
  // The error `need` gives when fewer than n bytes are left before the limit.
  PacketDecodeError shortage(std::string_view name, std::size_t n, std::string_view suffix = {});

  Decoded<std::uint8_t> read_byte(std::string_view name) {
    if (pos < limit) [[likely]]
      return bytes[pos++];
    return std::unexpected(shortage(name, 1));
  }
  Decoded<std::uint16_t> read_two_byte_integer(std::string_view name) {
    if (auto r = need(name, 2); !r) return std::unexpected(std::move(r.error()));
    const auto v = static_cast<std::uint16_t>((bytes[pos] << 8) | bytes[pos + 1]);
    pos += 2;
    return v;
  }
  Decoded<std::uint32_t> read_four_byte_integer(std::string_view name) {
    if (auto r = need(name, 4); !r) return std::unexpected(std::move(r.error()));
    const std::uint32_t v = (static_cast<std::uint32_t>(bytes[pos]) << 24) | (static_cast<std::uint32_t>(bytes[pos + 1]) << 16) |
                            (static_cast<std::uint32_t>(bytes[pos + 2]) << 8) | bytes[pos + 3];
    pos += 4;
    return v;
  }
  Decoded<std::uint32_t> read_variable_byte_integer(std::string_view name) {
    if (pos < limit && bytes[pos] < 0x80) [[likely]]
      return bytes[pos++];
    return read_long_variable_byte_integer(name);
  }
  Decoded<std::string> read_utf8_string(std::string_view name);
  Decoded<Bytes> read_binary_data(std::string_view name);
  // The same readers, writing the value into `out` (whose old contents are replaced).
  Decoded<void> read_utf8_string_into(std::string_view name, std::string& out) {
    // The usual case, a whole string of plain ASCII without zero bytes, passes every check at
    // once; anything else takes them one by one.
    if (pos <= limit && limit - pos >= 2) {
      const auto length = static_cast<std::size_t>((bytes[pos] << 8) | bytes[pos + 1]);
      if (limit - pos - 2 >= length) {
        const std::string_view text(reinterpret_cast<const char*>(bytes.data()) + pos + 2, length);
        if (korv::text::is_ascii_without_nul(text)) [[likely]] {
          pos += 2 + length;
          out.assign(text);
          return {};
        }
      }
    }
    return read_checked_utf8_string(name, out);
  }
  Decoded<void> read_binary_data_into(std::string_view name, Bytes& out);

  bool remaining() const { return pos < limit; }

  // Row building; all do nothing when rows are not recorded.
  void push_field(std::string_view name, std::string_view data_type, std::string value, std::size_t start,
                  std::size_t end, FieldRole role, std::uint8_t depth);
  std::size_t open_section(std::string_view name, FieldRole role);
  void close_section(std::size_t index);
  void close_section_counted(std::size_t index, std::size_t n, std::string_view noun);

 private:
  // The slow halves of the readers above: every check in turn, with its error text.
  Decoded<std::uint32_t> read_long_variable_byte_integer(std::string_view name);
  Decoded<void> read_checked_utf8_string(std::string_view name, std::string& out);
};

struct FixedHeader {
  std::uint8_t type = 0;
  std::uint8_t flags = 0;
  std::uint32_t remaining_length = 0;
  std::size_t header_size = 0;
};

// Reads the fixed header and sets the reader's limit and truncated flag from it.
Decoded<FixedHeader> read_fixed_header(PacketReader& reader);

// "DUP d · QoS q · RETAIN r" for PUBLISH, "flags bbbb" otherwise.
std::string flags_text(std::uint8_t type, std::uint8_t flags);
// "{n} bytes" or "{n} bytes · {k}-byte encoding".
std::string remaining_length_text(std::uint32_t n);
// "\"{text}\""
std::string quoted(std::string_view text);

// Reads one property list (Property Length and properties) at the reader's position, with
// every rule of the property table. `list_name` is "Properties" or "Will Properties";
// `packet_type` is 1..15, or 0 for the Will Properties.
Decoded<Properties> decode_properties(PacketReader& reader, std::string_view list_name, std::uint8_t packet_type);
// The same, filling `out` (whose old contents are replaced; on failure it holds what was read).
Decoded<void> decode_properties_into(PacketReader& reader, std::string_view list_name, std::uint8_t packet_type,
                                     Properties& out);

// The framing error of a packet read from a byte stream.
struct PacketReadError {
  enum class Kind : std::uint8_t { RemainingLengthTooLong, TooLarge };
  Kind kind = Kind::RemainingLengthTooLong;
  std::uint64_t size = 0;
  std::uint64_t max = 0;
  std::string text() const;
};

}  // namespace mqtt
