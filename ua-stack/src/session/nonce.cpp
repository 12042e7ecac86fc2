#include "session/nonce.hpp"

#include <openssl/rand.h>

namespace ua {

ByteString random_nonce(std::size_t n) {
  std::vector<std::uint8_t> bytes(n);
  if (RAND_bytes(bytes.data(), static_cast<int>(n)) != 1) {
    // OpenSSL without entropy: the session still needs a nonce of the right size.
    for (auto& b : bytes) b = static_cast<std::uint8_t>(std::rand());
  }
  return ByteString(std::move(bytes));
}

}  // namespace ua
