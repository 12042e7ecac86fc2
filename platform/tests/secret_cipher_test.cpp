// AES-256-GCM and the random source, against the published GCM test vectors.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/aes_gcm.hpp"
#include "platform/secure_random.hpp"

namespace {

// Two digits make one byte; a lone last digit is dropped, and a pair that doesn't start with a hex
// digit makes std::stoi throw.
std::string from_hex(std::string_view hex) {
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
  return out;
}

// Needs at least 64 hex digits, because the loop reads 32 bytes without a length check.
std::array<std::uint8_t, 32> key_of(std::string_view hex) {
  const std::string bytes = from_hex(hex);
  std::array<std::uint8_t, 32> key{};
  for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(bytes[i]);
  return key;
}

// GCM test cases 13 to 15 (McGrew and Viega), 256-bit key, no AAD.
struct Vector {
  const char* key;
  const char* nonce;
  const char* plain;
  const char* cipher;
  const char* tag;
};
const Vector vectors[] = {
    {"0000000000000000000000000000000000000000000000000000000000000000", "000000000000000000000000", "", "",
     "530f8afbc74536b9a963b4f1c4cb738b"},
    {"0000000000000000000000000000000000000000000000000000000000000000", "000000000000000000000000",
     "00000000000000000000000000000000", "cea7403d4d606b6e074ec5d3baf39d18", "d0d1c8a799996bf0265b98b5d48ab919"},
    {"feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308", "cafebabefacedbaddecaf888",
     "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a721c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de657ba637b391aafd255",
     "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa8cb08e48590dbb3da7b08b1056828838c5f61e6393ba7a0abcc9f662898015ad",
     "b094dac5d93471bdec1a502270e3cc6c"},
};

TEST(AesGcm, MatchesThePublishedVectorsBothWays) {
  for (const auto& v : vectors) {
    platform::AesGcmKey key(key_of(v.key));
    const std::string nonce = from_hex(v.nonce);
    // The sealed form is the ciphertext followed by the 16-byte tag, so an empty plaintext seals
    // to the tag alone.
    const std::string sealed = from_hex(v.cipher) + from_hex(v.tag);
    EXPECT_EQ(key.seal(nonce, from_hex(v.plain)).value(), sealed);
    EXPECT_EQ(key.open(nonce, sealed).value(), from_hex(v.plain));
  }
}

TEST(AesGcm, ReleasesNothingWhenTheTagDoesNotVerify) {
  const auto& v = vectors[2];
  platform::AesGcmKey key(key_of(v.key));
  const std::string nonce = from_hex(v.nonce);
  const std::string sealed = from_hex(v.cipher) + from_hex(v.tag);
  // 80 bytes are tried in steps of 7: ten positions fall in the 64 bytes of ciphertext, and 70 and
  // 77 in the tag.
  for (std::size_t i = 0; i < sealed.size(); i += 7) {
    std::string changed = sealed;
    changed[i] = static_cast<char>(changed[i] ^ 0x01);
    // A bad tag is a normal answer without plaintext, not an error: value() succeeds and holds
    // nullopt.
    EXPECT_EQ(key.open(nonce, changed).value(), std::nullopt) << i;
  }
  std::string other_nonce = nonce;
  other_nonce[0] ^= 1;
  EXPECT_EQ(key.open(other_nonce, sealed).value(), std::nullopt);
  // 15 bytes can't even hold a tag.
  EXPECT_EQ(key.open(nonce, sealed.substr(0, 15)).value(), std::nullopt);
  platform::AesGcmKey other(key_of(vectors[0].key));
  EXPECT_EQ(other.open(nonce, sealed).value(), std::nullopt);
}

TEST(SecureRandom, GivesFreshBytesOfTheAskedLength) {
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    auto bytes = platform::random_bytes(12);
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(bytes->size(), 12u);
    seen.insert(*bytes);
  }
  // No two of the 50 draws may match; with 96 random bits a chance repeat is negligible.
  EXPECT_EQ(seen.size(), 50u);
  // Zero bytes is a valid request.
  EXPECT_EQ(platform::random_bytes(0).value(), "");
}

TEST(SecureRandom, CleanseClearsTheWholeBuffer) {
  std::string text(64, 's');
  // Shrinking keeps the buffer, so old characters still lie past the new end. Clearing just size()
  // bytes would leave them there.
  text.resize(5);
  // Taken before the call, because the check reads the old buffer after the string is empty.
  const char* data = text.data();
  platform::cleanse(text);
  EXPECT_TRUE(text.empty());
  for (int i = 0; i < 64; ++i) EXPECT_EQ(data[i], '\0');
}

}  // namespace
