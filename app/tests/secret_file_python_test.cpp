// An outside reader: Python's cryptography package decrypts every entry our code wrote,
// with nothing but the key file and the published layout (nonce, ciphertext, tag).
#include <gtest/gtest.h>

#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "app/secrets_file.hpp"
#include "korv_test/process.hpp"
#include "korv_test/temp_dir.hpp"

namespace {

// The test makes a key and a store in one temporary folder, writes three values through the store,
// and passes the folder to a Python script as its only argument. The script prints one JSON object
// of name to plaintext, which the test compares as a whole map, so a missing or extra entry fails
// as well as a wrong value.
constexpr const char* reader = R"(
import base64, json, sys
from cryptography.hazmat.primitives.ciphers.aead import AESGCM
folder = sys.argv[1]
key = open(folder + "/secret.key", "rb").read()
assert len(key) == 32, len(key)
entries = json.load(open(folder + "/secrets.enc.json", encoding="utf-8"))
out = {}
for name, entry in entries.items():
    raw = base64.b64decode(entry, validate=True)
    nonce, body = raw[:12], raw[12:]
    out[name] = AESGCM(key).decrypt(nonce, body, None).decode("utf-8")
print(json.dumps(out))
)";

TEST(SecretFilePython, DecryptsEveryEntryWeWrote) {
  korv_test::TempDir dir("korvel-secret-python");
  auto key = korvel::make_key_file(dir / "secret.key");
  ASSERT_TRUE(key.has_value()) << key.error();
  auto store = korvel::EncryptedFile::open(dir.path(), *key);
  const std::map<std::string, std::string> values{
      {"modbus/linea/ssh-password", "correct horse battery staple"},
      {"opcua/wtp/password", "ünïcödé \"quoted\" \\ back"},
      {"mqtt/broker/client-key-passphrase", ""},
  };
  for (const auto& [name, value] : values) ASSERT_TRUE(store->write(name, value).has_value()) << name;

  auto run = korv_test::run_capture({"/usr/bin/python3", "-c", reader, dir.path().string()});
  // A wrong key length, bad base64 or a tag that does not verify raises in the script, so the exit
  // code is checked before its output is parsed, and the traceback on stderr is shown.
  ASSERT_TRUE(run.status.exited && run.status.code == 0) << run.err;
  const auto decoded = nlohmann::json::parse(run.out).get<std::map<std::string, std::string>>();
  EXPECT_EQ(decoded, values);
}

}  // namespace
