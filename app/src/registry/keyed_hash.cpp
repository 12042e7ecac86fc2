/*
 * Computes a keyed hash of text and holds the key that the process uses for it. The input is
 * absorbed as 64-bit words into a four-word state, which is mixed further and folded into one
 * result. The key is drawn on first use and then stays fixed, since tables built under it would
 * stop finding their entries if it changed.
 */
#include "registry/keyed_hash.hpp"

#include <bit>
#include <cstring>
#include <random>

#include "platform/secure_random.hpp"

namespace korvel {
namespace {

struct SipState {
  std::uint64_t v0, v1, v2, v3;
  void round() {
    v0 += v1;
    v1 = std::rotl(v1, 13);
    v1 ^= v0;
    v0 = std::rotl(v0, 32);
    v2 += v3;
    v3 = std::rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = std::rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = std::rotl(v1, 17);
    v1 ^= v2;
    v2 = std::rotl(v2, 32);
  }
  // One round per word is the 1 in SipHash-1-3; the three closing rounds are the 3.
  void absorb(std::uint64_t m) {
    v3 ^= m;
    round();
    v0 ^= m;
  }
};

// Eight bytes as a little-endian word.
std::uint64_t little_endian(const unsigned char* p, std::size_t n) {
  // Building the word byte by byte gives the same result on any host byte order and needs no
  // alignment. With n of 0 the word is 0.
  std::uint64_t m = 0;
  for (std::size_t i = 0; i < n; ++i) m |= static_cast<std::uint64_t>(p[i]) << (8 * i);
  return m;
}

SipKey random_key() {
  SipKey key{};
  if (auto bytes = platform::random_bytes(sizeof key); bytes && bytes->size() == sizeof key) {
    std::memcpy(key.data(), bytes->data(), sizeof key);
    return key;
  }
  // Without the random source the key still differs from process to process.
  std::random_device device;
  for (auto& k : key) k = (static_cast<std::uint64_t>(device()) << 32) ^ device();
  return key;
}

}  // namespace

std::uint64_t siphash13(std::string_view bytes, const SipKey& key) {
  SipState s{key[0] ^ 0x736f6d6570736575ULL, key[1] ^ 0x646f72616e646f6dULL, key[0] ^ 0x6c7967656e657261ULL,
             key[1] ^ 0x7465646279746573ULL};
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t whole = bytes.size() / 8 * 8;
  for (std::size_t i = 0; i < whole; i += 8) s.absorb(little_endian(p + i, 8));
  // The tail is at most 7 bytes, so the top byte is free for the length modulo 256. For 11 bytes,
  // 8 are absorbed above, and this word holds the last 3 with 11 in its top byte. It is absorbed
  // even when the tail is empty.
  s.absorb(little_endian(p + whole, bytes.size() - whole) | (static_cast<std::uint64_t>(bytes.size()) << 56));
  s.v2 ^= 0xff;
  for (int i = 0; i < 3; ++i) s.round();
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

const SipKey& process_hash_key() {
  // A function-local static is initialised once, even when several threads make the first call
  // together.
  static const SipKey key = random_key();
  return key;
}

}  // namespace korvel
