// A file dialog on its worker: the runner's answer arrives once on a later poll, a held dialog
// gives nothing yet, a worker without a runner fails, a start folder that is not a folder is
// left out; and the folders a dialog opens in.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <thread>

#include "korv/file_dialog_job.hpp"
#include "korv/thread.hpp"
#include "korv_test/scripted_dialogs.hpp"
#include "korv_test/temp_dir.hpp"

namespace fs = std::filesystem;

namespace {

// Polls up to 1000 times, 5 ms apart, so a lost answer ends in nullopt after some five seconds
// instead of a hang. The outer optional says whether an answer came: a dialog closed without a
// choice is still an answer, holding an empty optional.
std::optional<korv::FileDialogResult> wait_answer(korv::FileDialogJob& job) {
  for (int i = 0; i < 1000; ++i) {
    if (auto got = job.poll()) return got;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return std::nullopt;
}

// The lookup owns its variables, so it may outlive the caller's map. A variable set to "" comes
// back as an empty string, not as nullopt, which lets the cases tell unset from empty.
korv::EnvLookup env_of(std::map<std::string, std::string> vars) {
  return [vars = std::move(vars)](const char* name) -> std::optional<std::string> {
    auto it = vars.find(name);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

// Notes the thread it runs on.
struct ThreadNoting final : korv::FileDialogRunner {
  korv::FileDialogResult run(const korv::FileDialog&) override {
    thread = std::string(korv::current_thread_name());
    return std::optional<std::string>("/tmp/x.csv");
  }
  // Written on the worker and read by the test only once the answer has been polled.
  std::string thread;
};

TEST(FileDialogJob, EachAnswerArrivesOnceOnALaterPollAfterWhichTheWindowIsAskedForAFrame) {
  // The three outcomes of a dialog: a chosen path, no choice, and an error text.
  const korv::FileDialogResult answers[] = {
      std::optional<std::string>("/plant/items.csv"),
      std::optional<std::string>(),
      std::unexpected(std::string("No file dialog: install zenity or kdialog")),
  };
  for (const auto& answer : answers) {
    auto dialogs = std::make_shared<korv_test::ScriptedDialogs>();
    dialogs->push(answer);
    std::atomic<int> repaints{0};
    korv::FileDialog dialog;
    dialog.title = "Export CSV";
    dialog.save = true;
    // `repaints` is captured by reference and counted from the callback, hence atomic; the wait
    // below gives that call up to a second, as it may come after the answer was polled.
    auto job = korv::FileDialogJob::start(dialogs, dialog, [&] { ++repaints; });
    EXPECT_TRUE(job.pending());
    const auto got = wait_answer(job);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, answer);
    // The frame is asked for right after the answer is there.
    for (int i = 0; i < 200 && repaints.load() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(repaints.load(), 1);
    EXPECT_FALSE(job.pending());
    EXPECT_FALSE(job.poll().has_value());  // once
    ASSERT_EQ(dialogs->asked_count(), 1u);
    EXPECT_EQ(dialogs->asked().at(0).title, "Export CSV");
  }
  auto noting = std::make_shared<ThreadNoting>();
  // An empty callback is allowed: the answer has to arrive without one.
  auto job = korv::FileDialogJob::start(noting, {}, {});
  ASSERT_TRUE(wait_answer(job).has_value());
  EXPECT_EQ(noting->thread, "korv-file-dialog");
}

TEST(FileDialogJob, AnOpenDialogGivesNothingYetAndAJobWithoutARunnerFails) {
  auto dialogs = std::make_shared<korv_test::ScriptedDialogs>();
  // Held before the job starts, so the worker cannot answer before the checks on the open dialog
  // are done.
  dialogs->hold();
  dialogs->answer("/plant/a.yaml");
  auto job = korv::FileDialogJob::start(dialogs, {}, {});
  // Wait until the runner has been asked; otherwise an empty poll could merely mean that the
  // worker had not got that far.
  for (int i = 0; i < 200 && dialogs->asked_count() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_EQ(dialogs->asked_count(), 1u);
  EXPECT_FALSE(job.poll().has_value());
  EXPECT_TRUE(job.pending());
  dialogs->release();
  EXPECT_EQ(wait_answer(job), korv::FileDialogResult(std::optional<std::string>("/plant/a.yaml")));

  // The missing runner is reported through the usual poll as an error value, so a caller needs no
  // separate path for it.
  auto orphan = korv::FileDialogJob::start(nullptr, {}, {});
  EXPECT_EQ(wait_answer(orphan), korv::FileDialogResult(std::unexpected(std::string(korv::file_dialog_failed))));

  // A default-constructed job was never started: it is not pending and polling it gives nothing.
  korv::FileDialogJob never;
  EXPECT_FALSE(never.pending());
  EXPECT_FALSE(never.poll().has_value());
}

TEST(FileDialogJob, AStartFolderThatIsNotAnExistingFolderIsLeftOut) {
  korv_test::TempDir t("korv-dialog-start");
  korv_test::write_file(t / "plant.yaml", "x");
  const struct {
    std::optional<fs::path> start;
    // The start folder the runner receives. A regular file and a missing path are both dropped,
    // while the dialog itself is still run and answered.
    std::optional<fs::path> shown;
  } cases[] = {{t.path(), t.path()}, {t / "plant.yaml", std::nullopt}, {t / "gone", std::nullopt}, {std::nullopt, std::nullopt}};
  for (const auto& c : cases) {
    auto dialogs = std::make_shared<korv_test::ScriptedDialogs>();
    korv::FileDialog dialog;
    dialog.start_folder = c.start;
    auto job = korv::FileDialogJob::start(dialogs, dialog, {});
    ASSERT_TRUE(wait_answer(job).has_value());
    ASSERT_EQ(dialogs->asked_count(), 1u);
    EXPECT_EQ(dialogs->asked().at(0).start_folder, c.shown) << (c.start ? c.start->string() : "none");
  }
}

// First in this program: nothing has been chosen yet, so no folder is remembered.
TEST(DialogFolders, DocumentsFolderFollowsItsRulesUntilAFolderIsRemembered) {
  // The remembered folder is shared by the whole process and would win over every rule checked
  // below, so the test cannot go on if one is already set.
  ASSERT_FALSE(korv::last_dialog_folder());
  korv_test::TempDir t("korv-dialog-home");
  const auto env = env_of({{"HOME", t.path().string()}});
  EXPECT_EQ(korv::documents_folder(env), t.path());  // no Documents: the home folder
  fs::create_directories(t / "Documents");
  EXPECT_EQ(korv::documents_folder(env), t / "Documents");
  // The desktop entry and the comment line must be skipped, and $HOME is replaced by the lookup's
  // value. The named folder counts only once it exists, so the answer moves from Documents to
  // Papers after it is created.
  korv_test::write_file(t / ".config" / "user-dirs.dirs",
                        "# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n");
  EXPECT_EQ(korv::documents_folder(env), t / "Documents");  // Papers does not exist
  fs::create_directories(t / "Papers");
  EXPECT_EQ(korv::documents_folder(env), t / "Papers");
  // XDG_CONFIG_HOME takes the place of $HOME/.config: this file is read instead of the one naming
  // Papers. Its entry is an absolute path without $HOME.
  korv_test::write_file(t / "xdg" / "user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"" + (t / "Elsewhere").string() + "\"\n");
  fs::create_directories(t / "Elsewhere");
  EXPECT_EQ(korv::documents_folder(env_of({{"HOME", t.path().string()}, {"XDG_CONFIG_HOME", (t / "xdg").string()}})),
            t / "Elsewhere");
  // Without HOME there is nothing to build on and the result is an empty path.
  EXPECT_EQ(korv::documents_folder(env_of({})), fs::path());

  // A remembered folder comes before all the other rules, even with no HOME. It is not checked for
  // existence: line2 is never created. It also stays set for whatever runs later in this process.
  korv::remember_dialog_folder(t / "Papers" / "line2");
  EXPECT_EQ(korv::documents_folder(env), t / "Papers" / "line2");
  EXPECT_EQ(korv::documents_folder(env_of({})), t / "Papers" / "line2");
}

TEST(DialogFolders, AHomeFilePathIsInTheHomeOnlyWhenEveryFolderIsKnown) {
  // An empty XDG variable counts as unset and does no harm, but a relative one such as "cfg" makes
  // the result fall back to the current folder, although HOME is good. HOME itself must be
  // present, non-empty and absolute.
  const struct {
    std::map<std::string, std::string> env;
    std::string path;
  } cases[] = {
      {{{"HOME", "/home/op"}}, "/home/op/items.csv"},
      {{{"HOME", "/home/op"}, {"XDG_CONFIG_HOME", "/cfg"}, {"XDG_DATA_HOME", "/data"}}, "/home/op/items.csv"},
      {{{"HOME", "/home/op"}, {"XDG_CONFIG_HOME", ""}}, "/home/op/items.csv"},
      {{}, "./items.csv"},
      {{{"HOME", ""}}, "./items.csv"},
      {{{"HOME", "home/op"}}, "./items.csv"},
      {{{"HOME", "/home/op"}, {"XDG_CONFIG_HOME", "cfg"}}, "./items.csv"},
      {{{"HOME", "/home/op"}, {"XDG_DATA_HOME", "data"}}, "./items.csv"},
  };
  for (const auto& c : cases) EXPECT_EQ(korv::home_file_path("items.csv", env_of(c.env)), c.path);
}

}  // namespace
