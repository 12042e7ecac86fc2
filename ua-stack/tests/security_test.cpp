// The cryptography, the secured policies in both roles, certificates and keys, and the user
// tokens the secured endpoints take.
#include <gtest/gtest.h>
#include <asio/io_context.hpp>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "channel/policy_table.hpp"
#include "channel/security_policy.hpp"
#include "crypto/crypto.hpp"
#include "korv_test/process.hpp"
#include "korv_test/temp_dir.hpp"
#include "transport/chunks.hpp"
#include "ua/client_config.hpp"
#include "ua/identity.hpp"
#include "ua/pki/maker.hpp"
#include "ua/session.hpp"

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

// The keys set up once give, chunk after chunk and with the direction changed between them,
// what the one-shot functions give; a length that is not whole blocks is refused and the next
// call still works.
TEST(Crypto, KeysSetUpOnceMatchTheOneShotFunctions) {
  std::vector<std::uint8_t> iv1(16, 9), iv2(16, 0xA5);
  for (auto digest : {Digest::Sha1, Digest::Sha256}) {
    std::vector<std::uint8_t> key(digest == Digest::Sha1 ? 20 : 32, 7);
    HmacKey mac(digest, key);
    for (std::size_t length : {0u, 1u, 63u, 64u, 65u, 3000u}) {
      std::vector<std::uint8_t> data(length), part_a, part_b;
      for (std::size_t i = 0; i < length; ++i) data[i] = static_cast<std::uint8_t>(i * 31 + length);
      part_a.assign(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(length / 2));
      part_b.assign(data.begin() + static_cast<std::ptrdiff_t>(length / 2), data.end());
      std::vector<std::uint8_t> out(digest_size(digest));
      const Bytes parts[] = {part_a, part_b};
      mac.sign(parts, out.data());
      EXPECT_EQ(out, hmac(digest, key, data)) << "length " << length;
    }
  }
  for (std::size_t key_length : {16u, 32u}) {
    std::vector<std::uint8_t> key(key_length, 4);
    AesCbcKey cipher(key);
    for (const auto* iv : {&iv1, &iv2, &iv1}) {
      for (bool encrypt : {true, true, false, true}) {
        std::vector<std::uint8_t> data(96), expected;
        for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i ^ key_length);
        expected = data;
        ASSERT_TRUE(aes_cbc(encrypt, key, *iv, expected));
        ASSERT_TRUE(cipher.apply(encrypt, *iv, data));
        EXPECT_EQ(data, expected) << "key " << key_length << (encrypt ? " encrypt" : " decrypt");
      }
    }
    std::vector<std::uint8_t> odd(20), whole(32), expected(32);
    EXPECT_FALSE(cipher.apply(true, iv1, odd));
    ASSERT_TRUE(aes_cbc(false, key, iv2, expected));
    ASSERT_TRUE(cipher.apply(false, iv2, whole));
    EXPECT_EQ(whole, expected);
  }
  std::vector<std::uint8_t> short_key(24, 1), data(16);
  EXPECT_FALSE(AesCbcKey(short_key).apply(true, iv1, data));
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
      {"a truncated chunk", MessageType::Message, [](std::vector<std::uint8_t>& c) { c.erase(c.end() - 16, c.end()); }},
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

// ---- certificates and keys

void write_bytes(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}
void write_text(const std::filesystem::path& path, std::string_view text) { std::ofstream(path) << text; }

std::string read_file_text(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string openssl(std::vector<std::string> args) {
  args.insert(args.begin(), "openssl");
  auto r = korv_test::run_capture(args);
  EXPECT_TRUE(r.status.exited && r.status.code == 0) << r.err;
  return r.out;
}

TEST(Maker, OpenSslReadsWhatTheMakerWrote) {
  korv_test::TempDir dir("ua-maker");
  CertificateRequest r;
  r.key_bits = 2048;
  r.common_name = "Korvel Client";
  r.organization = "Hollowmere";
  r.organizational_unit = "";
  r.country = "NZ";
  r.state = "Otago";
  r.application_uri = "urn:korvel:client";
  r.hosts = {"127.0.0.1", "::1", "plant-pc.local"};
  auto made = make_self_signed_certificate(r);
  ASSERT_TRUE(made) << made.error().message();
  const auto der = dir / "c.der";
  write_bytes(der, made->certificate.der());
  const auto text = openssl({"x509", "-inform", "der", "-in", der.string(), "-noout", "-text"});
  for (const char* expected :
       {"Digital Signature, Non Repudiation, Key Encipherment, Data Encipherment, Certificate Sign",
        "TLS Web Server Authentication, TLS Web Client Authentication", "CA:FALSE", "Subject Key Identifier",
        "Authority Key Identifier", "URI:urn:korvel:client, IP Address:127.0.0.1, IP Address:0:0:0:0:0:0:0:1, DNS:plant-pc.local",
        "Public-Key: (2048 bit)", "sha256WithRSAEncryption", "CN = Korvel Client, O = Hollowmere, C = NZ, ST = Otago"})
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
  EXPECT_EQ(text.find("OU ="), std::string::npos) << "an empty OU is left out";
  // A 16-byte positive serial: 16 hex pairs after "Serial Number:".
  const auto at = text.find("Serial Number:");
  ASSERT_NE(at, std::string::npos);
  const auto line = text.substr(text.find('\n', at) + 1, text.find('\n', text.find('\n', at) + 1) - text.find('\n', at) - 1);
  EXPECT_EQ(std::count(line.begin(), line.end(), ':'), 15) << line;
  EXPECT_EQ(made->certificate.common_name(), "Korvel Client");
  EXPECT_EQ(made->certificate.key_bits(), 2048);
  EXPECT_TRUE(made->key.belongs_to(made->certificate));
  std::string fp = openssl({"x509", "-inform", "der", "-in", der.string(), "-noout", "-fingerprint", "-sha1"});
  std::string hex;
  for (char c : fp.substr(fp.find('=') + 1))
    if (std::isxdigit(static_cast<unsigned char>(c))) hex += static_cast<char>(std::tolower(c));
  EXPECT_EQ(made->certificate.thumbprint_hex(), hex);
  EXPECT_EQ(trusted_certificate_path("/pki", made->certificate.der()), std::filesystem::path("/pki/trusted/" + hex + ".der"));
  // The PEM forms, read back by openssl and by us.
  write_text(dir / "c.pem", pem_text("CERTIFICATE", made->certificate.der()));
  write_text(dir / "k.pem", made->key.pem());
  EXPECT_NE(openssl({"x509", "-in", (dir / "c.pem").string(), "-noout", "-subject"}).find("Korvel Client"), std::string::npos);
  EXPECT_NE(read_file_text(dir / "k.pem").find("-----BEGIN PRIVATE KEY-----"), std::string::npos);
  openssl({"rsa", "-in", (dir / "k.pem").string(), "-check", "-noout"});
  auto pem_cert = load_certificate_file(dir / "c.pem");
  ASSERT_TRUE(pem_cert);
  EXPECT_EQ(*pem_cert, made->certificate);
}

TEST(Maker, AnExplicitValidityIsWrittenAsGeneralizedTime) {
  korv_test::TempDir dir("ua-maker");
  CertificateRequest r;
  r.key_bits = 1024;
  r.common_name = "old";
  r.application_uri = "urn:old";
  r.not_before = std::chrono::sys_days(std::chrono::year(2020) / 1 / 1);
  r.not_after = std::chrono::sys_days(std::chrono::year(2020) / 1 / 2);
  auto made = make_self_signed_certificate(r);
  ASSERT_TRUE(made) << made.error().message();
  write_bytes(dir / "c.der", made->certificate.der());
  const auto parsed = openssl({"asn1parse", "-inform", "der", "-in", (dir / "c.der").string()});
  std::vector<std::string> times;
  std::istringstream in(parsed);
  for (std::string line; std::getline(in, line);) {
    EXPECT_EQ(line.find("UTCTIME"), std::string::npos) << line;
    if (auto at = line.find("GENERALIZEDTIME"); at != std::string::npos) times.push_back(line.substr(line.rfind(':') + 1));
  }
  EXPECT_EQ(times, (std::vector<std::string>{"20200101000000Z", "20200102000000Z"}));
}

TEST(Readers, KeysInBothFormsAndChainsSplitByTheirLeaf) {
  korv_test::TempDir dir("ua-readers");
  const auto key8 = dir / "user.key", pem = dir / "user.pem", der = dir / "user.der", key1 = dir / "user-rsa.key";
  openssl({"req", "-x509", "-newkey", "rsa:2048", "-noenc", "-keyout", key8.string(), "-out", pem.string(), "-subj",
           "/CN=korvel-user", "-days", "30"});
  openssl({"x509", "-in", pem.string(), "-outform", "der", "-out", der.string()});
  openssl({"rsa", "-in", key8.string(), "-traditional", "-out", key1.string()});
  EXPECT_NE(read_file_text(key1).find("BEGIN RSA PRIVATE KEY"), std::string::npos);
  auto cert = load_certificate_file(der);
  ASSERT_TRUE(cert);
  EXPECT_EQ(cert->common_name(), "korvel-user");
  for (const auto& k : {key8, key1}) {
    auto key = load_private_key_file(k);
    ASSERT_TRUE(key) << k;
    EXPECT_TRUE(key->belongs_to(*cert));
    EXPECT_FALSE(key->belongs_to(Pairs::get().client.certificate));
  }
  // Leaf and issuer, by the leaf's outer length.
  auto bytes = cert->der();
  const auto& other = Pairs::get().server.certificate.der();
  bytes.insert(bytes.end(), other.begin(), other.end());
  auto chain = split_chain(bytes);
  ASSERT_TRUE(chain);
  EXPECT_EQ(chain->leaf, *cert);
  ASSERT_EQ(chain->issuers.size(), 1u);
  EXPECT_EQ(chain->issuers[0], Pairs::get().server.certificate);
}

TEST(Readers, RefuseWhatIsNotACertificateOrKey) {
  const auto& der = Pairs::get().client.certificate.der();
  struct Case {
    std::string got, expected;
  };
  auto chain_of = [&](std::size_t cut) {
    auto two = der;
    two.insert(two.end(), der.begin(), der.end() - static_cast<std::ptrdiff_t>(cut));
    return split_chain(two);
  };
  auto text = [](auto r) { return r ? std::string("(accepted)") : r.error().detail; };
  std::vector<std::uint8_t> padded = der;
  padded.push_back(0);
  std::vector<std::uint8_t> cut(der.begin(), der.end() - 10);
  const Case cases[] = {
      {text(Certificate::from_pem("hello")), "no PEM certificate in the text"},
      {text(Certificate::from_pem(Pairs::get().client.key.pem())), "no PEM certificate in the text"},
      {text(Certificate::from_der(padded)), "not a DER certificate: it ends at byte " + std::to_string(der.size())},
      {text(Certificate::from_der(cut)), "not a DER certificate: it ends at byte " + std::to_string(der.size())},
      {text(chain_of(10)), "the certificate chain is damaged after byte " + std::to_string(der.size())},
      {text(PrivateKey::from_pem(pem_text("CERTIFICATE", der))), "no RSA private key in the text"},
      {text(PrivateKey::from_pem("")), "no RSA private key in the text"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.expected);
}

TEST(ClientConfig, ValidateReadsTheOwnPair) {
  korv_test::TempDir dir("ua-config");
  write_bytes(dir / "own.der", Pairs::get().client.certificate.der());
  write_text(dir / "own.key", Pairs::get().client.key.pem());
  write_text(dir / "other.key", Pairs::get().server.key.pem());
  write_text(dir / "junk.der", "junk");
  struct Case {
    std::string cert, key;
    std::vector<std::string> problems;
  };
  const std::string d = dir.path().string();
  const std::vector<Case> cases = {
      {d + "/own.der", d + "/own.key", {}},
      {d + "/missing.der", d + "/own.key", {"the own certificate `" + d + "/missing.der` cannot be read: No such file or directory"}},
      {d + "/junk.der", d + "/own.key", {"the own certificate `" + d + "/junk.der` is not an X.509 certificate"}},
      {d + "/own.der", d + "/junk.der", {"the own private key `" + d + "/junk.der` is not an RSA key"}},
      {d + "/own.der", d + "/other.key", {"the own certificate and private key do not belong together"}},
  };
  for (const auto& c : cases) {
    ClientConfig config;
    config.certificate_path = c.cert;
    config.private_key_path = c.key;
    EXPECT_EQ(config.validate(), c.problems) << c.cert << " " << c.key;
  }
}

TEST(SessionCreate, ASecuredEndpointNeedsAnOwnPairThePolicyAllows) {
  korv_test::TempDir dir("ua-create");
  CertificateRequest small;
  small.key_bits = 1024;
  small.common_name = "small";
  small.application_uri = "urn:korvel:client";
  auto pair = make_self_signed_certificate(small);
  ASSERT_TRUE(pair);
  write_bytes(dir / "small.der", pair->certificate.der());
  write_text(dir / "small.key", pair->key.pem());
  EndpointDescription e;
  e.endpoint_url = String("opc.tcp://127.0.0.1:4840");
  e.security_policy_uri = String("http://opcfoundation.org/UA/SecurityPolicy#Basic256Sha256");
  e.security_mode = MessageSecurityMode::SignAndEncrypt;
  e.server_certificate = ByteString(Pairs::get().server.certificate.der());
  UserTokenPolicy anonymous;
  anonymous.token_type = UserTokenType::Anonymous;
  e.user_identity_tokens.push_back(anonymous);
  asio::io_context io;
  ClientConfig config;
  auto none = Session::create(io, config, e);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message(),
            "Bad_ConfigurationError: invalid client configuration: a secured endpoint needs the own certificate and private key");
  config.certificate_path = dir / "small.der";
  config.private_key_path = dir / "small.key";
  auto small_key = Session::create(io, config, e);
  ASSERT_FALSE(small_key);
  EXPECT_EQ(small_key.error().message(),
            "Bad_ConfigurationError: invalid client configuration: the own key of 1024 bits is outside 2048 to 4096 "
            "bits, which Basic256Sha256 requires");
  // Basic256 allows 1,024 bits.
  e.security_policy_uri = String("http://opcfoundation.org/UA/SecurityPolicy#Basic256");
  EXPECT_TRUE(Session::create(io, config, e));
  e.security_policy_uri = String("http://opcfoundation.org/UA/SecurityPolicy#Aes512");
  EXPECT_EQ(Session::create(io, config, e).error().message(),
            "Bad_SecurityPolicyRejected: the stack does not speak SecurityPolicy http://opcfoundation.org/UA/SecurityPolicy#Aes512");
}

// ---- user tokens under a token policy that resolves to None

EndpointDescription endpoint_of(std::string policy, MessageSecurityMode mode) {
  EndpointDescription e;
  e.security_policy_uri = String(std::move(policy));
  e.security_mode = mode;
  UserTokenPolicy p;
  p.policy_id = String("username");
  p.token_type = UserTokenType::UserName;
  p.security_policy_uri = String(std::string(security_policy_none_uri));
  e.user_identity_tokens.push_back(p);
  return e;
}

TEST(UserNameIdentity, APasswordUnderATokenPolicyNoneTravelsOnlyInsideSignAndEncrypt) {
  const std::string b256 = "http://opcfoundation.org/UA/SecurityPolicy#Basic256Sha256";
  struct Case {
    std::string policy;
    MessageSecurityMode mode;
    std::string refusal;  // empty: the password goes as it is
  };
  const Case cases[] = {
      {std::string(security_policy_none_uri), MessageSecurityMode::None,
       "Bad_SecurityPolicyRejected: the password would be sent unencrypted: SecurityPolicy None and a user token policy None"},
      {b256, MessageSecurityMode::Sign,
       "Bad_SecurityPolicyRejected: the password would be sent unencrypted: MessageSecurityMode Sign and a user token policy None"},
      {b256, MessageSecurityMode::SignAndEncrypt, ""},
  };
  for (const auto& c : cases) {
    UserNameIdentity identity("alice", "alice-pw");
    auto policy = identity.choose_policy(endpoint_of(c.policy, c.mode));
    ASSERT_TRUE(policy);
    auto token = identity.make_token(*policy, ByteString(std::vector<std::uint8_t>(32, 1)),
                                     ByteString(Pairs::get().server.certificate.der()));
    if (!c.refusal.empty()) {
      ASSERT_FALSE(token);
      EXPECT_EQ(token.error().message(), c.refusal);
      continue;
    }
    ASSERT_TRUE(token) << token.error().message();
    const auto* t = token->as<UserNameIdentityToken>();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(std::string(t->password.bytes().begin(), t->password.bytes().end()), "alice-pw");
    EXPECT_TRUE(t->encryption_algorithm.is_null());
  }
}

TEST(X509Identity, SignsTheServerCertificateAndNonceByTheTokenPolicy) {
  const auto& user = Pairs::get().client;
  X509Identity identity(user.certificate, user.key);
  EndpointDescription e;
  e.security_policy_uri = String("http://opcfoundation.org/UA/SecurityPolicy#Basic256");
  UserTokenPolicy p;
  p.policy_id = String("x509");
  p.token_type = UserTokenType::Certificate;
  e.user_identity_tokens.push_back(p);
  const ByteString server(Pairs::get().server.certificate.der()), nonce(std::vector<std::uint8_t>(32, 7));
  std::vector<std::uint8_t> data = server.bytes();
  data.insert(data.end(), nonce.bytes().begin(), nonce.bytes().end());
  struct Case {
    std::string token_policy;
    std::string algorithm;
    RsaSignature signature;
  };
  const Case cases[] = {
      {"", "http://www.w3.org/2000/09/xmldsig#rsa-sha1", RsaSignature::Pkcs1Sha1},  // the endpoint's
      {"http://opcfoundation.org/UA/SecurityPolicy#Aes256_Sha256_RsaPss",
       "http://opcfoundation.org/UA/security/rsa-pss-sha2-256", RsaSignature::PssSha256},
  };
  for (const auto& c : cases) {
    e.user_identity_tokens[0].security_policy_uri = String(c.token_policy);
    auto policy = identity.choose_policy(e);
    ASSERT_TRUE(policy);
    auto token = identity.make_token(*policy, nonce, server);
    ASSERT_TRUE(token);
    EXPECT_EQ(token->as<X509IdentityToken>()->certificate_data.bytes(), user.certificate.der());
    auto sig = identity.user_token_signature(*policy, server, nonce);
    ASSERT_TRUE(sig) << sig.error().message();
    EXPECT_EQ(sig->algorithm.str(), c.algorithm);
    EXPECT_TRUE(rsa_verify(user.certificate.public_key(), c.signature, data, sig->signature.bytes()));
  }
  EXPECT_FALSE(AnonymousIdentity().user_token_signature(p, server, nonce)->signature.size());
}

}  // namespace
}  // namespace ua
