// The cryptography, the secured policies in both roles, certificates and keys, and the user
// tokens the secured endpoints take.
#include <gtest/gtest.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>

#include <cstring>

#include "channel/policy_table.hpp"
#include "channel/security_policy.hpp"
#include "crypto/crypto.hpp"
#include "transport/chunks.hpp"
#include "ua/pki/maker.hpp"

namespace ua {
namespace {

std::vector<std::uint8_t> unhex(std::string_view h) {
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i + 1 < h.size(); i += 2) out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(h.substr(i, 2)), nullptr, 16)));
  return out;
}
std::vector<std::uint8_t> bytes_of(std::string_view s) { return {s.begin(), s.end()}; }

CertificateRequest request_for(int bits, std::string cn) {
  CertificateRequest r;
  r.key_bits = bits;
  r.application_uri = "urn:" + cn;
  r.common_name = std::move(cn);
  return r;
}

TEST(Crypto, PHashMatchesPublishedVectors) {
  struct Case {
    Digest digest;
    std::vector<std::uint8_t> secret, seed;
    std::string expected;
  };
  const Case cases[] = {
      // The TLS 1.2 PRF vector for P_SHA256 (label "test label" in front of the seed).
      {Digest::Sha256, unhex("9bbe436ba940f017b17652849a71db35"),
       unhex("74657374206c6162656c" "a0ba9f936cda311827a6f796ffd5198c"),
       "e3f229ba727be17b8d122620557cd453c2aab21d07c3d495329b52d4e61edb5a6b301791e90d35c9c9a46b4e14baf9af0fa022f707"
       "7def17abfd3797c0564bab4fbc91666e9def9b97fce34f796789baa48082d122ee42c5a72e5a5110fff70187347b66"},
      // A Basic128Rsa15 key block: secret sixteen 0x01, seed sixteen 0x02, 48 bytes.
      {Digest::Sha1, std::vector<std::uint8_t>(16, 1), std::vector<std::uint8_t>(16, 2),
       "306505906ad66ce8510e76ceda07ecfcd90802c961646b1aa3694de3f096081e18459aa73ef7aedcb8efaa4230c97201"},
  };
  for (const auto& c : cases) {
    const auto expected = unhex(c.expected);
    auto out = p_hash(c.digest, c.secret, c.seed, expected.size());
    EXPECT_EQ(std::vector<std::uint8_t>(out.view().begin(), out.view().end()), expected) << c.expected;
  }
}

// OpenSSL's own TLS1-PRF with a single digest is P_hash: an independent reader for lengths
// that are not whole digests.
TEST(Crypto, PHashAgreesWithOpenSslsPrfForEveryLength) {
  for (auto digest : {Digest::Sha1, Digest::Sha256}) {
    for (std::size_t length : {1u, 19u, 20u, 33u, 64u, 80u, 100u}) {
      const auto secret = std::vector<std::uint8_t>(32, 0x5A), seed = bytes_of("korvel seed bytes");
      EVP_KDF* kdf = EVP_KDF_fetch(nullptr, "TLS1-PRF", nullptr);
      EVP_KDF_CTX* ctx = EVP_KDF_CTX_new(kdf);
      OSSL_PARAM params[] = {
          OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, const_cast<char*>(digest == Digest::Sha1 ? "SHA1" : "SHA256"), 0),
          OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SECRET, const_cast<std::uint8_t*>(secret.data()), secret.size()),
          OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SEED, const_cast<std::uint8_t*>(seed.data()), seed.size()),
          OSSL_PARAM_construct_end()};
      std::vector<std::uint8_t> expected(length);
      ASSERT_EQ(EVP_KDF_derive(ctx, expected.data(), length, params), 1);
      EVP_KDF_CTX_free(ctx);
      EVP_KDF_free(kdf);
      auto out = p_hash(digest, secret, seed, length);
      EXPECT_EQ(std::vector<std::uint8_t>(out.view().begin(), out.view().end()), expected) << length;
    }
  }
}

TEST(Crypto, RsaEncryptsInKeySizeBlocksAndSignsEachWay) {
  auto pair = make_self_signed_certificate(request_for(2048, "rsa"));
  ASSERT_TRUE(pair) << pair.error().message();
  std::vector<std::uint8_t> plain(700);
  for (std::size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<std::uint8_t>(i * 7);
  for (auto padding : {RsaPadding::Pkcs1, RsaPadding::OaepSha1, RsaPadding::OaepSha256}) {
    auto cipher = rsa_encrypt(pair->certificate.public_key(), padding, plain);
    ASSERT_TRUE(cipher);
    const std::size_t room = 256 - rsa_padding_overhead(padding);
    EXPECT_EQ(cipher->size(), (plain.size() + room - 1) / room * 256);
    auto back = rsa_decrypt(pair->key.key(), padding, *cipher);
    ASSERT_TRUE(back);
    EXPECT_EQ(std::vector<std::uint8_t>(back->view().begin(), back->view().end()), plain);
  }
  for (auto s : {RsaSignature::Pkcs1Sha1, RsaSignature::Pkcs1Sha256, RsaSignature::PssSha256}) {
    auto sig = rsa_sign(pair->key.key(), s, plain);
    ASSERT_TRUE(sig);
    EXPECT_EQ(sig->size(), 256u);
    EXPECT_TRUE(rsa_verify(pair->certificate.public_key(), s, plain, *sig));
    plain[3] ^= 1;
    EXPECT_FALSE(rsa_verify(pair->certificate.public_key(), s, plain, *sig));
    plain[3] ^= 1;
  }
  auto v15 = rsa_sign(pair->key.key(), RsaSignature::Pkcs1Sha256, plain);
  EXPECT_TRUE(pair->certificate.verify(plain, *v15, true));
  EXPECT_FALSE(pair->certificate.verify(plain, *v15, false));
}

TEST(Crypto, AesCbcWithoutPaddingRoundTripsWholeBlocksOnly) {
  std::vector<std::uint8_t> data(64, 0x33), iv(16, 9);
  for (std::size_t key_length : {16u, 32u}) {
    std::vector<std::uint8_t> key(key_length, 4), copy = data;
    ASSERT_TRUE(aes_cbc(true, key, iv, copy));
    EXPECT_NE(copy, data);
    ASSERT_TRUE(aes_cbc(false, key, iv, copy));
    EXPECT_EQ(copy, data);
  }
  std::vector<std::uint8_t> odd(20), key(16);
  EXPECT_FALSE(aes_cbc(true, key, iv, odd));
}

// Two application pairs, made once: the client's and the server's.
struct Pairs {
  CertificateAndKey client, server, big_client, big_server;
  static const Pairs& get() {
    static const Pairs pairs = [] {
      auto make = [](int bits, std::string cn) {
        auto p = make_self_signed_certificate(request_for(bits, cn));
        if (!p) std::abort();
        return std::move(*p);
      };
      return Pairs{make(2048, "client"), make(2048, "server"), make(4096, "big-client"), make(4096, "big-server")};
    }();
    return pairs;
  }
};

struct Ends {
  std::unique_ptr<SecurityPolicy> client, server;
};

Ends make_ends(const PolicyRow& row, MessageSecurityMode mode, bool big) {
  const auto& p = Pairs::get();
  const auto& c = big ? p.big_client : p.client;
  const auto& s = big ? p.big_server : p.server;
  auto client = make_security_policy(row.uri, mode, {c.certificate, c.key, s.certificate}, PolicyRole::Client);
  auto server = make_security_policy(row.uri, mode, {s.certificate, s.key, std::nullopt}, PolicyRole::Server);
  EXPECT_TRUE(client && server);
  (*server)->set_peer_certificate(c.certificate);
  const ByteString cn((*client)->make_nonce()), sn((*server)->make_nonce());
  EXPECT_EQ(cn.size(), row.nonce_length);
  EXPECT_TRUE((*client)->add_token(7, cn, sn));
  EXPECT_TRUE((*server)->add_token(7, cn, sn));
  return {std::move(*client), std::move(*server)};
}

std::vector<std::uint8_t> body_of(std::size_t n) {
  std::vector<std::uint8_t> b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i * 13 + 1);
  return b;
}

// Writes a message in one role and reads it back in the other: the bodies agree.
std::expected<std::vector<std::uint8_t>, Error> send_and_read(SecurityPolicy& from, SecurityPolicy& to,
                                                              MessageType type, std::span<const std::uint8_t> body,
                                                              std::uint32_t token = 7,
                                                              const std::function<void(std::vector<std::uint8_t>&)>& tamper = {}) {
  SequenceCounter seq(1);
  auto chunks = write_chunks({type, 3, token, 11}, body, {8192, 0, 0}, from, seq);
  if (!chunks) return std::unexpected(chunks.error());
  std::vector<std::uint8_t> out;
  for (auto& c : *chunks) {
    if (c.bytes.size() > 8192) return std::unexpected(Error{status::BadTcpMessageTooLarge, "chunk too big"});
    std::uint32_t size;
    std::memcpy(&size, c.bytes.data() + 4, 4);
    if (size != c.bytes.size()) return std::unexpected(Error{status::BadDecodingError, "MessageSize wrong"});
    if (tamper) tamper(c.bytes);
    auto parsed = parse_secure_chunk(c.bytes);
    if (!parsed) return std::unexpected(parsed.error());
    auto end = to.unprotect(c.bytes, parsed->security_header_end, type == MessageType::Open);
    if (!end) return std::unexpected(end.error());
    out.insert(out.end(), c.bytes.begin() + static_cast<std::ptrdiff_t>(parsed->body_start),
               c.bytes.begin() + static_cast<std::ptrdiff_t>(*end));
  }
  return out;
}

std::string case_name(const PolicyRow& row, MessageSecurityMode mode, bool big, MessageType type) {
  return std::string(row.name) + (mode == MessageSecurityMode::Sign ? " Sign " : " SignAndEncrypt ") +
         (big ? "4096 " : "2048 ") + std::string(message_type_text(type));
}

TEST(SecuredPolicy, ChunksProtectedInOneRoleReadBackInTheOther) {
  for (const auto& row : secured_policy_rows()) {
    for (auto mode : {MessageSecurityMode::Sign, MessageSecurityMode::SignAndEncrypt}) {
      for (bool big : {false, true}) {
        if (big && row.max_key_bits < 4096) continue;
        auto ends = make_ends(row, mode, big);
        for (auto type : {MessageType::Open, MessageType::Message, MessageType::Close}) {
          for (std::size_t n : {0u, 1u, 100u, type == MessageType::Open ? 3000u : 20000u}) {
            const auto body = body_of(n);
            SCOPED_TRACE(case_name(row, mode, big, type) + " body " + std::to_string(n));
            auto up = send_and_read(*ends.client, *ends.server, type, body);
            ASSERT_TRUE(up) << up.error().message();
            EXPECT_EQ(*up, body);
            auto down = send_and_read(*ends.server, *ends.client, type, body);
            ASSERT_TRUE(down) << down.error().message();
            EXPECT_EQ(*down, body);
          }
        }
      }
    }
  }
}

TEST(SecuredPolicy, EncryptionHidesTheBodyAndSignOnlyLeavesItReadable) {
  const auto& row = *find_policy_row("http://opcfoundation.org/UA/SecurityPolicy#Basic256Sha256");
  const auto body = bytes_of("a body that must not be readable on the wire, alice-pw");
  for (auto mode : {MessageSecurityMode::Sign, MessageSecurityMode::SignAndEncrypt}) {
    auto ends = make_ends(row, mode, false);
    for (auto type : {MessageType::Open, MessageType::Message}) {
      SequenceCounter seq(1);
      auto chunks = write_chunks({type, 3, 7, 11}, body, {8192, 0, 0}, *ends.client, seq);
      ASSERT_TRUE(chunks);
      const auto& wire = chunks->front().bytes;
      const bool readable = std::search(wire.begin(), wire.end(), body.begin(), body.end()) != wire.end();
      // OPN is encrypted in both modes; MSG only under SignAndEncrypt.
      EXPECT_EQ(readable, type == MessageType::Message && mode == MessageSecurityMode::Sign)
          << case_name(row, mode, false, type);
    }
  }
}

TEST(SecuredPolicy, TamperedChunksAreRefused) {
  const auto expected = "Bad_SecurityChecksFailed: a chunk failed its security check";
  struct Tamper {
    const char* what;
    MessageType type;
    std::function<void(std::vector<std::uint8_t>&)> change;
  };
  const Tamper tampers[] = {
      {"a flipped signature byte", MessageType::Message, [](auto& c) { c.back() ^= 0x01; }},
      {"a flipped ciphertext byte", MessageType::Message, [](auto& c) { c[c.size() / 2] ^= 0x40; }},
      {"an unknown token id", MessageType::Message, [](auto& c) { c[12] ^= 0x10; }},
      {"a flipped OPN signature byte", MessageType::Open, [](auto& c) { c.back() ^= 0x01; }},
      {"a flipped OPN ciphertext byte", MessageType::Open, [](auto& c) { c[c.size() - 300] ^= 0x40; }},
      {"a truncated chunk", MessageType::Message, [](auto& c) { c.resize(c.size() - 16); }},
  };
  for (const auto& row : secured_policy_rows()) {
    for (auto mode : {MessageSecurityMode::Sign, MessageSecurityMode::SignAndEncrypt}) {
      auto ends = make_ends(row, mode, false);
      for (const auto& t : tampers) {
        auto r = send_and_read(*ends.client, *ends.server, t.type, body_of(300), 7, t.change);
        ASSERT_FALSE(r) << case_name(row, mode, false, t.type) << ": " << t.what;
        EXPECT_EQ(r.error().message(), expected) << t.what;
      }
    }
  }
}

// A chunk signed and encrypted with the right keys whose padding bytes disagree with its
// PaddingSize: the keys are derived here as the protocol defines them, from both nonces.
TEST(SecuredPolicy, InconsistentPaddingIsRefused) {
  for (const auto& row : secured_policy_rows()) {
    auto server = make_security_policy(row.uri, MessageSecurityMode::SignAndEncrypt,
                                       {Pairs::get().server.certificate, Pairs::get().server.key, std::nullopt},
                                       PolicyRole::Server);
    ASSERT_TRUE(server);
    const ByteString cn(std::vector<std::uint8_t>(row.nonce_length, 0x11)),
        sn(std::vector<std::uint8_t>(row.nonce_length, 0x22));
    ASSERT_TRUE((*server)->add_token(9, cn, sn));
    // What the client sends with: P_hash(server nonce, client nonce).
    auto keys = p_hash(row.symmetric_digest, sn.bytes(), cn.bytes(),
                       row.signing_key_length + row.encrypting_key_length + 16);
    const auto sig_key = keys.sub(0, row.signing_key_length);
    const auto enc_key = keys.sub(row.signing_key_length, row.encrypting_key_length);
    const auto iv = keys.sub(row.signing_key_length + row.encrypting_key_length, 16);
    for (int variant = 0; variant < 3; ++variant) {
      std::vector<std::uint8_t> c = {'M', 'S', 'G', 'F', 0, 0, 0, 0, 3, 0, 0, 0, 9, 0, 0, 0, 1, 0, 0, 0, 11, 0, 0, 0};
      for (int i = 0; i < 37; ++i) c.push_back(static_cast<std::uint8_t>(i));
      const std::size_t sig = row.signature_size();
      std::size_t count = (16 - (c.size() - 16 + 1 + sig) % 16) % 16;
      if (variant == 2) count += 16;  // a PaddingSize that reaches past the body's start
      c.push_back(static_cast<std::uint8_t>(variant == 2 ? 200 : count));
      for (std::size_t i = 0; i < count; ++i) c.push_back(static_cast<std::uint8_t>(count));
      if (variant == 0) c[c.size() - 2] ^= 1;  // one padding byte differs
      if (variant == 1) c.back() = static_cast<std::uint8_t>(count + 3);  // PaddingSize too large
      const std::size_t total = c.size() + sig;
      std::memcpy(c.data() + 4, &total, 4);
      auto mac = hmac(row.symmetric_digest, sig_key, c);
      c.insert(c.end(), mac.begin(), mac.end());
      ASSERT_EQ((c.size() - 16) % 16, 0u);
      ASSERT_TRUE(aes_cbc(true, enc_key, iv, std::span<std::uint8_t>(c).subspan(16)));
      auto r = (*server)->unprotect(c, 16, false);
      ASSERT_FALSE(r) << row.name << " variant " << variant;
      EXPECT_EQ(r.error().message(), "Bad_SecurityChecksFailed: a chunk failed its security check");
    }
  }
}

TEST(SecuredPolicy, TheOldTokenIsReadUntilThePeerUsesTheNewOne) {
  const auto& row = *find_policy_row("http://opcfoundation.org/UA/SecurityPolicy#Aes256_Sha256_RsaPss");
  auto ends = make_ends(row, MessageSecurityMode::SignAndEncrypt, false);
  const ByteString cn(ends.client->make_nonce()), sn(ends.server->make_nonce());
  ASSERT_TRUE(ends.client->add_token(8, cn, sn));
  ASSERT_TRUE(ends.server->add_token(8, cn, sn));
  const auto body = body_of(50);
  // The server still answers under token 7; then the client moves to token 8.
  EXPECT_TRUE(send_and_read(*ends.server, *ends.client, MessageType::Message, body, 7));
  EXPECT_TRUE(send_and_read(*ends.client, *ends.server, MessageType::Message, body, 8));
  // The server has seen token 8: a chunk under token 7 is refused now.
  auto late = send_and_read(*ends.client, *ends.server, MessageType::Message, body, 7);
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error().message(), "Bad_SecurityChecksFailed: a chunk failed its security check");
  EXPECT_TRUE(send_and_read(*ends.server, *ends.client, MessageType::Message, body, 8));
}

TEST(SecuredPolicy, TheFactoryNeedsAModeAndTheOwnPair) {
  const std::string uri = "http://opcfoundation.org/UA/SecurityPolicy#Basic256";
  auto unknown = make_security_policy("http://opcfoundation.org/UA/SecurityPolicy#Aes512", MessageSecurityMode::Sign);
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().message(),
            "Bad_SecurityPolicyRejected: the stack does not speak SecurityPolicy http://opcfoundation.org/UA/SecurityPolicy#Aes512");
  auto no_pair = make_security_policy(uri, MessageSecurityMode::Sign);
  ASSERT_FALSE(no_pair);
  EXPECT_EQ(no_pair.error().message(),
            "Bad_ConfigurationError: a secured endpoint needs the own certificate and private key");
  auto none = make_security_policy(security_policy_none_uri);
  ASSERT_TRUE(none);
  EXPECT_EQ((*none)->uri(), security_policy_none_uri);
}

TEST(SecuredPolicy, BodiesFillTheChunkWithoutPassingIt) {
  for (const auto& row : secured_policy_rows()) {
    for (auto mode : {MessageSecurityMode::Sign, MessageSecurityMode::SignAndEncrypt}) {
      auto ends = make_ends(row, mode, false);
      for (std::uint32_t chunk_size : {8192u, 8193u, 8200u}) {
        for (auto type : {MessageType::Open, MessageType::Message}) {
          SequenceCounter seq(1);
          auto chunks = write_chunks({type, 3, 7, 11}, body_of(30000), {chunk_size, 0, 0}, *ends.client, seq);
          ASSERT_TRUE(chunks);
          for (std::size_t i = 0; i < chunks->size(); ++i) {
            const auto size = (*chunks)[i].bytes.size();
            EXPECT_LE(size, chunk_size) << case_name(row, mode, false, type);
            // A full chunk wastes less than one cipher block.
            if (i + 1 < chunks->size()) {
              EXPECT_GT(size + (type == MessageType::Open ? 256 : 16), chunk_size) << case_name(row, mode, false, type);
            }
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace ua
