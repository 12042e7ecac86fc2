// The user name token: encrypted for the server certificate, never sent in the clear.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <cstring>

#include "ua/identity.hpp"

namespace ua {
namespace {

// Plays the server's part in checking the user name token: a fresh RSA key with a self-signed
// certificate, made in memory for each test that needs one. The tests build an endpoint with
// endpoint_with, let the identity choose a policy from it and pass that policy, a nonce and the
// certificate to make_token. Where a token comes back, decrypt opens it with the private key, so
// the plaintext layout can be checked byte by byte. The key lives as long as the object.
struct TestKey {
  EVP_PKEY* key = nullptr;
  std::vector<std::uint8_t> cert_der;
  TestKey() {
    key = EVP_RSA_gen(2048);
    X509* x = X509_new();
    // X.509 versions count from zero, so 2 means version 3.
    X509_set_version(x, 2);
    X509_gmtime_adj(X509_getm_notBefore(x), 0);
    X509_gmtime_adj(X509_getm_notAfter(x), 3600);
    X509_set_pubkey(x, key);
    X509_NAME_add_entry_by_txt(X509_get_subject_name(x), "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("test"), -1, -1, 0);
    X509_set_issuer_name(x, X509_get_subject_name(x));
    // The signature covers the fields as they are now, so every setter has to run before it.
    X509_sign(x, key, EVP_sha256());
    // A null pointer makes i2d_X509 allocate the buffer itself; the bytes are copied out before
    // OPENSSL_free releases it.
    unsigned char* out = nullptr;
    const int n = i2d_X509(x, &out);
    cert_der.assign(out, out + n);
    OPENSSL_free(out);
    X509_free(x);
  }
  ~TestKey() { EVP_PKEY_free(key); }
  std::vector<std::uint8_t> decrypt(const std::vector<std::uint8_t>& secret) const {
    std::vector<std::uint8_t> plain;
    const std::size_t block = static_cast<std::size_t>(EVP_PKEY_get_size(key));
    // RSA encrypts block by block, so a longer secret is several key-sized blocks, each decrypted
    // alone and appended in order.
    for (std::size_t at = 0; at < secret.size(); at += block) {
      EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(key, nullptr);
      EVP_PKEY_decrypt_init(ctx);
      EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_OAEP_PADDING);
      EVP_PKEY_CTX_set_rsa_oaep_md(ctx, EVP_sha1());
      std::vector<std::uint8_t> out(block);
      // Goes in as the capacity of the buffer and comes back as the plaintext length, which is
      // shorter than the block because OAEP padding takes room.
      std::size_t n = block;
      EXPECT_EQ(EVP_PKEY_decrypt(ctx, out.data(), &n, secret.data() + at, block), 1);
      plain.insert(plain.end(), out.begin(), out.begin() + static_cast<std::ptrdiff_t>(n));
      EVP_PKEY_CTX_free(ctx);
    }
    return plain;
  }
};

EndpointDescription endpoint_with(std::string token_policy) {
  EndpointDescription e;
  // With the endpoint itself on None, only the token policy can bring encryption for the password.
  e.security_policy_uri = String("http://opcfoundation.org/UA/SecurityPolicy#None");
  UserTokenPolicy p;
  p.policy_id = String("username_basic256Sha256");
  p.token_type = UserTokenType::UserName;
  p.security_policy_uri = String(std::move(token_policy));
  e.user_identity_tokens.push_back(p);
  return e;
}

TEST(UserNameIdentity, EncryptsPasswordAndNonceForTheServerCertificate) {
  TestKey key;
  UserNameIdentity identity("operator", "s3cret");
  auto policy = identity.choose_policy(endpoint_with("http://opcfoundation.org/UA/SecurityPolicy#Basic256Sha256"));
  ASSERT_TRUE(policy);
  const ByteString nonce(std::vector<std::uint8_t>(32, 0xAB));
  auto token = identity.make_token(*policy, nonce, ByteString(key.cert_der));
  ASSERT_TRUE(token) << token.error().message();
  const auto* t = token->as<UserNameIdentityToken>();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->user_name.str(), "operator");
  EXPECT_EQ(t->policy_id.str(), "username_basic256Sha256");
  EXPECT_EQ(t->encryption_algorithm.str(), "http://www.w3.org/2001/04/xmlenc#rsa-oaep");
  // One block of a 2048-bit key: the 42 plaintext bytes fit under the 214 that OAEP with SHA-1
  // leaves of 256.
  EXPECT_EQ(t->password.size(), 256u);
  auto plain = key.decrypt(t->password.bytes());
  ASSERT_EQ(plain.size(), 4u + 6u + 32u);
  std::uint32_t length;
  std::memcpy(&length, plain.data(), 4);
  // The length prefix counts password and nonce, 6 + 32, but not its own 4 bytes.
  EXPECT_EQ(length, 38u);
  EXPECT_EQ(std::string(plain.begin() + 4, plain.begin() + 10), "s3cret");
  EXPECT_EQ(std::vector<std::uint8_t>(plain.begin() + 10, plain.end()), nonce.bytes());
}

TEST(UserNameIdentity, RefusesToSendThePasswordInTheClear) {
  TestKey key;
  UserNameIdentity identity("operator", "s3cret");
  for (const std::string none : {"", "http://opcfoundation.org/UA/SecurityPolicy#None"}) {
    auto policy = identity.choose_policy(endpoint_with(none));
    // Choosing the policy still succeeds; it is make_token that refuses.
    ASSERT_TRUE(policy);
    auto token = identity.make_token(*policy, ByteString(), ByteString(key.cert_der));
    ASSERT_FALSE(token);
    EXPECT_EQ(token.error().message(), "Bad_SecurityPolicyRejected: the password would be sent unencrypted: "
                                       "SecurityPolicy None and a user token policy None");
  }
  auto policy = identity.choose_policy(endpoint_with("http://opcfoundation.org/UA/SecurityPolicy#Basic256Sha256"));
  auto no_cert = identity.make_token(*policy, ByteString(), ByteString());
  ASSERT_FALSE(no_cert);
  EXPECT_EQ(no_cert.error().message(), "Bad_CertificateInvalid: the server offers no certificate to encrypt the password with");
  // A default endpoint lists no token policies, so here the choice itself fails.
  EndpointDescription anonymous_only;
  EXPECT_EQ(identity.choose_policy(anonymous_only).error().message(),
            "Bad_IdentityTokenInvalid: the endpoint offers no UserName user token policy");
}

}  // namespace
}  // namespace ua
