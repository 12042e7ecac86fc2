// The desktop file dialogs: the argument vectors handed to zenity and kdialog, and the
// answers read back from programs that stand in for them on PATH.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <sys/stat.h>

#include <cstdlib>

#include "korv_test/process.hpp"
#include "korv_test/temp_dir.hpp"
#include "platform/native_dialog.hpp"
#include "platform/termination.hpp"

namespace {

using namespace std::chrono_literals;
using Args = std::vector<std::string>;

// The start folder has no trailing slash here; both argument builders are expected to add one.
platform::NativeDialog open_project() {
  return {.title = "Open a project", .save = false, .default_name = {}, .start_folder = "/srv/plant",
          .filter_name = "Korvel project", .extensions = {"yaml", "yml"}};
}

TEST(FileDialogRunner, ArgumentVectors) {
  EXPECT_EQ(platform::zenity_arguments(open_project()),
            (Args{"zenity", "--file-selection", "--title=Open a project", "--filename=/srv/plant/",
                  "--file-filter=Korvel project | *.yaml *.yml"}));
  platform::NativeDialog save{.title = "Export the tags", .save = true, .default_name = "line a.tags.csv",
                              .start_folder = {}, .filter_name = "CSV", .extensions = {"csv"}};
  EXPECT_EQ(platform::zenity_arguments(save),
            (Args{"zenity", "--file-selection", "--title=Export the tags", "--save", "--confirm-overwrite",
                  "--filename=line a.tags.csv", "--file-filter=CSV | *.csv"}));
  // A folder that already ends in a slash gets no second one. Without extensions the filter
  // argument is left out entirely.
  save.start_folder = "/tmp/x/";
  save.extensions.clear();
  EXPECT_EQ(platform::zenity_arguments(save),
            (Args{"zenity", "--file-selection", "--title=Export the tags", "--save", "--confirm-overwrite",
                  "--filename=/tmp/x/line a.tags.csv"}));
  EXPECT_EQ(platform::kdialog_arguments(open_project()),
            (Args{"kdialog", "--title", "Open a project", "--getopenfilename", "/srv/plant/",
                  "Korvel project (*.yaml *.yml)"}));
}

// Points PATH at a temporary folder alone, so an installed zenity or kdialog is not found and each
// test decides which programs exist. Script bodies must therefore use shell built-ins or full
// paths such as /bin/sleep.
class FakeDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* path = std::getenv("PATH");
    old_path_ = path ? path : "";
    ::setenv("PATH", dir_.path().c_str(), 1);
  }
  void TearDown() override { ::setenv("PATH", old_path_.c_str(), 1); }
  void program(const std::string& name, const std::string& body) {
    auto p = dir_ / name;
    korv_test::write_file(p, "#!/bin/sh\n" + body + "\n");
    ::chmod(p.c_str(), 0755);
  }
  korv_test::TempDir dir_{"korv-dialogs"};
  std::string old_path_;
};

TEST_F(FakeDialogs, PathCancelAndFailure) {
  // The answer is the first line of the output; spaces in it are kept.
  program("zenity", "printf '/home/u/plant one.yaml\\nsecond line\\n'");
  auto chosen = platform::run_native_dialog(open_project());
  ASSERT_TRUE(chosen);
  EXPECT_EQ(*chosen, "/home/u/plant one.yaml");

  // Exit code 1 counts as a cancelled dialog: a successful result that holds no path. Exit code 5
  // below is an error instead.
  program("zenity", "exit 1");
  auto cancelled = platform::run_native_dialog(open_project());
  ASSERT_TRUE(cancelled);
  EXPECT_FALSE(*cancelled);

  program("zenity", "exit 5");
  auto failed = platform::run_native_dialog(open_project());
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "The file dialog failed");
  EXPECT_TRUE(platform::open_dialog_pids().empty());
}

TEST_F(FakeDialogs, KdialogWhenZenityIsMissingAndNeither) {
  auto neither = platform::run_native_dialog(open_project());
  ASSERT_FALSE(neither);
  EXPECT_EQ(neither.error(), "No file dialog: install zenity or kdialog");

  // $3 and $4 are the arguments after --title and its value, which shows that the kdialog form was
  // used.
  program("kdialog", "echo \"$3 $4\"");
  auto chosen = platform::run_native_dialog(open_project());
  ASSERT_TRUE(chosen);
  EXPECT_EQ(*chosen, "--getopenfilename /srv/plant/");
}

TEST_F(FakeDialogs, EndOpenDialogsStopsARunningOne) {
  // exec makes sleep take over the shell's process, so a signal to that pid reaches the sleep
  // itself and doesn't leave it running.
  program("zenity", "exec /bin/sleep 30");
  std::thread t([] {
    auto answer = platform::run_native_dialog(open_project());
    EXPECT_FALSE(answer);
  });
  // Waits up to 2 s (200 times 10 ms) for the pid to be listed; ending the dialogs before that
  // would stop nothing.
  for (int i = 0; i < 200 && platform::open_dialog_pids().empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(platform::open_dialog_pids().size(), 1u);
  platform::end_open_dialogs();
  t.join();
  EXPECT_TRUE(platform::open_dialog_pids().empty());
}

// A program killed while its dialog is open takes the dialog with it: the dialog process gets
// SIGTERM when the thread that runs it goes. The test adopts the orphan (a subreaper) to see
// how it ended.
TEST_F(FakeDialogs, ADialogEndsWithAProgramThatIsKilled) {
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  // Restores the setting on every return from the test, a failed ASSERT included.
  struct Unadopt {
    ~Unadopt() { ::prctl(PR_SET_CHILD_SUBREAPER, 0); }
  } unadopt;
  const auto pid_file = dir_ / "dialog.pid";
  // $$ is the shell's pid and exec keeps it, so the file names the process that becomes sleep.
  program("zenity", "echo $$ > '" + pid_file.string() + "'\nexec /bin/sleep 60");
  const pid_t shell = ::fork();
  ASSERT_GE(shell, 0);
  if (shell == 0) {
    (void)platform::run_native_dialog(open_project());
    // Leaves at once, so the forked copy doesn't go on with the test or run exit handlers.
    std::_Exit(0);
  }
  auto pid_written = [&] {
    std::error_code ec;
    // The file can exist before echo has written to it; the final newline shows that the pid is
    // complete.
    return std::filesystem::exists(pid_file, ec) && korv_test::read_file(pid_file).ends_with("\n");
  };
  if (!korv_test::wait_until(pid_written, 60s)) {
    ::kill(shell, SIGKILL);
    ::waitpid(shell, nullptr, 0);
    FAIL() << "the dialog did not start";
  }
  const pid_t dialog = static_cast<pid_t>(std::stol(korv_test::read_file(pid_file)));
  // waitpid below would take 0 or a negative number as a process group or as any child.
  ASSERT_GT(dialog, 0);
  // SIGKILL can't be caught, so the child gets no chance to end the dialog itself.
  ASSERT_EQ(::kill(shell, SIGKILL), 0);
  ASSERT_EQ(::waitpid(shell, nullptr, 0), shell);
  int status = 0;
  // waitpid works on this grandchild only once its parent is gone and it has been handed to this
  // process, hence the polling.
  ASSERT_TRUE(korv_test::wait_until([&] { return ::waitpid(dialog, &status, WNOHANG) == dialog; }, 60s))
      << "the dialog outlived the program that opened it";
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
}

TEST(TerminationPipe, SignalsReachTheWatcherOutsideTheHandler) {
  std::atomic<int> seen{0};
  std::atomic<int> count{0};
  // The callback stores the signal before it raises the count, so a test that has seen the new
  // count can read the matching signal.
  auto watch = platform::TerminationWatch::start([&](int signal) {
    seen.store(signal);
    count.fetch_add(1);
  });
  ASSERT_TRUE(watch);
  ::raise(SIGTERM);
  for (int i = 0; i < 200 && count.load() < 1; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(seen.load(), SIGTERM);
  ::raise(SIGINT);
  for (int i = 0; i < 200 && count.load() < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(seen.load(), SIGINT);
  watch->reset();
  EXPECT_EQ(count.load(), 2);
}

}  // namespace
