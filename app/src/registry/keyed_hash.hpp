#pragma once
// The process's randomly keyed hasher of texts: SipHash-1-3 under a 128-bit key drawn once per
// process from the system's random source, so that ids a file or a peer chooses cannot be made
// to land in one bucket.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace korvel {

using SipKey = std::array<std::uint64_t, 2>;

// SipHash-1-3 of `bytes` under `key` (k0, k1).
std::uint64_t siphash13(std::string_view bytes, const SipKey& key);

// The process's key: random, the same for the life of the process.
const SipKey& process_hash_key();

// A hash functor for text-keyed maps and sets under the process's key; transparent, so a
// lookup by std::string_view copies nothing (pair it with std::equal_to<>).
struct KeyedHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const {
    return static_cast<std::size_t>(siphash13(text, process_hash_key()));
  }
};

}  // namespace korvel
