// The texts that describe secret backends in logs: kind names and quoted keys and paths.
#include <fmt/format.h>

#include "korv/secrets.hpp"

namespace korv {

std::string_view secret_backend_kind_name(SecretBackendKind kind) {
  switch (kind) {
    case SecretBackendKind::Keychain: return "Keychain";
    case SecretBackendKind::EncryptedFile: return "EncryptedFile";
    case SecretBackendKind::Memory: return "Memory";
  }
  // Reached when the value equals none of the enumerators above.
  return "Memory";
}

std::string quote_for_diagnostics(std::string_view text) {
  std::string out = "\"";
  for (char ch : text) {
    // Where char is signed, UTF-8 bytes would be negative and pass the `< 0x20` test below; as
    // unsigned they are copied unchanged.
    const unsigned char c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          out += fmt::format("\\u{{{:x}}}", c);
        } else {
          out += ch;
        }
    }
  }
  out += '"';
  return out;
}

}  // namespace korv
