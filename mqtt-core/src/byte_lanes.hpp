#pragma once
// Scanning text sixteen bytes at a time (SSE2 on x86-64, NEON on AArch64, through GCC's vector
// extensions): how far a run of bytes that pass a test goes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace mqtt::lanes {

using Lanes = unsigned char __attribute__((vector_size(16)));

inline Lanes load(const char* p) {
  Lanes v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Whether no lane of a comparison's result is set.
inline bool none_set(Lanes stop) {
#if defined(__SSE2__)
  return _mm_movemask_epi8(reinterpret_cast<__m128i>(stop)) == 0;
#else
  std::uint64_t halves[2];
  std::memcpy(halves, &stop, sizeof halves);
  return (halves[0] | halves[1]) == 0;
#endif
}

// The bytes that end a run of plain string bytes: a quote, a backslash, a control byte or a
// byte of a multi-byte character.
inline constexpr auto string_stops = [](Lanes v) -> Lanes { return (v == '"') | (v == '\\') | (v < 0x20) | (v >= 0x80); };
inline constexpr auto non_ascii = [](Lanes v) -> Lanes { return v >= 0x80; };

// From `at`, past every whole block of 64 and then of 16 bytes in which `stops` marks none; the
// bytes after that are the caller's to look at one by one.
template <class Stops>
std::size_t skip_blocks(std::string_view text, std::size_t at, Stops stops) {
  const char* p = text.data();
  const std::size_t n = text.size();
  while (at + 64 <= n &&
         none_set(stops(load(p + at)) | stops(load(p + at + 16)) | stops(load(p + at + 32)) | stops(load(p + at + 48))))
    at += 64;
  while (at + 16 <= n && none_set(stops(load(p + at)))) at += 16;
  return at;
}

// Whether every byte of `text` is ASCII.
inline bool all_ascii(std::string_view text) {
  std::size_t at = skip_blocks(text, 0, non_ascii);
  while (at < text.size() && static_cast<unsigned char>(text[at]) < 0x80) ++at;
  return at == text.size();
}

}  // namespace mqtt::lanes
