// Random bytes and wiping, from OpenSSL's libcrypto (its default source is the kernel's
// getrandom).
#include "platform/secure_random.hpp"

#include <climits>

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/rand.h>

#include "openssl_error.hpp"

namespace platform {

// Returns exactly n bytes or an error, never a shorter string.
std::expected<std::string, std::string> random_bytes(std::size_t n) {
  std::string out(n, '\0');
  std::size_t done = 0;
  while (done < n) {
    // RAND_bytes takes its length as an int, so larger requests are filled in pieces.
    const int chunk = static_cast<int>(std::min<std::size_t>(n - done, INT_MAX));
    if (RAND_bytes(reinterpret_cast<unsigned char*>(out.data() + done), chunk) != 1) {
      return std::unexpected(openssl_error_text("the random source failed"));
    }
    done += static_cast<std::size_t>(chunk);
  }
  return out;
}

void cleanse(void* data, std::size_t size) {
  if (size > 0) OPENSSL_cleanse(data, size);
}

void cleanse(std::string& text) {
  // Growing to the capacity brings the spare bytes, where longer earlier contents may remain,
  // within the wiped range without reallocating.
  text.resize(text.capacity());
  cleanse(text.data(), text.size());
  text.clear();
}

}  // namespace platform
