#include "session/nonce.hpp"

#include "crypto/crypto.hpp"

namespace ua {

ByteString random_nonce(std::size_t n) {
  // Without entropy there is no nonce: an empty one the server refuses beats a guessable one.
  auto bytes = random_bytes(n);
  return bytes ? ByteString(std::move(*bytes)) : ByteString(std::vector<std::uint8_t>{});
}

}  // namespace ua
