/*
 * Supplies the GUID, error and debug texts of node ids and the hash that lets NodeId serve as a
 * key in unordered containers. The texts share append_escaped, which makes control characters
 * visible. The switches here rely on the order of the Identifier alternatives: number, string,
 * GUID, bytes.
 */
#include "opc/nodeid/node_id.hpp"

#include <fmt/format.h>

#include "korv/text/unicode.hpp"

namespace opc {
namespace {

bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

void append_escaped(std::string& out, char32_t c, char32_t quote) {
  switch (c) {
    case U'\t': out += "\\t"; return;
    case U'\r': out += "\\r"; return;
    case U'\n': out += "\\n"; return;
    case U'\0': out += "\\0"; return;
    case U'\\': out += "\\\\"; return;
    default: break;
  }
  if (c == quote) {
    out += '\\';
    korv::text::append_utf8(out, c);
  } else if (is_control(c)) {
    out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(c));
  } else {
    korv::text::append_utf8(out, c);
  }
}

// A text between double quotes with backslash escapes (the developer form of a text).
std::string quoted_debug(std::string_view text) {
  std::string out = "\"";
  for (const auto& ch : korv::text::decode_utf8(text)) append_escaped(out, ch.code, U'"');
  out += '"';
  return out;
}

}  // namespace

std::string guid_text(const Guid& g) {
  return fmt::format("{:08X}-{:04X}-{:04X}-{:02X}{:02X}-{:02X}{:02X}{:02X}{:02X}{:02X}{:02X}", g.data1, g.data2,
                     g.data3, g.data4[0], g.data4[1], g.data4[2], g.data4[3], g.data4[4], g.data4[5], g.data4[6],
                     g.data4[7]);
}

std::string NodeIdError::text() const {
  switch (kind) {
    case Kind::ExpectedFound: {
      std::string c = "'";
      append_escaped(c, found, U'\'');
      c += '\'';
      return fmt::format("byte {}: expected {}, found {}", position, what, c);
    }
    case Kind::ExpectedEnd: return fmt::format("byte {}: input ends, expected {}", position, what);
    case Kind::Invalid: return fmt::format("byte {}: invalid {}", position, what);
    case Kind::NamespaceUriNotInTable:
      return fmt::format("namespace URI {} is not in the namespace table", quoted_debug(uri));
    case Kind::NamespaceIndexNotInTable:
      return fmt::format("namespace index {} is not in the namespace table", index);
    case Kind::ServerIndexNotLocal: return fmt::format("server index {} is not the local server", index);
  }
  return {};
}

// Unlike node_id_text, this prints namespace 0 too, escapes strings and lists opaque bytes in
// decimal, as in Opaque([1, 255]).
std::string node_id_debug_text(const NodeId& node) {
  std::string id;
  switch (node.identifier.index()) {
    case 0: id = fmt::format("Numeric({})", std::get<0>(node.identifier)); break;
    case 1: id = fmt::format("String({})", quoted_debug(std::get<1>(node.identifier))); break;
    case 2: id = fmt::format("Guid({})", guid_text(std::get<2>(node.identifier))); break;
    default: id = fmt::format("Opaque([{}])", fmt::join(std::get<3>(node.identifier), ", ")); break;
  }
  return fmt::format("NodeId {{ namespace: {}, identifier: {} }}", node.namespace_index, id);
}

}  // namespace opc

// Integers are mixed in the machine's own byte order, so the result may differ between platforms
// and should not be stored or sent.
std::size_t std::hash<opc::NodeId>::operator()(const opc::NodeId& node) const noexcept {
  // FNV-1a over namespace, kind and the identifier's bytes.
  std::uint64_t h = 1469598103934665603ull;
  auto mix = [&h](const void* data, std::size_t n) {
    auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < n; ++i) {
      h ^= p[i];
      h *= 1099511628211ull;
    }
  };
  mix(&node.namespace_index, sizeof node.namespace_index);
  auto kind = static_cast<unsigned char>(node.identifier.index());
  // Separates kinds with equal bytes: the number 0x41414141 and the string "AAAA" would otherwise
  // collide in the same namespace.
  mix(&kind, 1);
  switch (node.identifier.index()) {
    case 0: {
      auto v = std::get<0>(node.identifier);
      mix(&v, sizeof v);
      break;
    }
    case 1: mix(std::get<1>(node.identifier).data(), std::get<1>(node.identifier).size()); break;
    case 2: {
      const auto& g = std::get<2>(node.identifier);
      // Mixing field by field keeps the result independent of how Guid is laid out in memory.
      mix(&g.data1, 4);
      mix(&g.data2, 2);
      mix(&g.data3, 2);
      mix(g.data4.data(), 8);
      break;
    }
    default: mix(std::get<3>(node.identifier).data(), std::get<3>(node.identifier).size()); break;
  }
  return static_cast<std::size_t>(h);
}
