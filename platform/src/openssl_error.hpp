#pragma once
// The text of OpenSSL's newest queued error, and an empty queue afterwards.
#include <string>
#include <string_view>

#include <openssl/err.h>

namespace platform {

inline std::string openssl_error_text(std::string_view fallback) {
  const unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code == 0) return std::string(fallback);
  char buffer[256];
  ERR_error_string_n(code, buffer, sizeof buffer);
  return buffer;
}

}  // namespace platform
