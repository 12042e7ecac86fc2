// The user's private key files: the forms openssl writes, with and without their passphrases,
// the block and header rules, and the bounds on key-derivation work.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <korv/base64.hpp>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "korv_test/process.hpp"
#include "korv_test/temp_dir.hpp"
#include "opc/userkey/user_key.hpp"

namespace {

using opc::UserKeyError;
using opc::UserKeyErrorKind;

using Pkey = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

Pkey read_key(const std::string& pem) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), &BIO_free);
  return Pkey(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr), &EVP_PKEY_free);
}

// Key files made once by the openssl CLI, as a user would make them.
class UserKeyFiles : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new korv_test::TempDir("user-keys");
    auto at = [](const char* name) { return (*dir_ / name).string(); };
    const std::vector<std::vector<std::string>> commands = {
        {"openssl", "genrsa", "-out", at("plain.pem"), "2048"},
        {"openssl", "rsa", "-in", at("plain.pem"), "-traditional", "-aes256", "-passout", "pass:trad-pw", "-out",
         at("traditional.pem")},
        {"openssl", "pkcs8", "-topk8", "-in", at("plain.pem"), "-v2", "aes-128-cbc", "-v2prf", "hmacWithSHA512",
         "-passout", "pass:pbes2-pw", "-out", at("pbes2.pem")},
        {"openssl", "pkcs8", "-topk8", "-in", at("plain.pem"), "-scrypt", "-passout", "pass:scrypt-pw", "-out",
         at("scrypt.pem")},
        {"openssl", "pkcs8", "-topk8", "-in", at("plain.pem"), "-v1", "PBE-MD5-DES", "-provider", "legacy", "-provider",
         "default", "-passout", "pass:pbes1-pw", "-out", at("pbes1.pem")},
        {"openssl", "rsa", "-in", at("plain.pem"), "-traditional", "-des3", "-passout", "pass:des-pw", "-out",
         at("des3.pem")},
        {"openssl", "ecparam", "-genkey", "-name", "prime256v1", "-out", at("ec.pem")},
        {"openssl", "pkcs8", "-topk8", "-nocrypt", "-in", at("ec.pem"), "-out", at("ec-pkcs8.pem")},
        {"openssl", "pkcs8", "-topk8", "-in", at("ec.pem"), "-v2", "aes-128-cbc", "-passout", "pass:ec-pw", "-out",
         at("ec-pbes2.pem")},
    };
    for (const auto& argv : commands) {
      auto r = korv_test::run_capture(argv);
      ASSERT_TRUE(r.status.exited && r.status.code == 0) << argv[1] << " " << argv[2] << ": " << r.err;
    }
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  static std::string file(const char* name) { return korv_test::read_file(*dir_ / name); }

  static korv_test::TempDir* dir_;
};

korv_test::TempDir* UserKeyFiles::dir_ = nullptr;

struct FileCase {
  const char* file;
  std::optional<const char*> passphrase;
  const char* label;  // of a loaded key; nullptr when an error is expected
  UserKeyErrorKind kind;
  const char* text;
};

TEST_F(UserKeyFiles, EachFormOpensOrTellsWhy) {
  const std::vector<FileCase> cases = {
      {"plain.pem", std::nullopt, "PRIVATE KEY", {}, ""},
      {"plain.pem", "ignored", "PRIVATE KEY", {}, ""},
      {"traditional.pem", "trad-pw", "RSA PRIVATE KEY", {}, ""},
      {"traditional.pem", std::nullopt, nullptr, UserKeyErrorKind::NeedsPassphrase,
       "the private key is encrypted and needs its passphrase"},
      {"traditional.pem", "nope", nullptr, UserKeyErrorKind::WrongPassphrase, "the key passphrase is wrong"},
      {"pbes2.pem", "pbes2-pw", "PRIVATE KEY", {}, ""},
      {"pbes2.pem", "", nullptr, UserKeyErrorKind::WrongPassphrase, "the key passphrase is wrong"},
      {"pbes2.pem", std::nullopt, nullptr, UserKeyErrorKind::NeedsPassphrase,
       "the private key is encrypted and needs its passphrase"},
      {"scrypt.pem", "scrypt-pw", "PRIVATE KEY", {}, ""},
      {"scrypt.pem", "scrypt-pW", nullptr, UserKeyErrorKind::WrongPassphrase, "the key passphrase is wrong"},
      {"pbes1.pem", "pbes1-pw", nullptr, UserKeyErrorKind::Unsupported,
       "the private key is not supported: PKCS#5 encryption/decryption unsupported for PBES1 (won't fix)"},
      {"des3.pem", "des-pw", nullptr, UserKeyErrorKind::Unsupported,
       "the private key is not supported: the cipher DES-EDE3-CBC"},
      {"ec.pem", std::nullopt, nullptr, UserKeyErrorKind::NoPemKey, "the file holds no PEM private key"},
      // A plain PKCS#8 block is passed on unexamined; the session set-up refuses its algorithm.
      {"ec-pkcs8.pem", std::nullopt, "PRIVATE KEY", {}, ""},
      {"ec-pbes2.pem", "ec-pw", nullptr, UserKeyErrorKind::Unsupported,
       "the private key is not supported: the key is not an RSA key"},
  };
  const Pkey original = read_key(file("plain.pem"));
  ASSERT_TRUE(original);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " with " + (c.passphrase ? *c.passphrase : "no passphrase"));
    const std::string text = file(c.file);
    auto loaded = opc::load_user_key(text, c.passphrase ? std::optional<std::string_view>(*c.passphrase) : std::nullopt);
    if (c.label == nullptr) {
      ASSERT_FALSE(loaded.has_value());
      EXPECT_EQ(loaded.error().kind, c.kind);
      EXPECT_EQ(loaded.error().text(), c.text);
      continue;
    }
    ASSERT_TRUE(loaded.has_value()) << loaded.error().text();
    EXPECT_EQ(loaded->rfind(std::string("-----BEGIN ") + c.label + "-----\n", 0), 0u) << *loaded;
    const bool plain_input = text.find("ENCRYPTED") == std::string::npos;
    if (plain_input) {
      EXPECT_EQ(*loaded + "\n", text);  // the block as it stands, without the file's last line end
      continue;
    }
    const Pkey key = read_key(*loaded);
    ASSERT_TRUE(key);
    EXPECT_EQ(EVP_PKEY_eq(key.get(), original.get()), 1);
    for (std::size_t at = 0; at < loaded->size();) {  // lines of at most 64 characters
      const auto end = loaded->find('\n', at);
      ASSERT_NE(end, std::string::npos);
      EXPECT_LE(end - at, 64u);
      at = end + 1;
    }
  }
}

TEST_F(UserKeyFiles, BlockChoiceAndHeaders) {
  const std::string plain = file("plain.pem");
  const std::string encrypted = file("pbes2.pem");
  const std::string traditional = file("traditional.pem");
  const std::string pkcs1 = *opc::load_user_key(traditional, std::string_view("trad-pw"));

  // A certificate block before the key is not looked at; the key block comes back with its line ends.
  const std::string with_cert =
      "-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n" + plain.substr(0, plain.size() - 1);
  auto crlf = plain;
  for (std::size_t at = 0; (at = crlf.find('\n', at)) != std::string::npos; at += 2) crlf.insert(at, "\r");
  EXPECT_EQ(opc::load_user_key(with_cert, std::nullopt).value(), plain.substr(0, plain.size() - 1));
  EXPECT_EQ(opc::load_user_key(crlf, std::nullopt).value(), crlf.substr(0, crlf.size() - 2));

  // The earliest key block wins, whatever its label.
  EXPECT_EQ(opc::load_user_key(pkcs1 + encrypted, std::nullopt).value(), pkcs1.substr(0, pkcs1.size() - 1));
  EXPECT_EQ(opc::load_user_key(encrypted + pkcs1, std::nullopt).error().kind, UserKeyErrorKind::NeedsPassphrase);

  // A BEGIN line without its END line is no block.
  EXPECT_EQ(opc::load_user_key(plain.substr(0, plain.find("-----END")), std::nullopt).error().kind,
            UserKeyErrorKind::NoPemKey);
  // Bytes that are not text hold no block either.
  EXPECT_EQ(opc::load_user_key(std::string("\xff\xfe\x00\x01", 4), std::nullopt).error().kind,
            UserKeyErrorKind::NoPemKey);

  // DEK-Info in a "PRIVATE KEY" block: not a key this loader knows.
  std::string dek_in_pkcs8 = plain;
  dek_in_pkcs8.insert(dek_in_pkcs8.find('\n') + 1, "DEK-Info: AES-128-CBC,00112233445566778899AABBCCDDEEFF\n");
  EXPECT_EQ(opc::load_user_key(dek_in_pkcs8, std::nullopt).error().kind, UserKeyErrorKind::NoPemKey);

  // A lower-case DEK-Info header with spaces opens like the usual one.
  const auto dek_at = traditional.find("DEK-Info: ");
  const auto dek_end = traditional.find('\n', dek_at);
  const std::string header = traditional.substr(dek_at, dek_end - dek_at);
  const std::string iv = header.substr(header.find(',') + 1);
  auto relaxed = traditional;
  relaxed.replace(dek_at, dek_end - dek_at, "  dek-info :  aes-256-cbc ,  " + iv + "  ");
  EXPECT_EQ(opc::load_user_key(relaxed, std::string_view("trad-pw")).value(), pkcs1);

  auto with_dek = [&](const std::string& value) {
    auto text = traditional;
    text.replace(dek_at, dek_end - dek_at, "DEK-Info: " + value);
    return opc::load_user_key(text, std::string_view("trad-pw"));
  };
  const UserKeyError bad_iv{UserKeyErrorKind::Damaged, "the DEK-Info initialisation vector"};
  EXPECT_EQ(with_dek("AES-256-CBC," + iv.substr(0, 31)).error(), bad_iv);
  EXPECT_EQ(with_dek("AES-256-CBC," + iv + "00").error(), bad_iv);
  EXPECT_EQ(with_dek("AES-256-CBC,G" + iv.substr(1)).error(), bad_iv);
  EXPECT_EQ(with_dek("AES-256-CBC,\xc3\xa9" + iv.substr(2)).error(), bad_iv);
  EXPECT_EQ(with_dek("des-ede3-cbc," + iv.substr(0, 16)).error().text(),
            "the private key is not supported: the cipher DES-EDE3-CBC");

  // A stray character in the body.
  auto stray = plain;
  stray[stray.find('\n') + 5] = '%';
  EXPECT_EQ(opc::load_user_key(stray, std::nullopt).value(), stray.substr(0, stray.size() - 1));  // plain: unexamined
  auto stray_encrypted = encrypted;
  stray_encrypted[stray_encrypted.find('\n') + 5] = '%';
  EXPECT_EQ(opc::load_user_key(stray_encrypted, std::string_view("pbes2-pw")).error().text(),
            "the private key file is damaged: the base64 text is not valid");
  // Without a passphrase the damaged file still asks for one.
  EXPECT_EQ(opc::load_user_key(stray_encrypted, std::nullopt).error().kind, UserKeyErrorKind::NeedsPassphrase);
}

TEST(UserKeyParts, DekIvAndErrorTexts) {
  EXPECT_EQ(opc::dek_iv_bytes("00aBFf"), (std::vector<std::uint8_t>{0x00, 0xab, 0xff}));
  EXPECT_FALSE(opc::dek_iv_bytes("0g"));
  EXPECT_EQ((UserKeyError{UserKeyErrorKind::Unreadable, "No such file or directory"}.text()),
            "the private key file cannot be read: No such file or directory");
}

// DER built by hand, for the parameters openssl would take too long to write.
std::string der(std::uint8_t tag, const std::string& content) {
  std::string out(1, static_cast<char>(tag));
  if (content.size() < 0x80) {
    out += static_cast<char>(content.size());
  } else {
    out += static_cast<char>(0x82);
    out += static_cast<char>(content.size() >> 8);
    out += static_cast<char>(content.size() & 0xff);
  }
  return out + content;
}
std::string integer(std::uint64_t value) {
  std::string bytes;
  do {
    bytes.insert(bytes.begin(), static_cast<char>(value & 0xff));
    value >>= 8;
  } while (value != 0);
  if (static_cast<std::uint8_t>(bytes[0]) & 0x80) bytes.insert(bytes.begin(), '\0');
  return der(0x02, bytes);
}
const std::string oid_pbes2 = der(0x06, "\x2a\x86\x48\x86\xf7\x0d\x01\x05\x0d");
const std::string oid_pbkdf2 = der(0x06, "\x2a\x86\x48\x86\xf7\x0d\x01\x05\x0c");
const std::string oid_scrypt = der(0x06, "\x2b\x06\x01\x04\x01\xda\x47\x04\x0b");
const std::string oid_sha256 = der(0x06, "\x2a\x86\x48\x86\xf7\x0d\x02\x09");
const std::string oid_aes128 = der(0x06, "\x60\x86\x48\x01\x65\x03\x04\x01\x02");

std::string encrypted_key(const std::string& kdf) {
  const std::string cipher = der(0x30, oid_aes128 + der(0x04, std::string(16, '\x11')));
  const std::string scheme = der(0x30, oid_pbes2 + der(0x30, kdf + cipher));
  const std::string body = korv::base64_encode(der(0x30, scheme + der(0x04, std::string(32, '\x22'))));
  return "-----BEGIN ENCRYPTED PRIVATE KEY-----\n" + body + "\n-----END ENCRYPTED PRIVATE KEY-----\n";
}
std::string pbkdf2(std::uint64_t iterations, std::optional<std::uint64_t> key_length = std::nullopt) {
  const std::string salt = der(0x04, "saltsalt");
  return der(0x30, oid_pbkdf2 + der(0x30, salt + integer(iterations) + (key_length ? integer(*key_length) : "") +
                                              der(0x30, oid_sha256 + der(0x05, ""))));
}
std::string scrypt(std::uint64_t n, std::uint64_t r, std::uint64_t p, std::optional<std::uint64_t> key_length = std::nullopt) {
  return der(0x30, oid_scrypt + der(0x30, der(0x04, "saltsalt") + integer(n) + integer(r) + integer(p) +
                                              (key_length ? integer(*key_length) : "")));
}

TEST(UserKeyLimits, KeyDerivationWorkIsBounded) {
  const std::string pbkdf2_invalid = "the private key is not supported: PKCS#5 parameters for algorithm 1.2.840.113549.1.5.12 are invalid";
  const std::string scrypt_invalid = "the private key is not supported: PKCS#5 parameters for algorithm 1.3.6.1.4.1.11591.4.11 are invalid";
  struct Case {
    std::string kdf;
    std::string text;
  };
  const std::vector<Case> cases = {
      {pbkdf2(10'000'001), pbkdf2_invalid},
      {pbkdf2(1'000'000'000'000), pbkdf2_invalid},
      {pbkdf2(1000, 32), pbkdf2_invalid},  // a key length other than the cipher's
      {pbkdf2(1000, 16), "the key passphrase is wrong"},
      {pbkdf2(10'000, 16), "the key passphrase is wrong"},
      {scrypt(1u << 18, 8, 1), scrypt_invalid},   // 256 MiB and a little more
      {scrypt(1u << 20, 8, 1), scrypt_invalid},   // 1 GiB
      {scrypt(1000, 8, 1), scrypt_invalid},       // not a power of two
      {scrypt(1024, 0, 1), scrypt_invalid},
      {scrypt(1024, 8, 0), scrypt_invalid},
      {scrypt(1u << 16, 1, 1), scrypt_invalid},   // N must stay below 2^(16·r)
      {scrypt(1024, 8, 1, 24), scrypt_invalid},
      {scrypt(1024, 8, 1), "the key passphrase is wrong"},
  };
  for (const auto& c : cases) {
    auto loaded = opc::load_user_key(encrypted_key(c.kdf), std::string_view("pw"));
    ASSERT_FALSE(loaded.has_value());
    EXPECT_EQ(loaded.error().text(), c.text);
  }
  // Below the default bound the count is only bounded by what the caller allows.
  auto tight = opc::load_user_key(encrypted_key(pbkdf2(5000)), std::string_view("pw"), {.max_pbkdf2_iterations = 4999});
  EXPECT_EQ(tight.error().text(), pbkdf2_invalid);
}

TEST(UserKeyLimits, DamagedStructuresNameTheirByte) {
  const std::string header = "-----BEGIN ENCRYPTED PRIVATE KEY-----\n";
  const std::string footer = "\n-----END ENCRYPTED PRIVATE KEY-----\n";
  auto load = [&](const std::string& bytes) {
    return opc::load_user_key(header + korv::base64_encode(bytes) + footer, std::string_view("pw"));
  };
  auto truncated = load(der(0x30, oid_pbes2).substr(0, 6));
  EXPECT_EQ(truncated.error().kind, UserKeyErrorKind::Damaged);
  EXPECT_NE(truncated.error().detail.find(" at DER byte 0"), std::string::npos) << truncated.error().detail;
  auto wrong_tag = load(der(0x31, ""));
  EXPECT_NE(wrong_tag.error().detail.find("at DER byte 0"), std::string::npos) << wrong_tag.error().detail;
  // An unknown scheme is refused by its OID.
  const std::string other = der(0x06, "\x2a\x86\x48\x86\xf7\x0d\x01\x0c\x01\x03");
  auto pkcs12 = load(der(0x30, der(0x30, other + der(0x30, "")) + der(0x04, std::string(16, 'x'))));
  EXPECT_EQ(pkcs12.error().text(), "the private key is not supported: PKCS#5 algorithm 1.2.840.113549.1.12.1.3 is unsupported");
}

}  // namespace
