// The encrypted secret file: its format byte for byte, every kind of damage and the message
// it gives, the cache, and the modes of the files and folders it makes.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "app/secrets_file.hpp"
#include "korv/base64.hpp"
#include "korv_test/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using korv_test::read_file;
using korv_test::TempDir;
using korv_test::write_file;
using korvel::EncryptedFile;
using korvel::SecretKey;

// Drives the encrypted file store in temporary folders. A test usually writes through one store,
// then looks at the file on disk or opens a second store on the same folder, whose cache is empty,
// to learn what the file alone gives. Tests of damage rewrite the file's text between those two
// steps. Equal fill bytes give equal keys, so a reopened store must be given the same fill as the
// one that wrote; a different fill stands for a foreign key.
SecretKey key_of(std::uint8_t fill) {
  SecretKey key;
  key.bytes.fill(fill);
  return key;
}

// The mask keeps the permission, setuid, setgid and sticky bits and drops the file type, so a
// result can be compared with 0600 or 0700 exactly. stat follows links, so a link itself needs a
// separate check.
unsigned mode_of(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// The single member's entry text of a file written by one write.
std::string only_entry(const fs::path& file) {
  auto parsed = nlohmann::json::parse(read_file(file));
  EXPECT_EQ(parsed.size(), 1u);
  return parsed.begin().value().get<std::string>();
}

TEST(SecretFile, MissingAndEmptyFilesReadAsNoEntries) {
  for (bool with_file : {false, true}) {
    TempDir dir("korvel-secret-file");
    const fs::path file = dir / "secrets.enc.json";
    if (with_file) write_file(file, "{}");
    auto store = EncryptedFile::open(dir.path(), key_of(1));
    EXPECT_EQ(store->kind(), korv::SecretBackendKind::EncryptedFile);
    // A key that is absent is a successful read holding nullopt, not an error.
    EXPECT_EQ(store->read("opcua/c1/password").value(), std::nullopt);
    // Deleting an absent key succeeds and touches nothing: a missing file stays missing, and "{}"
    // is not rewritten.
    ASSERT_TRUE(store->delete_("opcua/c1/password").has_value());
    EXPECT_EQ(fs::exists(file), with_file);
    if (with_file) {
      EXPECT_EQ(read_file(file), "{}");
    }
  }
  // A folder that does not exist is not made by a delete either.
  TempDir dir("korvel-secret-file");
  auto store = EncryptedFile::open(dir / "not-there", key_of(1));
  ASSERT_TRUE(store->delete_("opcua/c1/password").has_value());
  EXPECT_FALSE(fs::exists(dir / "not-there"));
}

TEST(SecretFile, OneWriteGivesTheExactLayoutAndEntryLength) {
  for (std::string value : {std::string(""), std::string("p"), std::string("hunter2"), std::string("päss wörd \"q\""),
                            std::string(100, 'z')}) {
    TempDir dir("korvel-secret-file");
    auto store = EncryptedFile::open(dir.path(), key_of(2));
    ASSERT_TRUE(store->write("modbus/line a/ssh-password", value).has_value());
    const std::string text = read_file(dir / "secrets.enc.json");
    const std::string entry = only_entry(dir / "secrets.enc.json");
    EXPECT_EQ(text, "{\n  \"modbus/line a/ssh-password\": \"" + entry + "\"\n}");
    // The 28 bytes of overhead are the 12-byte nonce and the 16-byte tag. "hunter2" gives 28 + 7 =
    // 35 bytes, which base64 with padding turns into 4 * ((35 + 2) / 3) = 48 characters; the empty
    // value still gives 28 bytes and 40 characters.
    EXPECT_EQ(korv::base64_decode(entry).value().size(), 28 + value.size());
    EXPECT_EQ(entry.size(), 4 * ((28 + value.size() + 2) / 3));
    // Short values are left out because they can turn up without any leak: "p" is already in the
    // member name.
    if (value.size() >= 7) {
      EXPECT_EQ(text.find(value), std::string::npos) << "value in the clear";
    }
    // A fresh object (no cache) reads it back from the file.
    EXPECT_EQ(EncryptedFile::open(dir.path(), key_of(2))->read("modbus/line a/ssh-password").value(), value);
  }
}

TEST(SecretFile, SerialisesSeveralMembersAndEscapes) {
  korvel::SecretEntries entries{{"a", "x"}, {"b\"\\\n\x01", "y"}, {"é", "z"}};
  EXPECT_EQ(korvel::serialize_secret_file(entries),
            "{\n  \"a\": \"x\",\n  \"b\\\"\\\\\\n\\u0001\": \"y\",\n  \"é\": \"z\"\n}");
  EXPECT_EQ(korvel::serialize_secret_file({}), "{}");
  TempDir dir("korvel-secret-file");
  ASSERT_TRUE(korvel::store_secret_file(dir / "s.json", entries).has_value());
  EXPECT_EQ(korvel::load_secret_file(dir / "s.json").value(), entries);
}

TEST(SecretFile, TheSameValueTwiceGivesTwoEntriesThatBothDecrypt) {
  TempDir dir("korvel-secret-file");
  auto store = EncryptedFile::open(dir.path(), key_of(3));
  ASSERT_TRUE(store->write("mqtt/b/password", "same").has_value());
  const std::string first = only_entry(dir / "secrets.enc.json");
  ASSERT_TRUE(store->write("mqtt/b/password", "same").has_value());
  const std::string second = only_entry(dir / "secrets.enc.json");
  // AES-GCM gives the same bytes for the same key, nonce and text, so different entries show that
  // each of the two writes took its own nonce. The first entry still decrypts after it was
  // replaced, since decrypt() works on the text it is given and not on the file.
  EXPECT_NE(first, second);
  EXPECT_EQ(store->decrypt(first).value(), "same");
  EXPECT_EQ(store->decrypt(second).value(), "same");
}

TEST(SecretFile, DamagedEntriesGiveTheirMessages) {
  TempDir dir("korvel-secret-file");
  auto store = EncryptedFile::open(dir.path(), key_of(4));
  ASSERT_TRUE(store->write("opcua/c/password", "secret value").has_value());
  const std::string good = only_entry(dir / "secrets.enc.json");
  const std::string bytes = korv::base64_decode(good).value();
  // Changes the lowest bit of one decoded byte and encodes again, so length and base64 stay valid
  // and only the authentication can fail. "secret value" is 12 bytes, so the entry has 40: nonce
  // at 0 to 11, ciphertext at 12 to 23, tag at 24 to 39.
  auto flip = [&](std::size_t at) {
    std::string changed = bytes;
    changed[at] = static_cast<char>(changed[at] ^ 0x01);
    return korv::base64_encode(changed);
  };
  std::string under_other_key;
  {
    TempDir other("korvel-secret-file");
    auto o = EncryptedFile::open(other.path(), key_of(5));
    // Name and value are the same as above, so the refusal has to come from the key.
    ASSERT_TRUE(o->write("opcua/c/password", "secret value").has_value());
    under_other_key = only_entry(other / "secrets.enc.json");
  }
  const std::string not_decrypt = "a secret entry does not decrypt with this key";
  // The border is the nonce size: 3 or 11 bytes cannot hold a nonce and are corrupt, while 12 to
  // 27 bytes hold one but no full tag and get the same message as a failed authentication. The
  // last two rows fail earlier, in base64: the good entry has 56 characters, so cutting one gives
  // length 55.
  const std::pair<std::string, std::string> table[] = {
      {korv::base64_encode(std::string(3, '\0')), "corrupt secret entry"},
      {korv::base64_encode(std::string(11, 'n')), "corrupt secret entry"},
      {korv::base64_encode(std::string(12, 'n')), not_decrypt},
      {korv::base64_encode(std::string(20, 'n')), not_decrypt},
      {korv::base64_encode(std::string(27, 'n')), not_decrypt},
      {under_other_key, not_decrypt},
      {flip(0), not_decrypt},                 // nonce
      {flip(12), not_decrypt},                // first ciphertext byte
      {flip(12 + 11), not_decrypt},           // last ciphertext byte
      {flip(bytes.size() - 1), not_decrypt},  // tag
      {good.substr(0, good.size() - 1), "invalid base64 length " + std::to_string(good.size() - 1) + ": not a multiple of 4"},
      {"!" + good.substr(1), "invalid base64 symbol '!' (0x21) at offset 0"},
  };
  for (const auto& [entry, message] : table) {
    EXPECT_EQ(store->decrypt(entry).error(), message) << entry;
    // The same through the file, read by a store without a cache.
    write_file(dir / "secrets.enc.json", "{\"opcua/c/password\": \"" + entry + "\"}");
    EXPECT_EQ(EncryptedFile::open(dir.path(), key_of(4))->read("opcua/c/password").error(), message);
  }
}

TEST(SecretFile, PlaintextThatIsNotUtf8IsRefused) {
  const std::array<std::uint8_t, 32> raw{};
  platform::AesGcmKey cipher(raw);
  const std::string nonce(12, '\x07');
  // Sealed with the cipher directly, because the store's own write refuses such text. The tag
  // therefore verifies, and the error comes from the UTF-8 check after decryption, at offset 2
  // behind "ok".
  const std::string sealed = cipher.seal(nonce, std::string("ok\xff", 3)).value();
  EXPECT_EQ(korvel::decrypt_entry(cipher, korv::base64_encode(nonce + sealed)).error(), "invalid UTF-8 at byte offset 2");
  // And a write of such a value is refused before it reaches the file.
  TempDir dir("korvel-secret-file");
  auto store = EncryptedFile::open(dir.path(), key_of(0));
  // 0xC3 opens a two-byte sequence that is cut off here; the reported offset is that of the
  // opening byte, 1, not the end of the text.
  EXPECT_EQ(store->write("opcua/c/password", std::string("a\xc3", 2)).error(),
            "the secret is not UTF-8 text: invalid UTF-8 at byte offset 1");
  EXPECT_FALSE(fs::exists(dir / "secrets.enc.json"));
}

TEST(SecretFile, BadFilesFailReadsAndWritesAndStayUntouched) {
  struct Case {
    std::string text;
    std::string starts;    // the message begins with this
    std::string contains;  // and holds this after it
  };
  // Columns count from 1 and point at the value, not at its name. In the second case two spaces,
  // 18 characters of quoted name, a colon and a space put the 5 at column 23; in the third the tab
  // counts as one column, so the bracket is at 6. UTF-8 offsets count from 0 over the whole file.
  // An empty file is an error, unlike a missing one or "{}".
  const Case cases[] = {
      {"{\"opcua/c/password\": \"AAAA\"} x", "parse error at line 1, column 30: ", "; expected end of input"},
      {"{\n  \"opcua/c/password\": 5\n}", "member \"opcua/c/password\" is not a string at line 2, column 23", ""},
      {"{\"a\": \"AAAA\",\n\"b\":\t[1]}", "member \"b\" is not a string at line 2, column 6", ""},
      {"{\"a\": {\"x\": \"y\"}}", "member \"a\" is not a string at line 1, column 7", ""},
      {"{\"a\" :  null}", "member \"a\" is not a string at line 1, column 9", ""},
      {"  [\"x\"]", "the secrets file is not a JSON object at line 1, column 3", ""},
      {"", "parse error at line 1, column 1: ", "unexpected end of input"},
      {"{\"a\": \"b\"", "parse error at line 1, column 10: ", "unexpected end of input; expected '}'"},
      {std::string("{\"a\": \"\xff\"}"), "the file is not UTF-8 text: invalid UTF-8 at byte offset 7", ""},
  };
  for (const auto& c : cases) {
    TempDir dir("korvel-secret-file");
    const fs::path file = dir / "secrets.enc.json";
    write_file(file, c.text);
    auto store = EncryptedFile::open(dir.path(), key_of(6));
    auto read = store->read("opcua/c/password");
    ASSERT_FALSE(read.has_value()) << c.text;
    EXPECT_EQ(read.error().substr(0, c.starts.size()), c.starts) << read.error();
    // With no second part the message must match in full; otherwise the parser's wording between
    // the two parts is left open.
    if (c.contains.empty()) {
      EXPECT_EQ(read.error(), c.starts);
    } else {
      EXPECT_NE(read.error().find(c.contains, c.starts.size()), std::string::npos) << read.error();
    }
    // A write has to load the other entries first. If it took an unreadable file for an empty one,
    // it would replace every secret in it, so write and delete must fail and leave the text as it
    // was.
    auto written = store->write("opcua/c/password", "v");
    ASSERT_FALSE(written.has_value()) << c.text;
    EXPECT_EQ(written.error(), read.error());
    auto deleted = store->delete_("opcua/c/password");
    ASSERT_FALSE(deleted.has_value());
    EXPECT_EQ(read_file(file), c.text);
  }
}

TEST(SecretFile, ARepeatedMemberKeepsTheLaterValue) {
  TempDir dir("korvel-secret-file");
  auto store = EncryptedFile::open(dir.path(), key_of(7));
  ASSERT_TRUE(store->write("opcua/c/password", "later").has_value());
  const std::string later = only_entry(dir / "secrets.enc.json");
  // "AAAA" decodes to 3 bytes and would be a corrupt entry, so the read can succeed only if the
  // second member is the one used.
  write_file(dir / "secrets.enc.json", "{\"opcua/c/password\": \"AAAA\", \"opcua/c/password\": \"" + later + "\"}");
  EXPECT_EQ(EncryptedFile::open(dir.path(), key_of(7))->read("opcua/c/password").value(), "later");
}

TEST(SecretFile, CachedValuesOutliveTheFile) {
  TempDir dir("korvel-secret-file");
  auto store = EncryptedFile::open(dir.path(), key_of(8));
  ASSERT_TRUE(store->write("mqtt/b/password", "one").has_value());
  ASSERT_TRUE(store->write("mqtt/b/client-key-passphrase", "two").has_value());
  EXPECT_EQ(store->read("mqtt/b/password").value(), "one");
  auto fresh = EncryptedFile::open(dir.path(), key_of(8));
  // This read puts only this one key into the new store's cache, which is what the reads after the
  // file's removal tell apart.
  EXPECT_EQ(fresh->read("mqtt/b/password").value(), "one");
  fs::remove(dir / "secrets.enc.json");
  EXPECT_EQ(fresh->read("mqtt/b/password").value(), "one");
  EXPECT_EQ(fresh->read("mqtt/b/client-key-passphrase").value(), std::nullopt);  // never read before
  // A delete removes the cached value too.
  ASSERT_TRUE(fresh->delete_("mqtt/b/password").has_value());
  EXPECT_EQ(fresh->read("mqtt/b/password").value(), std::nullopt);
}

TEST(SecretFile, FailedStoreLeavesFileAndCacheAlone) {
  TempDir dir("korvel-secret-file");
  auto store = EncryptedFile::open(dir.path(), key_of(9));
  ASSERT_TRUE(store->write("opcua/c/password", "old").has_value());
  const std::string before = read_file(dir / "secrets.enc.json");
  // A folder at the temporary file's name makes the store fail.
  fs::create_directory(dir / "secrets.enc.json.tmp");
  // The file inside keeps the folder from being cleared away by a plain unlink or rmdir.
  write_file(dir / "secrets.enc.json.tmp" / "x", "");
  auto written = store->write("opcua/c/password", "new");
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error(), "Is a directory");
  EXPECT_EQ(read_file(dir / "secrets.enc.json"), before);
  // The cache may change only after the file was stored. Otherwise this read would give "new", a
  // value that would be lost with the process; the failed delete below must keep "old" for the
  // same reason.
  EXPECT_EQ(store->read("opcua/c/password").value(), "old");
  ASSERT_FALSE(store->delete_("opcua/c/password").has_value());
  EXPECT_EQ(store->read("opcua/c/password").value(), "old");
}

TEST(SecretFile, StaleTemporaryLinkIsReplacedNotFollowed) {
  TempDir dir("korvel-secret-file");
  const fs::path victim = dir / "victim";
  write_file(victim, "keep me");
  fs::create_symlink(victim, dir / "secrets.enc.json.tmp");
  auto store = EncryptedFile::open(dir.path(), key_of(10));
  // Opening the temporary name through the link would overwrite the victim, and renaming the link
  // into place would leave the secrets file as a link. The two checks below cover one case each.
  ASSERT_TRUE(store->write("opcua/c/password", "v").has_value());
  EXPECT_EQ(read_file(victim), "keep me");
  EXPECT_FALSE(fs::is_symlink(dir / "secrets.enc.json"));
  EXPECT_EQ(mode_of(dir / "secrets.enc.json"), 0600u);
}

TEST(SecretFile, KeyFiles) {
  TempDir dir("korvel-secret-file");
  // One byte on either side of the right length, 32, plus empty and far too long: a longer file is
  // refused, not cut to its first 32 bytes.
  for (std::size_t size : {0u, 31u, 33u, 1000u}) {
    write_file(dir / "k", std::string(size, 'k'));
    EXPECT_EQ(korvel::read_key_file(dir / "k").error(), "secret.key is corrupt (wrong length)") << size;
  }
  EXPECT_EQ(korvel::read_key_file(dir / "missing").error(), "No such file or directory");
  write_file(dir / "k", std::string(32, 'k'));
  EXPECT_EQ(korvel::read_key_file(dir / "k").value().bytes[31], 'k');

  // The folder "new" does not exist yet, so making a key also makes its folder.
  auto made = korvel::make_key_file(dir / "new" / "secret.key");
  ASSERT_TRUE(made.has_value());
  const std::string raw = read_file(dir / "new" / "secret.key");
  ASSERT_EQ(raw.size(), 32u);
  // The returned key must be the one on disk, since entries sealed with any other could not be
  // read after the next start.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(made->bytes.data()), 32), raw);
  EXPECT_EQ(korvel::read_key_file(dir / "new" / "secret.key").value().bytes, made->bytes);
  EXPECT_NE(korvel::make_key_file(dir / "other.key").value().bytes, made->bytes);
}

TEST(SecretFile, ModesArePrivateWhateverTheUmask) {
  // With no umask, the modes on disk are just what the code asks for. Under a mask such as 077, a
  // file made with 0666 would end up as 0600 and hide the mistake.
  const mode_t old_mask = ::umask(0);
  TempDir dir("korvel-secret-file");
  const fs::path folder = dir / "made" / "by" / "store";
  auto key = korvel::make_key_file(folder / "secret.key");
  ASSERT_TRUE(key.has_value());
  auto store = EncryptedFile::open(folder, *key);
  ASSERT_TRUE(store->write("opcua/c/password", "v").has_value());
  ::umask(old_mask);
  EXPECT_EQ(mode_of(folder / "secret.key"), 0600u);
  EXPECT_EQ(mode_of(folder / "secrets.enc.json"), 0600u);
  EXPECT_EQ(mode_of(folder / "secrets.enc.json.lock"), 0600u);
  // Each missing parent is checked, not only the last folder, as all three are made on the way to
  // the key file.
  for (const fs::path& made : {dir / "made", dir / "made" / "by", folder}) EXPECT_EQ(mode_of(made), 0700u) << made;
}

TEST(SecretFile, AStaleTemporaryFileDoesNotLendItsMode) {
  const mode_t old_mask = ::umask(0);
  TempDir dir("korvel-secret-file");
  write_file(dir / "secrets.enc.json.tmp", "stale");
  // Opening an existing file for writing keeps its mode, whatever mode the open asks for. A reused
  // temporary file would carry 0777 over to the secrets file by the rename.
  fs::permissions(dir / "secrets.enc.json.tmp", fs::perms::all);
  auto store = EncryptedFile::open(dir.path(), key_of(11));
  ASSERT_TRUE(store->write("opcua/c/password", "v").has_value());
  ::umask(old_mask);
  EXPECT_EQ(mode_of(dir / "secrets.enc.json"), 0600u);
}

TEST(SecretFile, DescribesItselfWithoutValues) {
  TempDir dir("korvel-secret-file");
  auto store = EncryptedFile::open(dir.path(), key_of(12));
  ASSERT_TRUE(store->write("opcua/c/password", "topsecret").has_value());
  (void)store->read("opcua/c/password");
  // Comparing the whole text rules out the value and the entry's name alike, even after a write
  // and a read have passed them through the store.
  EXPECT_EQ(store->describe(), "EncryptedFile { path: \"" + (dir / "secrets.enc.json").string() + "\" }");
}

}  // namespace
