// The known-hosts file of SSH bastions: what reads as empty or invalid, the one written
// layout, pins from many threads, the host-key check and the decision after the handshake.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <libssh/libssh.h>

#include <thread>

#include "korv_test/process.hpp"
#include "korv_test/temp_dir.hpp"
#include "mb/engine/ssh.hpp"

using namespace mb::engine;
namespace fs = std::filesystem;

namespace {

// Shaped like real fingerprints: "SHA256:" is 7 characters and a 32-byte digest takes 43 in
// unpadded base64, 50 in all. The second is 42 letters plus a '+', which is also a base64
// character.
const std::string fp_a = "SHA256:" + std::string(43, 'A');
const std::string fp_b = "SHA256:" + std::string(42, 'b') + "+";

// Owns one libssh key until the end of the scope. Neither constructor looks at the return code, so
// a test asserts that `key` is not null before using it.
struct Key {
  ssh_key key = nullptr;
  // An Ed25519 key has one fixed size, so the bit-length argument is 0.
  Key() { ssh_pki_generate(SSH_KEYTYPE_ED25519, 0, &key); }
  explicit Key(const fs::path& cert) { ssh_pki_import_cert_file(cert.c_str(), &key); }
  ~Key() { ssh_key_free(key); }
};

// Each call makes a new slot. check_bastion_host_key leaves its verdict there, and the tests read
// it back through `slot`.
BastionHandler handler_for(const fs::path& path, const std::string& label) {
  return BastionHandler{path, label, std::make_shared<HostKeyVerdictSlot>()};
}

}  // namespace

TEST(KnownHosts, WhatReadsAsEmptyAndWhatIsNotValid) {
  korv_test::TempDir dir("mb-known-hosts");
  // A plain file that a row below uses as if it were a folder. A path beneath it cannot exist, and
  // that has to read as empty, just like an absent folder.
  korv_test::write_file(dir / "regular", "x");
  korv_test::write_file(dir / "braces.json", " {\n} ");
  korv_test::write_file(dir / "empty.json", "");
  korv_test::write_file(dir / "array.json", "[]");
  korv_test::write_file(dir / "number.json", "{\"h:22\": 5}");
  korv_test::write_file(dir / "trailing.json", "{} x");
  korv_test::write_file(dir / "twice.json", "{\"h:22\": \"one\", \"h:22\": \"two\"}");
  korv_test::write_file(dir / "object.json", "{\"h:22\": {}}");
  korv_test::write_file(dir / "null.json", "{\"h:22\": null}");
  korv_test::write_file(dir / "text.json", "\"h:22\"");
  struct Row {
    const char* file;
    bool valid;
    std::size_t entries;
    // Null where only the "<path> is not valid: " prefix is checked.
    const char* reason = nullptr;  // the end of the error, where it is ours and not the JSON reader's
  };
  const Row rows[] = {
      {"absent/folder/ssh_known_hosts.json", true, 0},
      {"braces.json", true, 0},
      {"regular/ssh_known_hosts.json", true, 0},
      {"twice.json", true, 1},
      {"empty.json", false, 0},
      {"array.json", false, 0, "the file holds an array, not an object"},
      {"text.json", false, 0, "the file holds a string, not an object"},
      {"number.json", false, 0, "the value of \"h:22\" is a number, not a string"},
      {"object.json", false, 0, "the value of \"h:22\" is an object, not a string"},
      {"null.json", false, 0, "the value of \"h:22\" is null, not a string"},
      {"trailing.json", false, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.file);
    const auto path = dir / row.file;
    auto hosts = load_known_hosts(path);
    // The two sides can differ either way, so error() is taken only when there is no value to
    // hold.
    ASSERT_EQ(hosts.has_value(), row.valid) << (hosts ? "" : hosts.error());
    if (row.valid) {
      EXPECT_EQ(hosts->size(), row.entries);
    } else {
      EXPECT_TRUE(hosts.error().starts_with(path.string() + " is not valid: ")) << hosts.error();
      if (row.reason) {
        EXPECT_EQ(hosts.error(), path.string() + " is not valid: " + row.reason);
      }
    }
  }
  EXPECT_EQ(load_known_hosts(dir / "twice.json")->at("h:22"), "two");  // the later member wins
}

// Pinning makes the missing parent folders, and success means that the label has an entry, not
// that the given fingerprint was stored.
TEST(KnownHosts, PinsAreWrittenInOneLayoutAndNeverReplaced) {
  korv_test::TempDir dir("mb-known-hosts");
  const auto path = dir / "modbus" / "deeper" / "ssh_known_hosts.json";
  ASSERT_TRUE(pin_host_key(path, "127.0.0.1:2222", fp_a).has_value());
  // The whole text is compared: two-space indent, one member a line, no newline at the end.
  EXPECT_EQ(korv_test::read_file(path), "{\n  \"127.0.0.1:2222\": \"" + fp_a + "\"\n}");
  // A second pin of the label changes nothing.
  ASSERT_TRUE(pin_host_key(path, "127.0.0.1:2222", fp_b).has_value());
  // The second pin reported success although its fingerprint differs. The first one has to
  // survive, or a changed host key could replace a known one silently.
  EXPECT_EQ(load_known_hosts(path)->at("127.0.0.1:2222"), fp_a);

  // A hand-edited file comes back sorted, with the new member in its place.
  korv_test::write_file(path, "{\"zeta:22\":\"" + fp_b + "\",   \"alpha:22\" : \"" + fp_a + "\"}\n");
  ASSERT_TRUE(pin_host_key(path, "m\u00fcller:22", fp_a).has_value());
  EXPECT_EQ(korv_test::read_file(path), "{\n  \"alpha:22\": \"" + fp_a + "\",\n  \"m\u00fcller:22\": \"" + fp_a +
                                            "\",\n  \"zeta:22\": \"" + fp_b + "\"\n}");
  EXPECT_EQ(known_hosts_text({}), "{}");

  // A file below a regular file cannot be pinned, and nothing is written anywhere.
  korv_test::write_file(dir / "plain", "x");
  // Loading such a path gives an empty set, as the first test shows, so the refusal comes from the
  // writing side. The error names the parent that is not a folder, not the known-hosts file.
  auto refused = pin_host_key(dir / "plain" / "ssh_known_hosts.json", "h:22", fp_a);
  ASSERT_FALSE(refused.has_value());
  EXPECT_TRUE(refused.error().starts_with((dir / "plain").string() + ": ")) << refused.error();
  EXPECT_EQ(korv_test::read_file(dir / "plain"), "x");
}

TEST(KnownHosts, EightThreadsPinningOneLabelLeaveOneEntry) {
  korv_test::TempDir dir("mb-known-hosts");
  const auto path = dir / "ssh_known_hosts.json";
  std::vector<std::thread> threads;
  // Odd threads offer fp_a and even ones fp_b, four each, so the threads compete with different
  // values for the same label.
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&, i] { (void)pin_host_key(path, "10.0.0.9:22", i % 2 ? fp_a : fp_b); });
  for (auto& t : threads) t.join();
  // Whichever thread came first may win, so only the count is checked. A half-written file would
  // fail to load here.
  auto hosts = load_known_hosts(path);
  ASSERT_TRUE(hosts.has_value()) << hosts.error();
  EXPECT_EQ(hosts->size(), 1u);
}

TEST(KnownHosts, TheCheckJudgesTheLabelExactlyAsTyped) {
  korv_test::TempDir dir("mb-known-hosts");
  const auto path = dir / "ssh_known_hosts.json";
  Key key;
  ASSERT_NE(key.key, nullptr);
  const std::string fp = bastion_fingerprint(key.key);
  // 7 characters of prefix and 43 of base64. The loop below relies on this layout when it starts
  // at index 7.
  ASSERT_EQ(fp.size(), 50u);
  EXPECT_TRUE(fp.starts_with("SHA256:"));
  std::string other_case = fp;
  // Flips the case of the first letter after the prefix and stops, giving a fingerprint that
  // differs from the real one in a single character. A comparison that ignored case would take the
  // two as equal.
  for (std::size_t i = 7; i < other_case.size(); ++i)
    if (std::isalpha(static_cast<unsigned char>(other_case[i]))) {
      other_case[i] = static_cast<char>(std::isupper(static_cast<unsigned char>(other_case[i])) ? std::tolower(other_case[i])
                                                                                               : std::toupper(other_case[i]));
      break;
    }
  ASSERT_TRUE(pin_host_key(path, "Bastion:22", fp).has_value());
  ASSERT_TRUE(pin_host_key(path, "case:22", other_case).has_value());
  struct Row {
    const char* label;
    HostKeyVerdict::Kind kind;
    bool is_new;
    bool accepts;
  };
  // Only "Bastion:22" and "case:22" are pinned. An unknown label is accepted with is_new set, and
  // a known label with another fingerprint is a mismatch.
  const Row rows[] = {
      {"Bastion:22", HostKeyVerdict::Kind::Accepted, false, true},
      {"bastion:22", HostKeyVerdict::Kind::Accepted, true, true},   // another letter case, another entry
      {"Bastion:2222", HostKeyVerdict::Kind::Accepted, true, true}, // another port, another entry
      {"case:22", HostKeyVerdict::Kind::Mismatch, false, false},    // fingerprints compare byte for byte
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    // A handler for each row, so that a verdict left by the row before cannot satisfy this one.
    auto h = handler_for(path, row.label);
    EXPECT_EQ(check_bastion_host_key(h, key.key), row.accepts);
    EXPECT_EQ(h.slot->verdict.kind, row.kind);
    if (row.kind == HostKeyVerdict::Kind::Accepted) {
      EXPECT_EQ(h.slot->verdict.is_new, row.is_new);
      EXPECT_EQ(h.slot->verdict.fingerprint, fp);
    } else {
      // `expected` is the pinned fingerprint and `got` the one computed from the key. Swapped,
      // they would mislead whoever reads the mismatch message.
      EXPECT_EQ(h.slot->verdict.expected, other_case);
      EXPECT_EQ(h.slot->verdict.got, fp);
    }
  }
  // A file that cannot be read refuses every key.
  korv_test::write_file(dir / "empty.json", "");
  auto h = handler_for(dir / "empty.json", "Bastion:22");
  EXPECT_FALSE(check_bastion_host_key(h, key.key));
  EXPECT_EQ(h.slot->verdict.kind, HostKeyVerdict::Kind::Refused);
  EXPECT_TRUE(h.slot->verdict.reason.starts_with((dir / "empty.json").string() + " is not valid: "));
}

TEST(KnownHosts, AHostCertificateIsRefusedWithoutReadingTheFile) {
  korv_test::TempDir dir("mb-known-hosts");
  for (const char* k : {"ca", "hk"}) {
    // The empty -N passphrase keeps ssh-keygen from prompting, which would stall the test.
    auto r = korv_test::run_capture({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", (dir / k).string()});
    ASSERT_EQ(r.status.code, 0) << r.err;
  }
  // -s signs hk.pub with the "ca" key, -h makes it a host certificate rather than a user one, and
  // -n names the host it is for. The result is written beside the public key as hk-cert.pub.
  auto signed_ = korv_test::run_capture({"ssh-keygen", "-q", "-s", (dir / "ca").string(), "-I", "bastion", "-h", "-n",
                                         "127.0.0.1", (dir / "hk.pub").string()});
  ASSERT_EQ(signed_.status.code, 0) << signed_.err;
  Key cert(dir / "hk-cert.pub");
  ASSERT_NE(cert.key, nullptr);
  // An entry for the label, in a file that would refuse for its own reason if it were read.
  korv_test::write_file(dir / "ssh_known_hosts.json", "not json");
  auto h = handler_for(dir / "ssh_known_hosts.json", "127.0.0.1:22");
  EXPECT_FALSE(check_bastion_host_key(h, cert.key));
  EXPECT_EQ(h.slot->verdict.kind, HostKeyVerdict::Kind::Refused);
  // Had the file been parsed first, the reason would start with its path and " is not valid: ".
  EXPECT_EQ(h.slot->verdict.reason, "the bastion sent a host certificate");
}

// The rows fix the precedence: a mismatch or refusal outranks a handshake error, which outranks a
// key that was accepted or never checked. With a mismatch and "kex failed" together, the user sees
// the mismatch and its hint.
TEST(KnownHosts, TheOutcomeTakesTheFirstRuleThatApplies) {
  korv_test::TempDir dir("mb-known-hosts");
  const auto path = (dir / "ssh_known_hosts.json").string();
  korv_test::write_file(dir / "plain", "x");
  const auto unwritable = (dir / "plain" / "ssh_known_hosts.json").string();
  const std::string label = "10.1.1.1:22";
  const std::string mismatch = fmt::format("SSH host key mismatch for {}: expected {}, got {}", label, fp_a, fp_b);
  const std::string mismatch_hint = fmt::format(
      "The bastion was reconfigured, or someone is intercepting the connection. Remove its entry from {} only if "
      "you're sure the change is legitimate.",
      path);
  struct Row {
    const char* name;
    HostKeyVerdict verdict;
    std::optional<std::string> handshake_error;
    std::string file;
    std::optional<std::string> message;  // nullopt: go on
    std::optional<std::string> hint;
    // Whether `path` holds the label once the row has run, whatever file the row itself names.
    bool pinned;
  };
  // The rows share one known-hosts file, and the row that pins must stay last: the entry it leaves
  // would make every `pinned == false` check after it fail.
  const Row rows[] = {
      {"mismatch", HostKeyVerdict::mismatch(fp_a, fp_b), std::nullopt, path, mismatch, mismatch_hint, false},
      {"mismatch, handshake failed", HostKeyVerdict::mismatch(fp_a, fp_b), "kex failed", path, mismatch, mismatch_hint,
       false},
      {"refused", HostKeyVerdict::refused("why"), std::nullopt, path, "SSH 10.1.1.1:22: host key refused: why",
       std::nullopt, false},
      {"refused, handshake failed", HostKeyVerdict::refused("why"), "kex failed", path,
       "SSH 10.1.1.1:22: host key refused: why", std::nullopt, false},
      {"not checked, handshake failed", HostKeyVerdict{}, "Connection refused", path,
       "SSH 10.1.1.1:22: Connection refused", std::nullopt, false},
      {"accepted, handshake failed", HostKeyVerdict::accepted(fp_a, true), "kex failed", path,
       "SSH 10.1.1.1:22: kex failed", std::nullopt, false},
      {"not checked", HostKeyVerdict{}, std::nullopt, path, "SSH 10.1.1.1:22: the bastion's host key was never checked",
       std::nullopt, false},
      {"accepted, known", HostKeyVerdict::accepted(fp_a, false), std::nullopt, path, std::nullopt, std::nullopt, false},
      {"accepted, new, unwritable", HostKeyVerdict::accepted(fp_a, true), std::nullopt, unwritable,
       fmt::format("SSH 10.1.1.1:22: could not pin the host key: {}: ", (dir / "plain").string()), std::nullopt,
       false},
      {"accepted, new", HostKeyVerdict::accepted(fp_a, true), std::nullopt, path, std::nullopt, std::nullopt, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // An accepted key that is new is pinned here, after the handshake, and not by
    // check_bastion_host_key. A failed handshake therefore leaves no entry, as the "accepted,
    // handshake failed" row shows.
    auto out = host_key_outcome(row.verdict, row.handshake_error, label, row.file);
    if (!row.message) {
      EXPECT_TRUE(out.has_value()) << out.error().message;
    } else {
      ASSERT_FALSE(out.has_value());
      // This row's message ends in a reason that the table leaves out, so only its beginning is
      // compared.
      if (std::string(row.name).ends_with("unwritable"))
        EXPECT_TRUE(out.error().message.starts_with(*row.message)) << out.error().message;
      else
        EXPECT_EQ(out.error().message, *row.message);
      EXPECT_EQ(out.error().hint, row.hint);
    }
    // Loaded again after each row, so a pin made too early shows up under the name of the row that
    // made it.
    auto hosts = load_known_hosts(path);
    ASSERT_TRUE(hosts.has_value());
    EXPECT_EQ(hosts->contains(label), row.pinned);
  }
}
