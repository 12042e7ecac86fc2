// The text notations of NodeId and ExpandedNodeId and their parsers.
#include <fmt/format.h>

#include "korv/hex.hpp"
#include "korv/text/unicode.hpp"
#include "opc/nodeid/node_id.hpp"

namespace opc {
namespace {

// These phrases complete the messages of NodeIdError::text, such as "byte 3: invalid namespace
// index". They have static storage, so an error can refer to them after the parser has returned.
constexpr std::string_view what_identifier_type = "an identifier type (i, s, g or b)";
constexpr std::string_view what_equals = "'=' after the identifier type";
constexpr std::string_view what_numeric = "numeric identifier";
constexpr std::string_view what_guid = "GUID (8-4-4-4-12 hexadecimal digits)";
constexpr std::string_view what_guid_rest = "the rest of a 36-character GUID";
constexpr std::string_view what_base64 = "base64 opaque identifier";
constexpr std::string_view what_namespace = "namespace index";
constexpr std::string_view what_server = "server index";
constexpr std::string_view what_semicolon = "';'";
constexpr std::string_view what_percent = "percent escape in namespace URI";
constexpr std::string_view what_uri_utf8 = "namespace URI (not UTF-8)";

using IdResult = std::expected<Identifier, NodeIdError>;

constexpr char base64_alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// `position` here and in the two helpers below counts bytes from the start of the whole input, not
// of the piece being parsed.
NodeIdError invalid(std::string_view what, std::size_t position) {
  return NodeIdError{NodeIdError::Kind::Invalid, what, position, 0, {}, 0};
}
NodeIdError expected_end(std::string_view what, std::size_t position) {
  return NodeIdError{NodeIdError::Kind::ExpectedEnd, what, position, 0, {}, 0};
}
// `at` is the index within `text`, while `position` is the one reported. A whole code point is
// decoded, so a multi-byte character appears complete in the message. `at` must lie inside `text`.
NodeIdError expected_found(std::string_view what, std::size_t position, std::string_view text, std::size_t at) {
  auto ch = korv::text::decode_utf8_at(text, at);
  return NodeIdError{NodeIdError::Kind::ExpectedFound, what, position, ch.code, {}, 0};
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// One or more ASCII digits whose value is at most `max`.
std::optional<std::uint64_t> parse_decimal(std::string_view s, std::uint64_t max) {
  if (s.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : s) {
    if (!is_digit(c)) return std::nullopt;
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
    // Checking after each digit also prevents overflow: callers pass at most 0xFFFFFFFF, so v * 10
    // + 9 stays far below the 64-bit limit. Leading zeros are accepted.
    if (v > max) return std::nullopt;
  }
  return v;
}

// The inverse of base64_alphabet; "=" also gives -1, so callers must deal with padding first.
int base64_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

std::string base64_text(const ByteString& bytes) {
  std::string out;
  // Rounds up to whole groups of four: 4 bytes give (4 + 2) / 3 * 4 = 8 symbols.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    std::uint32_t v = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
    out += base64_alphabet[(v >> 18) & 63];
    out += base64_alphabet[(v >> 12) & 63];
    out += base64_alphabet[(v >> 6) & 63];
    out += base64_alphabet[v & 63];
  }
  std::size_t rest = bytes.size() - i;
  if (rest == 1) {
    // One byte fills two symbols, the second padded with four zero bits: 0x41 becomes "QQ==".
    std::uint32_t v = std::uint32_t{bytes[i]} << 16;
    out += base64_alphabet[(v >> 18) & 63];
    out += base64_alphabet[(v >> 12) & 63];
    out += "==";
  } else if (rest == 2) {
    // Two bytes fill three symbols, the last padded with two zero bits: 0x41 0x42 becomes "QUI=".
    std::uint32_t v = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8);
    out += base64_alphabet[(v >> 18) & 63];
    out += base64_alphabet[(v >> 12) & 63];
    out += base64_alphabet[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

// Decodes padded standard base64; on failure the index within v of the fault: the byte outside
// the alphabet, the last symbol with unused bits set, or v's length when the length or the
// padding is wrong (any "=" that is not one of at most two at the end).
std::expected<ByteString, std::size_t> base64_decode(std::string_view v) {
  // Foreign bytes are looked for before the length is checked, so the error points at the byte
  // itself. It also ensures that base64_value cannot return -1 in the loop below.
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (v[i] != '=' && base64_value(v[i]) < 0) return std::unexpected(i);
  }
  // The addition turns npos into 0, because npos is the largest std::size_t.
  const std::size_t symbols_end = v.find_last_not_of('=') + 1;  // 0 when v is all padding
  const std::size_t pad = v.size() - symbols_end;
  if (v.size() % 4 != 0 || pad > 2 || v.substr(0, symbols_end).find('=') != std::string_view::npos)
    return std::unexpected(v.size());
  ByteString out;
  out.reserve(v.size() / 4 * 3);
  for (std::size_t i = 0; i < v.size(); i += 4) {
    bool last = i + 4 == v.size();
    // Padding is possible in the last group alone; for "QUI=" pad is 1, which leaves 3 symbols.
    std::size_t symbols = last ? 4 - pad : 4;
    std::uint32_t acc = 0;
    // Padding enters as zero bits, so the first symbol sits at bits 23 to 18 in full and short
    // groups alike.
    for (std::size_t k = 0; k < 4; ++k) acc = (acc << 6) | (k < symbols ? static_cast<std::uint32_t>(base64_value(v[i + k])) : 0);
    if (symbols == 2) {
      // Two symbols carry 12 bits but just 8 are data. "QQ==" gives 0x410000 and passes; "QR=="
      // gives 0x411000 and fails at its second symbol. Without the test, several texts would
      // decode to the same bytes.
      if (acc & 0xFFFF) return std::unexpected(i + 1);
      out.push_back(static_cast<std::uint8_t>(acc >> 16));
    } else if (symbols == 3) {
      // The same test for three symbols, which carry 18 bits of which 16 are data.
      if (acc & 0xFF) return std::unexpected(i + 2);
      out.push_back(static_cast<std::uint8_t>(acc >> 16));
      out.push_back(static_cast<std::uint8_t>(acc >> 8));
    } else {
      out.push_back(static_cast<std::uint8_t>(acc >> 16));
      out.push_back(static_cast<std::uint8_t>(acc >> 8));
      out.push_back(static_cast<std::uint8_t>(acc));
    }
  }
  return out;
}

// ";" would end the URI early in parse_expanded_node_id, and "%" would start an escape there, so
// both are replaced: "a;b%" becomes "a%3Bb%25". Working by bytes leaves UTF-8 intact, since the
// bytes of multi-byte characters are 0x80 or above.
std::string escape_uri(std::string_view uri) {
  std::string out;
  out.reserve(uri.size());
  for (char c : uri) {
    if (c == '%') out += "%25";
    else if (c == ';') out += "%3B";
    else out += c;
  }
  return out;
}

}  // namespace

// A string identifier is written without escapes, even if it contains ";". That can be read back
// because the identifier comes last and parse_node_id takes everything after "s=".
std::string identifier_text(const Identifier& identifier) {
  switch (identifier.index()) {
    case 0: return "i=" + std::to_string(std::get<0>(identifier));
    case 1: return "s=" + std::get<1>(identifier);
    case 2: return "g=" + guid_text(std::get<2>(identifier));
    default: return "b=" + base64_text(std::get<3>(identifier));
  }
}

// Namespace 0 is left out, so the result is "i=85" or "ns=2;s=Pump"; parse_ns_prefix reads a
// missing prefix as 0.
std::string node_id_text(const NodeId& node) {
  if (node.namespace_index == 0) return identifier_text(node.identifier);
  std::string out = "ns=" + std::to_string(node.namespace_index);
  out += ';';
  out += identifier_text(node.identifier);
  return out;
}

std::string expanded_node_id_text(const ExpandedNodeId& node) {
  std::string out;
  if (node.server_index != 0) out += fmt::format("svr={};", node.server_index);
  // A URI takes precedence over the index, and the two are not written together. The parts appear
  // in the order in which parse_expanded_node_id expects them.
  if (node.namespace_uri) {
    out += "nsu=";
    out += escape_uri(*node.namespace_uri);
    out += ';';
  } else if (node.node.namespace_index != 0) {
    out += fmt::format("ns={};", node.node.namespace_index);
  }
  out += identifier_text(node.node.identifier);
  return out;
}

// Splits at the first semicolon and carries the position along. In "ns=2;i=5" the caller passes
// "2;i=5" with offset 3, so the rest "i=5" gets offset 3 + 1 + 1 = 5. If there is no semicolon,
// the error points at the end of the text.
std::expected<SemicolonSplit, NodeIdError> split_at_semicolon(std::string_view text, std::size_t offset) {
  auto at = text.find(';');
  if (at == std::string_view::npos) return std::unexpected(expected_end(what_semicolon, offset + text.size()));
  return SemicolonSplit{text.substr(0, at), text.substr(at + 1), offset + at + 1};
}

// A text without "ns=" is no error: it comes back whole with namespace 0, and parse_node_id
// decides whether it is valid. An index above 65535 is refused, so the cast loses nothing.
std::expected<NsPrefix, NodeIdError> parse_ns_prefix(std::string_view text, std::size_t offset) {
  if (text.size() >= 3 && text.substr(0, 3) == "ns=") {
    auto split = split_at_semicolon(text.substr(3), offset + 3);
    if (!split) return std::unexpected(split.error());
    auto value = parse_decimal(split->head, 0xFFFF);
    if (!value) return std::unexpected(invalid(what_namespace, offset + 3));
    return NsPrefix{split->rest, split->rest_offset, static_cast<std::uint16_t>(*value)};
  }
  return NsPrefix{text, offset, 0};
}

// Parses the identifier part alone, with any prefix already removed. `offset` is where `text`
// starts in the whole input and affects just the error positions. The checks run from left to
// right, so the first fault is the one reported.
std::expected<Identifier, NodeIdError> parse_node_id(std::string_view text, std::size_t offset) {
  if (text.empty()) return std::unexpected(expected_end(what_identifier_type, offset));
  char type = text[0];
  if (type != 'i' && type != 's' && type != 'g' && type != 'b')
    return std::unexpected(expected_found(what_identifier_type, offset, text, 0));
  if (text.size() == 1) return std::unexpected(expected_end(what_equals, offset + 1));
  if (text[1] != '=') return std::unexpected(expected_found(what_equals, offset + 1, text, 1));
  std::string_view v = text.substr(2);
  switch (type) {
    case 'i': {
      auto value = parse_decimal(v, 0xFFFFFFFFull);
      if (!value) return std::unexpected(invalid(what_numeric, offset + 2));
      // The alternative is chosen by index, matching the numbers that identifier_text switches on.
      return IdResult(std::in_place, std::in_place_index<0>, static_cast<std::uint32_t>(*value));
    }
    // The rest is taken as it stands, so an empty string and one with semicolons are both
    // accepted.
    case 's': return IdResult(std::in_place, std::in_place_index<1>, std::string(v));
    case 'g': {
      // Characters are checked before the length, so a wrong one is reported at its own place even
      // in a text that is too short or too long.
      std::size_t n = std::min<std::size_t>(v.size(), 36);
      for (std::size_t i = 0; i < n; ++i) {
        bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        bool ok = dash ? v[i] == '-' : korv::hex_digit_value(v[i]) >= 0;
        if (!ok) return std::unexpected(invalid(what_guid, offset + 2 + i));
      }
      if (v.size() < 36) return std::unexpected(expected_end(what_guid_rest, offset + text.size()));
      // The first surplus character follows the 2 bytes of "g=" and the 36 of the GUID, hence 38.
      if (v.size() > 36) return std::unexpected(invalid(what_guid, offset + 38));
      // Relies on the loop above having accepted these characters; hex_digit_value is not tested
      // again here.
      auto hex = [&](std::size_t from, std::size_t count) {
        std::uint64_t r = 0;
        for (std::size_t i = 0; i < count; ++i) r = (r << 4) | static_cast<std::uint64_t>(korv::hex_digit_value(v[from + i]));
        return r;
      };
      Guid g;
      // The start positions 0, 9, 14, 19 and 24 step over the dashes at 8, 13, 18 and 23.
      g.data1 = static_cast<std::uint32_t>(hex(0, 8));
      g.data2 = static_cast<std::uint16_t>(hex(9, 4));
      g.data3 = static_cast<std::uint16_t>(hex(14, 4));
      g.data4[0] = static_cast<std::uint8_t>(hex(19, 2));
      g.data4[1] = static_cast<std::uint8_t>(hex(21, 2));
      for (std::size_t k = 0; k < 6; ++k) g.data4[2 + k] = static_cast<std::uint8_t>(hex(24 + 2 * k, 2));
      return IdResult(std::in_place, std::in_place_index<2>, g);
    }
    default: {
      auto bytes = base64_decode(v);
      // The decoder's index counts from after "b=", so 2 is added to place it in the input.
      if (!bytes) return std::unexpected(invalid(what_base64, offset + 2 + bytes.error()));
      return IdResult(std::in_place, std::in_place_index<3>, std::move(*bytes));
    }
  }
}

// Takes the whole text or fails. A "svr=" or "nsu=" prefix is not recognised here and ends in an
// error about the identifier type.
std::expected<NodeId, NodeIdError> node_id_from_text(std::string_view text) {
  auto prefix = parse_ns_prefix(text, 0);
  if (!prefix) return std::unexpected(prefix.error());
  auto id = parse_node_id(prefix->rest, prefix->rest_offset);
  if (!id) return std::unexpected(id.error());
  return NodeId{prefix->namespace_index, std::move(*id)};
}

// Reads an optional "svr=", then either "nsu=" or an optional "ns=", then the identifier. The
// order is fixed: a server prefix after the namespace is an error.
std::expected<ExpandedNodeId, NodeIdError> parse_expanded_node_id(std::string_view text) {
  ExpandedNodeId result;
  std::string_view rest = text;
  // The position of `rest` in the whole text; it must move together with `rest` to keep error
  // positions right.
  std::size_t g = 0;
  if (rest.size() > 3 && rest.substr(0, 4) == "svr=") {
    auto split = split_at_semicolon(rest.substr(4), 4);
    if (!split) return std::unexpected(split.error());
    auto value = parse_decimal(split->head, 0xFFFFFFFFull);
    if (!value) return std::unexpected(invalid(what_server, 4));
    result.server_index = static_cast<std::uint32_t>(*value);
    rest = split->rest;
    g = split->rest_offset;
  }
  if (rest.size() > 3 && rest.substr(0, 4) == "nsu=") {
    // Splitting before decoding lets an escaped "%3B" stay part of the URI and not end it.
    auto split = split_at_semicolon(rest.substr(4), g + 4);
    if (!split) return std::unexpected(split.error());
    std::string uri;
    uri.reserve(split->head.size());
    std::string_view head = split->head;
    for (std::size_t i = 0; i < head.size(); ++i) {
      if (head[i] != '%') {
        uri += head[i];
        continue;
      }
      // An escape needs two hex digits before the semicolon. In "a%3B" the percent sign is at 1,
      // and 1 + 2 < 4 holds; in "a%3" it fails, and the error points at the percent sign.
      bool ok = i + 2 < head.size() && korv::hex_digit_value(head[i + 1]) >= 0 && korv::hex_digit_value(head[i + 2]) >= 0;
      if (!ok) return std::unexpected(invalid(what_percent, g + 4 + i));
      uri += static_cast<char>(korv::hex_digit_value(head[i + 1]) * 16 + korv::hex_digit_value(head[i + 2]));
      i += 2;
    }
    // Checked after decoding, because escapes can produce arbitrary bytes. The error gives the
    // start of the URI, since positions in the decoded text no longer match the input.
    if (!korv::text::is_valid_utf8(uri)) return std::unexpected(invalid(what_uri_utf8, g + 4));
    auto id = parse_node_id(split->rest, split->rest_offset);
    if (!id) return std::unexpected(id.error());
    result.namespace_uri = std::move(uri);
    // The URI identifies the namespace, so the index is 0. As parse_node_id is called directly,
    // "ns=" after "nsu=" is refused.
    result.node = NodeId{0, std::move(*id)};
    return result;
  }
  auto prefix = parse_ns_prefix(rest, g);
  if (!prefix) return std::unexpected(prefix.error());
  auto id = parse_node_id(prefix->rest, prefix->rest_offset);
  if (!id) return std::unexpected(id.error());
  result.node = NodeId{prefix->namespace_index, std::move(*id)};
  return result;
}

}  // namespace opc
