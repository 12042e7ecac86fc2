#pragma once
// The random nonces of a session's and a channel's handshakes.
#include "ua/types/strings.hpp"

namespace ua {

// `n` random bytes from OpenSSL; empty when it has no entropy.
ByteString random_nonce(std::size_t n);

}  // namespace ua
