/*
 * Logs in with a user name and password, and encrypts the password with the server certificate's
 * RSA key where the token policy asks for it. choose_policy must run before make_token, because it
 * stores the endpoint's policy and mode that make_token decides by. Under policy None the password
 * goes out as plain bytes, and only if the channel itself encrypts. Otherwise length, password and
 * server nonce are encrypted in blocks.
 */
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <cstring>
#include <memory>

#include "ua/identity.hpp"

namespace ua {

namespace {

constexpr std::string_view policy_prefix = "http://opcfoundation.org/UA/SecurityPolicy#";

// The RSA parameters of one security policy. overhead is the number of bytes per block that the
// padding uses up: a 256-byte key carries 245 bytes with PKCS#1 v1.5, 214 with OAEP over SHA-1 and
// 190 with OAEP over SHA-256.
struct Padding {
  int padding;
  const EVP_MD* oaep_md;  // null for PKCS#1 v1.5
  std::size_t overhead;
  const char* algorithm;
};

// The policies differ in padding and digest, and algorithm is the URI that tells the server which
// one was used. No value means the policy is not supported, policy None included.
std::optional<Padding> padding_for(std::string_view policy) {
  if (policy == "http://opcfoundation.org/UA/SecurityPolicy#Basic128Rsa15")
    return Padding{RSA_PKCS1_PADDING, nullptr, 11, "http://www.w3.org/2001/04/xmlenc#rsa-1_5"};
  if (policy == "http://opcfoundation.org/UA/SecurityPolicy#Basic256" ||
      policy == "http://opcfoundation.org/UA/SecurityPolicy#Basic256Sha256" ||
      policy == "http://opcfoundation.org/UA/SecurityPolicy#Aes128_Sha256_RsaOaep")
    return Padding{RSA_PKCS1_OAEP_PADDING, EVP_sha1(), 42, "http://www.w3.org/2001/04/xmlenc#rsa-oaep"};
  if (policy == "http://opcfoundation.org/UA/SecurityPolicy#Aes256_Sha256_RsaPss")
    return Padding{RSA_PKCS1_OAEP_PADDING, EVP_sha256(), 66, "http://opcfoundation.org/UA/security/rsa-oaep-sha2-256"};
  return std::nullopt;
}

// OPENSSL_cleanse overwrites the bytes in a way the compiler may not drop as a dead store; clear
// alone would leave them in the heap.
void wipe(std::vector<std::uint8_t>& bytes) {
  OPENSSL_cleanse(bytes.data(), bytes.size());
  bytes.clear();
}

}  // namespace

UserNameIdentity::~UserNameIdentity() { OPENSSL_cleanse(password_.data(), password_.size()); }

// Remembers the endpoint's policy and mode even if no token policy matches. make_token relies on
// both for its plaintext rule.
std::expected<UserTokenPolicy, Error> UserNameIdentity::choose_policy(const EndpointDescription& endpoint) const {
  endpoint_policy_ = endpoint.security_policy_uri.str();
  endpoint_mode_ = endpoint.security_mode;
  for (const auto& p : endpoint.user_identity_tokens)
    if (p.token_type == UserTokenType::UserName) return p;
  return std::unexpected(Error{status::BadIdentityTokenInvalid, "the endpoint offers no UserName user token policy"});
}

std::expected<ExtensionObject, Error> UserNameIdentity::make_token(const UserTokenPolicy& policy,
                                                                   const ByteString& server_nonce,
                                                                   const ByteString& server_certificate) const {
  const std::string uri = token_security_policy(policy, endpoint_policy_);
  if (uri.empty() || uri == std::string(policy_prefix) + "None") {
    // Readable on the wire unless the channel encrypts it.
    if (endpoint_mode_ == MessageSecurityMode::Sign)
      return std::unexpected(Error{status::BadSecurityPolicyRejected,
                                   "the password would be sent unencrypted: MessageSecurityMode Sign and a user token policy None"});
    // Sign was refused above with its own message, so this catches the remaining modes that do not
    // encrypt.
    if (endpoint_mode_ != MessageSecurityMode::SignAndEncrypt)
      return std::unexpected(Error{status::BadSecurityPolicyRejected,
                                   "the password would be sent unencrypted: SecurityPolicy None and a user token policy None"});
    // encryption_algorithm stays unset here, which marks the password as not encrypted by the
    // token.
    UserNameIdentityToken token;
    token.policy_id = policy.policy_id;
    token.user_name = String(user_);
    token.password = ByteString(std::vector<std::uint8_t>(password_.begin(), password_.end()));
    return ExtensionObject::from(std::move(token));
  }
  auto padding = padding_for(uri);
  if (!padding)
    return std::unexpected(Error{status::BadSecurityPolicyRejected, "the stack does not speak SecurityPolicy " + uri});
  if (server_certificate.is_null() || server_certificate.size() == 0)
    return std::unexpected(Error{status::BadCertificateInvalid, "the server offers no certificate to encrypt the password with"});

  // d2i_X509 advances the pointer it is given, so it gets a copy. It parses one certificate from
  // the start of the buffer.
  const unsigned char* p = server_certificate.bytes().data();
  std::unique_ptr<X509, decltype(&X509_free)> cert(d2i_X509(nullptr, &p, static_cast<long>(server_certificate.size())),
                                                   X509_free);
  if (!cert) return std::unexpected(Error{status::BadCertificateInvalid, "the server certificate cannot be read"});
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(X509_get_pubkey(cert.get()), EVP_PKEY_free);
  if (!key || EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_RSA)
    return std::unexpected(Error{status::BadCertificateInvalid, "the server certificate holds no RSA key"});
  const std::size_t block = static_cast<std::size_t>(EVP_PKEY_get_size(key.get()));
  // Guards the subtraction for room below: sizes are unsigned, so a smaller block would wrap
  // round, and an equal one would give room 0 and a loop that never advances.
  if (block <= padding->overhead) return std::unexpected(Error{status::BadCertificateInvalid, "the server's RSA key is too small"});

  // Length, password, server nonce; encrypted block by block.
  std::vector<std::uint8_t> plain;
  // Counts password and nonce but not itself: an 8-byte password and a 32-byte nonce give 40, and
  // plain then holds 44 bytes.
  const auto length = static_cast<std::uint32_t>(password_.size() + server_nonce.size());
  plain.resize(4);
  std::memcpy(plain.data(), &length, 4);
  plain.insert(plain.end(), password_.begin(), password_.end());
  plain.insert(plain.end(), server_nonce.bytes().begin(), server_nonce.bytes().end());
  std::vector<std::uint8_t> secret;
  const std::size_t room = block - padding->overhead;
  // Each block carries at most room bytes and grows to the key size. With a 2048-bit key and OAEP
  // over SHA-1, room is 214, so 44 bytes make one block of 256 and 300 bytes make two, 512 in
  // total.
  for (std::size_t at = 0; at < plain.size(); at += room) {
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new(key.get(), nullptr),
                                                                    EVP_PKEY_CTX_free);
    bool ok = ctx && EVP_PKEY_encrypt_init(ctx.get()) == 1 &&
              EVP_PKEY_CTX_set_rsa_padding(ctx.get(), padding->padding) == 1;
    // PKCS#1 v1.5 has no OAEP digest to set.
    if (ok && padding->oaep_md) ok = EVP_PKEY_CTX_set_rsa_oaep_md(ctx.get(), padding->oaep_md) == 1;
    const std::size_t n = std::min(room, plain.size() - at);
    std::size_t out_len = block;
    std::vector<std::uint8_t> out(block);
    ok = ok && EVP_PKEY_encrypt(ctx.get(), out.data(), &out_len, plain.data() + at, n) == 1;
    if (!ok) {
      // The early return needs its own wipe, since plain holds the password in the clear.
      wipe(plain);
      return std::unexpected(Error{status::BadIdentityTokenInvalid, "the password cannot be encrypted"});
    }
    secret.insert(secret.end(), out.begin(), out.begin() + static_cast<std::ptrdiff_t>(out_len));
  }
  wipe(plain);
  UserNameIdentityToken token;
  token.policy_id = policy.policy_id;
  token.user_name = String(user_);
  token.password = ByteString(std::move(secret));
  token.encryption_algorithm = String(padding->algorithm);
  return ExtensionObject::from(std::move(token));
}

}  // namespace ua
