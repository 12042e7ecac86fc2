// The recordings scan worker and the secret source's cell.
#include <gtest/gtest.h>

#include <future>
#include <map>
#include <mutex>
#include <thread>

#include "korv/thread.hpp"
#include "korv_test/process.hpp"
#include "korv_test/temp_dir.hpp"
#include "module/secret_source.hpp"
#include "module/workers.hpp"
#include "module_probe.hpp"

namespace fs = std::filesystem;
using mb_probe::ModuleProbe;

// The fake scan can run on another thread than the test, so it counts its calls and notes the
// thread's name, and the result is then read back from the module.
TEST(MbWorkers, TheRecordingsScanRunsOnceAtTheStartOnAWorker) {
  mb_probe::FakeEngine fake;
  std::atomic<int> scans{0};
  // Guards `scan_thread`, which the scan writes on its own thread and the test reads on this one;
  // `scans` is atomic for the same reason.
  std::mutex name_mutex;
  std::string scan_thread;
  ModuleProbe probe([&](mb::ui::ModuleEnv& env) {
    env.start_engine = fake.starter();
    env.scan_recordings = [&](const fs::path& folder, const std::vector<std::string>& ids) {
      ++scans;
      {
        std::lock_guard lock(name_mutex);
        scan_thread = std::string(korv::current_thread_name());
      }
      EXPECT_EQ(folder.filename(), "recordings");
      EXPECT_EQ(ids, (std::vector<std::string>{"mbsim", "linea"}));
      return std::vector<mb::ui::RecordingSummary>{{"session-1", "linea", std::nullopt, std::nullopt, 1700000000}};
    };
  });
  ASSERT_TRUE(probe.frames_until([&] { return !probe.module->recording_summaries().empty(); }));
  EXPECT_EQ(probe.module->recording_summaries()[0].name, "session-1");
  // Five more frames run after the result is in, so that a scan started again by a later frame
  // would show in the count.
  for (int i = 0; i < 5; ++i) probe.frame();
  EXPECT_EQ(scans.load(), 1);
  EXPECT_GE(probe.gui.repaints.load(), 1);
  std::lock_guard lock(name_mutex);
  EXPECT_EQ(scan_thread, "mb-recordings-scan");
}

TEST(MbWorkers, TheSecretSourceWaitsForTheStoreWithABound) {
  mb_probe::FakeEngine fake;
  ModuleProbe probe([&](mb::ui::ModuleEnv& env) { env.start_engine = fake.starter(); });
  ASSERT_TRUE(probe.secrets.write("modbus/plc/ssh-password", "hunter2"));
  ASSERT_TRUE(probe.secrets.write("modbus/plc/ssh-key-passphrase", "phrase"));
  auto source = probe.module->store().secrets;
  EXPECT_EQ(source->try_get(), nullptr);  // never waits
  // Asked on another thread because the wait ends with `probe.frame()`, which has to run here;
  // asking on this thread would just use up the bound.
  auto asked = std::async(std::launch::async, [&] { return source->ssh_secret("plc", mb::engine::SshSecretKind::Password); });
  EXPECT_EQ(asked.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
  probe.frame();
  ASSERT_EQ(asked.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  // Flattens the three outcomes into one text: the stored value, "(none)" for a missing secret,
  // which is not an error, and "error: " with the reason.
  const auto value = [](const std::expected<std::optional<std::string>, std::string>& got) {
    return got ? got->value_or("(none)") : "error: " + got.error();
  };
  EXPECT_EQ(value(asked.get()), "hunter2");
  EXPECT_EQ(value(source->ssh_secret("plc", mb::engine::SshSecretKind::KeyPassphrase)), "phrase");
  EXPECT_EQ(value(source->ssh_secret("other", mb::engine::SshSecretKind::Password)), "(none)");
  EXPECT_EQ(source->try_get(), &probe.secrets);

  // Nothing sets this cell, so the request gives up after its 50 ms; the 2 s limit leaves room for
  // a slow machine.
  mb::ui::SshSecretSource unset(std::chrono::milliseconds(50));
  const auto started = std::chrono::steady_clock::now();
  auto refused = unset.ssh_secret("plc", mb::engine::SshSecretKind::Password);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "the secret store did not open");
  // a set cell keeps its first store
  korv::MemorySecrets second;
  source->set(second);
  EXPECT_EQ(source->try_get(), &probe.secrets);
}
