/*
 * Runs the writer that saves settings on a thread of its own, with either a save function given by
 * the test or the real one. start copies the record and answers false while an earlier save still
 * runs; join waits for the save and lets the writer go; collect leaves a running one in place.
 */
#include "app/settings_writer.hpp"

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <string>

#include "korv/thread.hpp"
#include "korv_test/temp_dir.hpp"

namespace korvel {
namespace {

using korv_test::read_file;
using korv_test::TempDir;

TEST(SettingsWriter, SavesItsCopyOnThreadKorvSettings) {
  TempDir dir;
  std::string thread_name;
  SettingsWriter writer([&](const Settings& s, const std::filesystem::path& path) {
    // Written on the writer's thread without a lock; the test reads it only after join, which
    // orders the two.
    thread_name = std::string(korv::current_thread_name());
    return s.save(path);
  });
  Settings settings;
  settings.dark = false;
  settings.recent_projects = {"/p/a.korvel"};
  Settings expected = settings;
  ASSERT_TRUE(writer.start(settings, dir / "settings.json"));
  settings.dark = true;  // the writer works on its own copy
  writer.join();
  EXPECT_FALSE(writer.present());
  EXPECT_EQ(thread_name, "korv-settings");
  EXPECT_EQ(read_file(dir / "settings.json"), expected.to_json());
}

TEST(SettingsWriter, TheRealWriterSavesTheFile) {
  TempDir dir;
  SettingsWriter writer;
  Settings settings;
  settings.side = "problems";
  ASSERT_TRUE(writer.start(settings, dir / "settings.json"));
  writer.join();
  EXPECT_EQ(Settings::load(dir / "settings.json"), settings);
}

TEST(SettingsWriter, OneWriterAtATime) {
  TempDir dir;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::mutex mutex;
  int saves = 0;
  SettingsWriter writer([&](const Settings& s, const std::filesystem::path& path) {
    // Holds the first save until the test sets the promise, so running is certain to be true in
    // between. The second save passes at once, as the shared future stays ready.
    released.wait();
    auto saved = s.save(path);
    std::lock_guard lock(mutex);
    ++saves;
    return saved;
  });
  ASSERT_TRUE(writer.start(Settings{}, dir / "settings.json"));
  EXPECT_TRUE(writer.running());
  EXPECT_FALSE(writer.start(Settings{}, dir / "other.json"));  // the first still runs
  writer.collect();
  EXPECT_TRUE(writer.present());  // a running writer is not released
  release.set_value();
  writer.join();
  EXPECT_FALSE(writer.running());
  EXPECT_FALSE(std::filesystem::exists(dir / "other.json"));
  EXPECT_TRUE(std::filesystem::exists(dir / "settings.json"));

  // A finished writer is released by the next start.
  ASSERT_TRUE(writer.start(Settings{}, dir / "third.json"));
  writer.join();
  std::lock_guard lock(mutex);
  // The refused start never reached the save function, so it is not counted.
  EXPECT_EQ(saves, 2);
}

}  // namespace
}  // namespace korvel
