/*
 * Holds the secured policies as constant data and looks them up by URI. The rows have static
 * storage, so the spans and pointers handed out stay valid and PolicySecured can keep a reference
 * to its row.
 */
#include "channel/policy_table.hpp"

#include <string>

namespace ua {

namespace {
// The values follow PolicyRow's field order: signing key, encrypting key and nonce lengths in
// bytes, then the smallest and largest RSA key in bits.
constexpr PolicyRow rows[] = {
    {"http://opcfoundation.org/UA/SecurityPolicy#Basic128Rsa15", "Basic128Rsa15", RsaSignature::Pkcs1Sha1,
     RsaPadding::Pkcs1, Digest::Sha1, 16, 16, 16, 1024, 2048},
    {"http://opcfoundation.org/UA/SecurityPolicy#Basic256", "Basic256", RsaSignature::Pkcs1Sha1,
     RsaPadding::OaepSha1, Digest::Sha1, 24, 32, 32, 1024, 2048},
    {"http://opcfoundation.org/UA/SecurityPolicy#Basic256Sha256", "Basic256Sha256", RsaSignature::Pkcs1Sha256,
     RsaPadding::OaepSha1, Digest::Sha256, 32, 32, 32, 2048, 4096},
    {"http://opcfoundation.org/UA/SecurityPolicy#Aes128_Sha256_RsaOaep", "Aes128_Sha256_RsaOaep",
     RsaSignature::Pkcs1Sha256, RsaPadding::OaepSha1, Digest::Sha256, 32, 16, 32, 2048, 4096},
    {"http://opcfoundation.org/UA/SecurityPolicy#Aes256_Sha256_RsaPss", "Aes256_Sha256_RsaPss",
     RsaSignature::PssSha256, RsaPadding::OaepSha256, Digest::Sha256, 32, 32, 32, 2048, 4096},
};
}  // namespace

std::span<const PolicyRow> secured_policy_rows() { return rows; }

// The URI must match a row exactly, including case.
const PolicyRow* find_policy_row(std::string_view uri) {
  for (const auto& r : rows)
    if (r.uri == uri) return &r;
  return nullptr;
}

std::string key_bounds_problem(const PolicyRow& row, int bits, std::string_view whose, std::string_view verb) {
  // Both bounds are allowed sizes: for Basic256Sha256, 2048 and 4096 pass and 1024 gives the
  // message.
  if (bits >= row.min_key_bits && bits <= row.max_key_bits) return {};
  return std::string(whose) + " key of " + std::to_string(bits) + " bits is outside " +
         std::to_string(row.min_key_bits) + " to " + std::to_string(row.max_key_bits) + " bits, which " +
         std::string(row.name) + " " + std::string(verb);
}

}  // namespace ua
