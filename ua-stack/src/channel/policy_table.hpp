#pragma once
// The secured security policies as data: each one's algorithms, key and nonce lengths and the
// RSA key sizes it allows. One row per policy; the channel, the session signatures and the
// identity tokens all read their algorithms from here.
#include <cstdint>
#include <span>
#include <string_view>

#include "crypto/crypto.hpp"

namespace ua {

struct PolicyRow {
  std::string_view uri;
  std::string_view name;  // the URI's fragment, as messages name the policy
  RsaSignature asymmetric_signature;
  RsaPadding asymmetric_encryption;
  Digest symmetric_digest;  // HMAC and the key derivation's P_hash
  std::size_t signing_key_length;
  std::size_t encrypting_key_length;
  std::size_t nonce_length;
  int min_key_bits;
  int max_key_bits;
  std::size_t signature_size() const { return digest_size(symmetric_digest); }
};

std::span<const PolicyRow> secured_policy_rows();
// The row of a secured policy URI, or null (None and unknown URIs).
const PolicyRow* find_policy_row(std::string_view uri);

// "the server's key of 1024 bits is outside 2048 to 4096 bits, which Basic256Sha256 allows",
// empty when the size is within the policy's bounds.
std::string key_bounds_problem(const PolicyRow& row, int bits, std::string_view whose, std::string_view verb);

}  // namespace ua
