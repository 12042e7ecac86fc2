#pragma once
#include "ua/types/strings.hpp"

namespace ua {

// `n` random bytes from OpenSSL; empty when it has no entropy.
ByteString random_nonce(std::size_t n);

}  // namespace ua
