// Private keys of SSH logins in every form the loader reads, made by ssh-keygen and
// puttygen: each loads to the key its .pub file names, and each refusal is worded so that
// the passphrase cases are told apart.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <libssh/libssh.h>

#include "korv_test/process.hpp"
#include "korv_test/temp_dir.hpp"
#include "mb/engine/ssh.hpp"
#include "ssh/keys.hpp"

using namespace mb::engine;
namespace fs = std::filesystem;

namespace {

// Takes the second space-separated field of what ssh-keygen -lf prints: from "256 SHA256:abc ed
// (ED25519)" the first space is at 3 and the second at 14, so ten characters from index 4 give
// "SHA256:abc". Output with no space in it gives an empty string.
std::string fingerprint_of(const fs::path& pub) {
  auto r = korv_test::run_capture({"ssh-keygen", "-lf", pub.string()});
  auto first = r.out.find(' ');
  auto second = r.out.find(' ', first + 1);
  return first == std::string::npos ? std::string() : r.out.substr(first + 1, second - first - 1);
}

std::string loaded_fingerprint(const SshKey& key) {
  ssh_key pub = nullptr;
  if (ssh_pki_export_privkey_to_pubkey(key.get(), &pub) != SSH_OK) return {};
  auto fp = bastion_fingerprint(pub);
  ssh_key_free(pub);
  return fp;
}

// Both texts are compared whole with the loader's message, so rewording either there means
// changing it here.
const std::string wrong = "Couldn't unlock the private key: the passphrase is wrong.";
const std::string needed = "The private key is protected by a passphrase: fill in the key passphrase.";

}  // namespace

TEST(KeyLoading, EveryFormLoadsAndEveryRefusalIsWorded) {
  korv_test::TempDir dir("mb-keys");
  // Writes the private key to name and its public half to name.pub. The lambda must return void,
  // because ASSERT_EQ leaves it with a plain return.
  auto keygen = [&](const std::string& name, std::vector<std::string> args) {
    std::vector<std::string> argv{"ssh-keygen", "-q", "-C", name, "-f", (dir / name).string()};
    argv.insert(argv.end(), args.begin(), args.end());
    auto r = korv_test::run_capture(argv);
    ASSERT_EQ(r.status.code, 0) << r.err;
  };
  // An empty -N means no passphrase; without -N ssh-keygen would ask for one.
  keygen("ed", {"-t", "ed25519", "-N", ""});
  keygen("ed_pw", {"-t", "ed25519", "-N", "pw123"});
  keygen("rsa_pem_pw", {"-t", "rsa", "-b", "2048", "-m", "PEM", "-N", "pw123"});
  keygen("rsa_pkcs8", {"-t", "rsa", "-b", "2048", "-m", "PKCS8", "-N", ""});
  keygen("rsa_pkcs8_pw", {"-t", "rsa", "-b", "2048", "-m", "PKCS8", "-N", "pw123"});
  keygen("rsa", {"-t", "rsa", "-b", "2048", "-N", ""});
  keygen("ec_sec1", {"-t", "ecdsa", "-b", "256", "-m", "PEM", "-N", ""});
  keygen("ec384", {"-t", "ecdsa", "-b", "384", "-N", ""});
  korv_test::write_file(dir / "pw.txt", "pw123\n");
  // Converts a key that keygen has already made. The key pair stays the same, so the source's .pub
  // is copied under the new name for fingerprint_of to find.
  auto putty = [&](const std::string& from, const std::string& to, std::vector<std::string> args) {
    std::vector<std::string> argv{"puttygen", (dir / from).string(), "-O", "private", "-o", (dir / to).string()};
    argv.insert(argv.end(), args.begin(), args.end());
    auto r = korv_test::run_capture(argv);
    ASSERT_EQ(r.status.code, 0) << r.err;
    fs::copy_file(dir / (from + ".pub"), dir / (to + ".pub"));
  };
  putty("rsa", "rsa_v2.ppk", {"--ppk-param", "version=2"});
  putty("rsa", "rsa_v3_pw.ppk", {"--new-passphrase", (dir / "pw.txt").string(), "--ppk-param", "kdf=argon2i"});
  putty("ec384", "ec384_v3.ppk", {});
  putty("ed", "ed_v3_argon2d.ppk", {"--new-passphrase", (dir / "pw.txt").string(), "--ppk-param", "kdf=argon2d"});
  // A damaged MAC, in a plain and in an encrypted file.
  for (const char* name : {"rsa_v2.ppk", "rsa_v3_pw.ppk"}) {
    auto text = korv_test::read_file(dir / name);
    // "Private-MAC: " is 13 characters long, so this is the index of the first hex digit.
    auto at = text.find("Private-MAC: ") + 13;
    // The digit is sure to change and is still hex: 0 becomes 1, anything else becomes 0. The file
    // keeps its form and only the MAC comparison can fail.
    text[at] = text[at] == '0' ? '1' : '0';
    korv_test::write_file(dir / (std::string("bad_") + name), text);
  }

  struct Row {
    const char* file;
    std::optional<std::string> passphrase;
    std::optional<std::string> message;  // nullopt: it loads
  };
  // ed_pw shows the pattern: pw123 loads it, no passphrase gives needed, nope gives wrong. The MAC
  // of an encrypted .ppk depends on the passphrase, so damage there looks like a wrong passphrase
  // even with the right one; only the plain file can be called damaged.
  const Row rows[] = {
      {"ed", std::nullopt, std::nullopt},
      {"ed", "unused", std::nullopt},  // a passphrase for a plain key does no harm
      {"ed_pw", "pw123", std::nullopt},
      {"ed_pw", std::nullopt, needed},
      {"ed_pw", "nope", wrong},
      {"rsa_pem_pw", "pw123", std::nullopt},
      {"rsa_pem_pw", std::nullopt, needed},  // never left to OpenSSL, which would ask on the terminal
      {"rsa_pem_pw", "nope", wrong},
      {"rsa_pkcs8", std::nullopt, std::nullopt},
      {"rsa_pkcs8_pw", "pw123", std::nullopt},
      {"rsa_pkcs8_pw", std::nullopt, needed},
      {"rsa_pkcs8_pw", "nope", wrong},
      {"ec_sec1", std::nullopt, std::nullopt},
      {"ec384", std::nullopt, std::nullopt},
      {"rsa_v2.ppk", std::nullopt, std::nullopt},
      {"rsa_v3_pw.ppk", "pw123", std::nullopt},
      {"rsa_v3_pw.ppk", std::nullopt, needed},
      {"rsa_v3_pw.ppk", "nope", wrong},
      {"ec384_v3.ppk", std::nullopt, std::nullopt},
      {"ed_v3_argon2d.ppk", "pw123", std::nullopt},
      {"bad_rsa_v2.ppk", std::nullopt, "failed to load private key: the key file's MAC does not match: the file is damaged"},
      {"bad_rsa_v3_pw.ppk", "pw123", wrong},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(fmt::format("{} with {}", row.file, row.passphrase.value_or("no passphrase")));
    auto key = load_private_key((dir / row.file).string(), row.passphrase);
    if (!row.message) {
      // Fatal, since the next line dereferences the key.
      ASSERT_TRUE(key.has_value()) << key.error().message;
      EXPECT_EQ(loaded_fingerprint(*key), fingerprint_of(dir / (std::string(row.file) + ".pub")));
    } else {
      ASSERT_FALSE(key.has_value());
      EXPECT_EQ(key.error().message, *row.message);
      EXPECT_EQ(key.error().hint, "Key file: " + (dir / row.file).string());
    }
  }
}

TEST(KeyLoading, OnlyATildeAndASlashExpandFromHome) {
  const char* home = std::getenv("HOME");
  // Copied before the first setenv, which may invalidate the pointer getenv returned; a null
  // pointer must not reach std::string.
  const std::string saved = home ? home : "";
  ::setenv("HOME", "/home/op", 1);
  EXPECT_EQ(expand_key_path("~/.ssh/id_ed25519"), "/home/op/.ssh/id_ed25519");
  EXPECT_EQ(expand_key_path("~\\keys\\k"), "~\\keys\\k");  // a backslash is a file-name character here
  EXPECT_EQ(expand_key_path("~"), "~");
  // Another user's home is not looked up, as a shell would do.
  EXPECT_EQ(expand_key_path("~op/k"), "~op/k");
  EXPECT_EQ(expand_key_path("/abs/k"), "/abs/k");
  ::setenv("HOME", "", 1);
  // With an empty HOME the path stays as typed instead of turning into "/k".
  EXPECT_EQ(expand_key_path("~/k"), "~/k");
  ::unsetenv("HOME");
  // Unset differs from empty: getenv now returns null.
  EXPECT_EQ(expand_key_path("~/k"), "~/k");
  ::setenv("HOME", saved.c_str(), 1);
}
