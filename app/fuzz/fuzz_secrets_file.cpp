// The secrets file reader: any input is read or refused with a sentence, never a crash, and
// what it reads is written back to a text that reads to the same entries.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/secrets_file.hpp"
#include "korv/panic.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto entries = korvel::parse_secret_file(text);
  if (!entries) {
    if (entries.error().empty()) korv::panic("a refused secrets file gave no reason");
    return 0;
  }
  auto again = korvel::parse_secret_file(korvel::serialize_secret_file(*entries));
  if (!again || *again != *entries) korv::panic("a secrets file does not read back after writing");
  return 0;
}
