// Fuzz harness: arbitrary text as a user key file, read without a passphrase and with the
// passphrase of the seed files. The key-derivation limits are kept small so that one input stays
// well inside the run's time limit.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "opc/userkey/user_key.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const opc::UserKeyLimits limits{.max_pbkdf2_iterations = 4096, .max_scrypt_bytes = 2u << 20};
  (void)opc::load_user_key(text, std::nullopt, limits);
  (void)opc::load_user_key(text, std::string_view("pp"), limits);
  (void)opc::load_user_key(text, std::string_view(""), limits);
  return 0;
}
