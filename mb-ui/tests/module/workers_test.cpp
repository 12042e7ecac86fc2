// The file-dialog workers with injected answers, the remembered folder, documents_folder, the
// recordings scan worker and the secret source's cell.
#include <gtest/gtest.h>

#include <future>
#include <map>
#include <mutex>
#include <thread>

#include "korv/thread.hpp"
#include "korv_test/process.hpp"
#include "korv_test/temp_dir.hpp"
#include "dialogs/file_dialogs.hpp"
#include "module/secret_source.hpp"
#include "module/workers.hpp"
#include "module_probe.hpp"

namespace fs = std::filesystem;
using mb::ui::DialogAnswer;
using mb_probe::env_of;
using mb_probe::ModuleProbe;

namespace {

// Answers every dialog with the next of its answers and notes the dialogs it was shown.
struct ScriptedRunner final : korv::FileDialogRunner {
  std::mutex mutex;
  std::vector<korv::FileDialogResult> answers;
  std::vector<korv::FileDialog> shown;
  korv::FileDialogResult run(const korv::FileDialog& dialog) override {
    std::lock_guard lock(mutex);
    shown.push_back(dialog);
    auto a = answers.front();
    answers.erase(answers.begin());
    return a;
  }
};

DialogAnswer wait_answer(mb::ui::AnswerReceiver& receiver) {
  for (int i = 0; i < 500; ++i) {
    if (auto a = mb::ui::poll_worker_result(receiver)) return *a;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return DialogAnswer{DialogAnswer::Kind::Failed, "no answer in time"};
}


}  // namespace

// First in this program: nothing has been chosen yet, so no folder is remembered.
TEST(MbWorkers, DocumentsFolderFollowsItsFourRules) {
  ASSERT_FALSE(mb::ui::last_dialog_folder());
  korv_test::TempDir t("mb-ui-home");
  const auto env = env_of({{"HOME", t.path().string()}});
  EXPECT_EQ(mb::ui::documents_folder(env), t.path());  // no Documents: the home folder
  fs::create_directories(t / "Documents");
  EXPECT_EQ(mb::ui::documents_folder(env), t / "Documents");
  korv_test::write_file(t / ".config" / "user-dirs.dirs", "# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n");
  EXPECT_EQ(mb::ui::documents_folder(env), t / "Documents");  // Papers does not exist
  fs::create_directories(t / "Papers");
  EXPECT_EQ(mb::ui::documents_folder(env), t / "Papers");
  korv_test::write_file(t / "xdg" / "user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"" + (t / "Elsewhere").string() + "\"\n");
  fs::create_directories(t / "Elsewhere");
  EXPECT_EQ(mb::ui::documents_folder(env_of({{"HOME", t.path().string()}, {"XDG_CONFIG_HOME", (t / "xdg").string()}})),
            t / "Elsewhere");
  EXPECT_EQ(mb::ui::documents_folder(env_of({})), fs::path());
}

TEST(MbWorkers, AChosenFileSetsWhereTheNextDialogOpens) {
  korv_test::TempDir t("mb-ui-dialogs");
  fs::create_directories(t / "Data");
  auto runner = std::make_shared<ScriptedRunner>();
  runner->answers = {std::optional<std::string>((t / "Data" / "plant.csv").string()), std::optional<std::string>(),
                     std::unexpected(std::string("zenity said no")), std::optional<std::string>("plain.csv")};
  std::atomic<int> repaints{0};
  const auto repaint = [&] { ++repaints; };
  auto first = mb::ui::spawn_file_dialog(repaint, "Export", "plant.csv", {"CSV", {"csv"}}, runner);
  EXPECT_EQ(wait_answer(first), (DialogAnswer{DialogAnswer::Kind::Chosen, (t / "Data" / "plant.csv").string()}));
  EXPECT_EQ(mb::ui::last_dialog_folder(), t / "Data");
  // a second poll after the answer: the worker is gone
  EXPECT_EQ(mb::ui::poll_worker_result(first), (DialogAnswer{DialogAnswer::Kind::Failed, "The file dialog failed"}));
  auto cancelled = mb::ui::spawn_open_file_dialog(repaint, "Import", {"JSON", {"json"}}, runner);
  EXPECT_EQ(wait_answer(cancelled).kind, DialogAnswer::Kind::Cancelled);
  EXPECT_EQ(mb::ui::last_dialog_folder(), t / "Data");
  auto refused = mb::ui::spawn_open_file_dialog(repaint, "Import", {"All", {}}, runner);
  EXPECT_EQ(wait_answer(refused), (DialogAnswer{DialogAnswer::Kind::Failed, "zenity said no"}));
  auto bare = mb::ui::spawn_open_file_dialog(repaint, "Import", {"JSON", {"json"}}, runner);
  EXPECT_EQ(wait_answer(bare).kind, DialogAnswer::Kind::Chosen);
  EXPECT_EQ(mb::ui::last_dialog_folder(), t / "Data");  // a name without a folder changes nothing
  ASSERT_EQ(runner->shown.size(), 4u);
  EXPECT_TRUE(runner->shown[0].save);
  EXPECT_EQ(runner->shown[0].default_name, "plant.csv");
  EXPECT_EQ(runner->shown[0].extensions, (std::vector<std::string>{"csv"}));
  EXPECT_FALSE(runner->shown[1].save);
  EXPECT_EQ(runner->shown[1].start_folder, t / "Data");
  EXPECT_EQ(runner->shown[1].title, "Import");
  EXPECT_TRUE(runner->shown[2].extensions.empty());
  EXPECT_TRUE(korv_test::wait_until([&] { return repaints.load() == 4; }, std::chrono::seconds(2)));
}

TEST(MbWorkers, AWorkerThatDiesOrNeverStartsFails) {
  auto runner = std::make_shared<ScriptedRunner>();
  const mb::ui::ThreadStarter dies = [](std::string, std::function<void()>) -> std::expected<void, std::error_code> {
    return {};  // the body is dropped unrun
  };
  auto died = mb::ui::spawn_open_file_dialog({}, "Import", {}, runner, dies);
  EXPECT_EQ(mb::ui::poll_worker_result(died), (DialogAnswer{DialogAnswer::Kind::Failed, "The file dialog failed"}));
  const mb::ui::ThreadStarter refused = [](std::string name, std::function<void()>) -> std::expected<void, std::error_code> {
    EXPECT_EQ(name, "mb-file-dialog");
    return std::unexpected(std::make_error_code(std::errc::resource_unavailable_try_again));
  };
  auto never = mb::ui::spawn_file_dialog({}, "Export", "x.csv", {}, runner, refused);
  EXPECT_EQ(mb::ui::poll_worker_result(never),
            (DialogAnswer{DialogAnswer::Kind::Failed, "Resource temporarily unavailable (os error 11)"}));
  EXPECT_TRUE(runner->shown.empty());
  // a receiver dropped before the answer: the worker's answer goes nowhere, without harm
  runner->answers = {std::optional<std::string>("/tmp/x.csv")};
  { auto dropped = mb::ui::spawn_open_file_dialog({}, "Import", {}, runner); }
  EXPECT_TRUE(korv_test::wait_until(
      [&] {
        std::lock_guard lock(runner->mutex);
        return runner->answers.empty();
      },
      std::chrono::seconds(2)));
}

TEST(MbWorkers, TheRecordingsScanRunsOnceAtTheStartOnAWorker) {
  mb_probe::FakeEngine fake;
  std::atomic<int> scans{0};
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
  auto asked = std::async(std::launch::async, [&] { return source->ssh_secret("plc", mb::engine::SshSecretKind::Password); });
  EXPECT_EQ(asked.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
  probe.frame();
  ASSERT_EQ(asked.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  const auto value = [](const std::expected<std::optional<std::string>, std::string>& got) {
    return got ? got->value_or("(none)") : "error: " + got.error();
  };
  EXPECT_EQ(value(asked.get()), "hunter2");
  EXPECT_EQ(value(source->ssh_secret("plc", mb::engine::SshSecretKind::KeyPassphrase)), "phrase");
  EXPECT_EQ(value(source->ssh_secret("other", mb::engine::SshSecretKind::Password)), "(none)");
  EXPECT_EQ(source->try_get(), &probe.secrets);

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
