// The strict base64 decoder: whatever it accepts encodes back to the same text, and what it
// decodes from our own encoding is the original bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "korv/base64.hpp"
#include "korv/panic.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto decoded = korv::base64_decode(text)) {
    if (korv::base64_encode(*decoded) != text) korv::panic("an accepted base64 text does not encode back to itself");
  }
  auto round = korv::base64_decode(korv::base64_encode(text));
  if (!round || *round != text) korv::panic("base64 of the input does not decode to the input");
  return 0;
}
