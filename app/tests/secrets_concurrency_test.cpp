// Many writers on one secrets file, and callers that arrive while the store is still opening.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/secrets.hpp"
#include "app/secrets_file.hpp"
#include "korv_test/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Sets real threads against the secret store in two ways. The writer tests give each thread names
// of its own, so the number of entries in the file at the end tells whether a load, change and
// store of the whole file ever overwrote another thread's work. The opening tests pass in their
// own keychain setup, which one holds shut to watch which calls wait and the other expects never
// to be called.
std::string key_name(int thread, int i) { return "mqtt/c" + std::to_string(thread) + "/k" + std::to_string(i); }

TEST(SecretsConcurrency, EightWritersLoseNoUpdate) {
  korv_test::TempDir dir("korvel-secret-threads");
  auto key = korvel::make_key_file(dir / "secret.key").value();
  auto store = korvel::EncryptedFile::open(dir.path(), key);
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) {
        // Each value is unique, as i stays below 1000: thread 3 at step 7 writes "value 3007". A
        // value stored under the wrong name therefore shows up below.
        if (!store->write(key_name(t, i), "value " + std::to_string(t * 1000 + i))) ++failures;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
  // A new store has an empty cache, so its reads prove what is in the file and not what the
  // writers remember.
  auto fresh = korvel::EncryptedFile::open(dir.path(), key);
  EXPECT_EQ(korvel::load_secret_file(dir / "secrets.enc.json").value().size(), 400u);
  for (int t = 0; t < 8; ++t) {
    for (int i = 0; i < 50; ++i) EXPECT_EQ(fresh->read(key_name(t, i)).value(), "value " + std::to_string(t * 1000 + i));
  }
}

TEST(SecretsConcurrency, TwoObjectsOnOneFolderLoseNoUpdate) {
  // Two stores on one folder stand for two processes: only the file lock orders them.
  korv_test::TempDir dir("korvel-secret-threads");
  auto key = korvel::make_key_file(dir / "secret.key").value();
  auto a = korvel::EncryptedFile::open(dir.path(), key);
  auto b = korvel::EncryptedFile::open(dir.path(), key);
  std::thread ta([&] {
    for (int i = 0; i < 60; ++i) (void)a->write(key_name(1, i), "a");
  });
  std::thread tb([&] {
    for (int i = 0; i < 60; ++i) (void)b->write(key_name(2, i), "b");
  });
  ta.join();
  tb.join();
  // 2 * 60 distinct names. The write results are dropped in the threads, but a failed or lost
  // write would leave fewer than 120.
  EXPECT_EQ(korvel::load_secret_file(dir / "secrets.enc.json").value().size(), 120u);
}

TEST(SecretsConcurrency, KindNeverWaitsWhileReadsWaitForTheOpen) {
  korv_test::TempDir dir("korvel-secret-threads");
  std::mutex mutex;
  std::condition_variable changed;
  bool entered = false;
  bool released = false;
  // Runs while the store is opening and holds it there. The wait gives up the mutex, so the test
  // can take it to see entered and later to set released. The error it returns at the end makes
  // the store fall back to the encrypted file.
  auto blocking_setup = [&]() -> std::expected<std::unique_ptr<korv::SecretBackend>, std::string> {
    std::unique_lock lock(mutex);
    entered = true;
    changed.notify_all();
    changed.wait(lock, [&] { return released; });
    return std::unexpected(std::string("released"));
  };
  auto store = korvel::open_secret_store_early(korv::ConfigDir{dir / "config", dir / "data"}, blocking_setup);
  {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, 10s, [&] { return entered; })) << "korv-secrets never started the open";
  }
  auto reader = std::async(std::launch::async, [&] { return store->read("opcua/c1/password"); });
  // The timeout is the wanted result: the read must still be waiting for the open.
  EXPECT_EQ(reader.wait_for(200ms), std::future_status::timeout);
  const auto before = std::chrono::steady_clock::now();
  // The setup is still held here, so a kind() or describe() that waited for the open would never
  // return.
  EXPECT_EQ(store->kind(), std::nullopt);
  EXPECT_EQ(store->describe(), "Secrets { backend: none }");
  EXPECT_LT(std::chrono::steady_clock::now() - before, 50ms);
  {
    std::lock_guard lock(mutex);
    released = true;
  }
  changed.notify_all();
  ASSERT_EQ(reader.wait_for(10s), std::future_status::ready);
  auto value = reader.get();
  ASSERT_TRUE(value.has_value()) << value.error();
  EXPECT_EQ(*value, std::nullopt);
  EXPECT_EQ(store->kind(), korv::SecretBackendKind::EncryptedFile);
  EXPECT_EQ(store->describe(), "Secrets { backend: EncryptedFile }");
}

TEST(SecretsConcurrency, WithoutAConfigurationDirectoryTheStoreIsMemoryAtOnce) {
  std::atomic<bool> asked{false};
  auto store = korvel::open_secret_store_early(std::nullopt, [&]() -> std::expected<std::unique_ptr<korv::SecretBackend>, std::string> {
    asked = true;
    return std::unexpected(std::string("unused"));
  });
  EXPECT_EQ(store->kind(), korv::SecretBackendKind::Memory);
  // The name lacks the <protocol>/<connection>/<what> form, and the memory store takes it all the
  // same.
  ASSERT_TRUE(store->write("no check here", "v").has_value());
  EXPECT_EQ(store->read("no check here").value(), "v");
  // With no folder the keychain is not tried either: the setup was never called.
  EXPECT_FALSE(asked.load());
}

}  // namespace
