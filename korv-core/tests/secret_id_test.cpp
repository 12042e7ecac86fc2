// The key rules of the secret store, the in-memory backend and the store's run-once cell.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "korv/secrets.hpp"

namespace {

TEST(SecretId, AcceptsTheThreePartForm) {
  // The third key has four slash-separated pieces and still passes, so a slash past the second one
  // is part of the key and not an error. A space inside the middle piece is accepted too.
  for (const char* key : {"modbus/c/ssh-password", "mqtt/a/b/password", "opcua/x/y", "mqtt/broker/client-key-passphrase",
                          "opcua/line 1/key-passphrase"}) {
    EXPECT_TRUE(korv::check_secret_id(key).has_value()) << key;
  }
}

// The refusals cover a missing piece ("modbus/c"), an empty one at each position ("/c/x",
// "modbus//x", "modbus/c/"), an unknown protocol, a capital letter and a leading blank. The last
// two show that the check neither folds case nor trims.
TEST(SecretId, RefusesEveryOtherFormWithTheKeyUnchanged) {
  for (const char* key : {"modbus/c", "modbus//x", "modbus/c/", "Modbus/c/x", "ftp/c/x", "", "modbus", "/c/x",
                          "mqtt/", "opcua//", " modbus/c/x"}) {
    auto checked = korv::check_secret_id(key);
    ASSERT_FALSE(checked.has_value()) << key;
    // The error is a fixed prefix followed by the key byte for byte, so for "" the message ends
    // right after the colon and space.
    EXPECT_EQ(checked.error(), std::string("not a secret key (<protocol>/<connection>/<what>): ") + key);
  }
}

TEST(MemorySecrets, KeepsReplacesAndDeletesWithoutCheckingKeys) {
  korv::MemorySecrets memory;
  EXPECT_EQ(memory.kind(), korv::SecretBackendKind::Memory);
  // An absent key is a successful read that holds nullopt. The outer result is left for backend
  // failures, which is why value() can be called here.
  EXPECT_EQ(memory.read("anything").value(), std::nullopt);
  ASSERT_TRUE(memory.write("not a key", "v1").has_value());
  ASSERT_TRUE(memory.write("not a key", "v2").has_value());
  ASSERT_TRUE(memory.write("modbus/c/ssh-password", "hunter2").has_value());
  EXPECT_EQ(memory.read("not a key").value(), "v2");
  // Keys are listed in sorted order, not in the order written: "modbus/c/ssh-password" was stored
  // last but comes first.
  EXPECT_EQ(memory.describe(), "MemorySecrets { keys: [\"modbus/c/ssh-password\", \"not a key\"] }");
  EXPECT_EQ(memory.describe().find("hunter2"), std::string::npos);
  ASSERT_TRUE(memory.delete_("not a key").has_value());
  // Deleting is idempotent: removing a key that was never stored counts as success.
  ASSERT_TRUE(memory.delete_("never written").has_value());
  EXPECT_EQ(memory.read("not a key").value(), std::nullopt);
  EXPECT_EQ(memory.describe(), "MemorySecrets { keys: [\"modbus/c/ssh-password\"] }");
}

TEST(MemorySecrets, ServesManyThreadsAtOnce) {
  korv::MemorySecrets memory;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&memory, t] {
      for (int i = 0; i < 200; ++i) {
        // The thread number is part of the key, so no two threads touch the same entry. What they
        // share, and what the backend must guard, is the container.
        const std::string key = "mqtt/c" + std::to_string(t) + "/k" + std::to_string(i);
        (void)memory.write(key, std::to_string(i));
        // This removes i = 0, 3, ... 198, which is 67 keys per thread, and leaves 133 to be
        // checked after the join.
        if (i % 3 == 0) (void)memory.delete_(key);
      }
    });
  }
  for (auto& t : threads) t.join();
  for (int t = 0; t < 8; ++t) {
    for (int i = 0; i < 200; ++i) {
      auto value = memory.read("mqtt/c" + std::to_string(t) + "/k" + std::to_string(i)).value();
      if (i % 3 == 0) {
        EXPECT_FALSE(value.has_value());
      } else {
        EXPECT_EQ(value, std::to_string(i));
      }
    }
  }
}

TEST(SecretStoreCell, CreatesTheStoreOnceWhoeverComesFirst) {
  std::atomic<int> made{0};
  // The factory counts its own calls, so a second creation shows in the counter even if the extra
  // store were thrown away.
  korv::SecretStoreCell cell([&made] {
    ++made;
    return std::make_shared<korv::MemorySecrets>();
  });
  std::vector<std::thread> threads;
  // Sized before the threads start: each one writes its own slot, so the vector never reallocates
  // and needs no lock.
  std::vector<korv::SecretBackend*> seen(8);
  for (int t = 0; t < 8; ++t) threads.emplace_back([&, t] { seen[t] = cell.get().get(); });
  for (auto& t : threads) t.join();
  EXPECT_EQ(made.load(), 1);
  for (auto* p : seen) EXPECT_EQ(p, seen[0]);
  EXPECT_EQ(cell->kind(), korv::SecretBackendKind::Memory);
}

TEST(WipeSecret, ClearsTheTextAndItsSpareCapacity) {
  std::string text(100, 'x');
  // Shrinking keeps the buffer. Byte 10 becomes the terminator, while bytes 11 to 99 still hold
  // 'x' beyond the visible text, and the wipe has to reach those as well.
  text.resize(10);
  const char* data = text.data();
  korv::wipe_secret(text);
  EXPECT_TRUE(text.empty());
  ASSERT_EQ(text.data(), data);  // no reallocation: the old buffer itself was cleared
  for (int i = 0; i < 100; ++i) EXPECT_EQ(data[i], '\0') << i;
}

TEST(SecretBackendKind, Names) {
  EXPECT_EQ(korv::secret_backend_kind_name(korv::SecretBackendKind::Keychain), "Keychain");
  EXPECT_EQ(korv::secret_backend_kind_name(korv::SecretBackendKind::EncryptedFile), "EncryptedFile");
  EXPECT_EQ(korv::secret_backend_kind_name(korv::SecretBackendKind::Memory), "Memory");
  // The numeric values are pinned along with the names, so reordering the enumerators fails here
  // even though the names still match.
  EXPECT_EQ(static_cast<int>(korv::SecretBackendKind::Keychain), 0);
  EXPECT_EQ(static_cast<int>(korv::SecretBackendKind::EncryptedFile), 1);
  EXPECT_EQ(static_cast<int>(korv::SecretBackendKind::Memory), 2);
}

}  // namespace
