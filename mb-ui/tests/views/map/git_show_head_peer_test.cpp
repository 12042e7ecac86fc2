// The committed text of a map file read through real git, and the bounds: no git, a git that
// hangs, the caller's git variables, and a map tab whose Diff tab is drawn for 100 frames.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>

#include "korv_test/process.hpp"
#include "korv_test/temp_dir.hpp"
#include "../map/view_frames.hpp"
#include "mb/map_json.hpp"
#include "views/map/git_show_head.hpp"
#include "views/map/map_tab.hpp"
#include "views/map/map_view.hpp"

namespace mb::ui {
namespace {

void git(const std::filesystem::path& repo, std::vector<std::string> args) {
  std::vector<std::string> argv{"git", "-C", repo.string(), "-c", "user.name=t", "-c", "user.email=t@t"};
  argv.insert(argv.end(), args.begin(), args.end());
  const auto run = korv_test::run_capture(argv);
  ASSERT_EQ(run.status.code, 0) << run.err;
}

// Puts PATH to `value` for the scope.
struct PathScope {
  std::string old = std::getenv("PATH") ? std::getenv("PATH") : "";
  explicit PathScope(const std::string& value) { ::setenv("PATH", value.c_str(), 1); }
  ~PathScope() { ::setenv("PATH", old.c_str(), 1); }
};

TEST(GitShowHead, MatchesGitShowByteForByte) {
  korv_test::TempDir dir;
  const auto maps = dir / "maps";
  std::filesystem::create_directories(maps);
  git(dir.path(), {"init", "-q"});
  korv_test::write_file(maps / "pump.mbmap.json", "{\"schema\": 1,\n \"title\": \"Pump \xC3\xA9\"}\n");
  korv_test::write_file(maps / "bad.mbmap.json", "caf\xC3 \xFF\n");
  git(dir.path(), {"add", "."});
  git(dir.path(), {"commit", "-q", "-m", "maps"});
  korv_test::write_file(maps / "pump.mbmap.json", "changed on disk\n");  // the working file is not HEAD

  const auto expected = korv_test::run_capture({"git", "-C", maps.string(), "show", "HEAD:./pump.mbmap.json"});
  ASSERT_EQ(expected.status.code, 0);
  const auto got = git_show_head(maps, "pump.mbmap.json");
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, expected.out);

  EXPECT_EQ(git_show_head(maps, "bad.mbmap.json"), std::optional<std::string>("caf\xEF\xBF\xBD \xEF\xBF\xBD\n"));
  EXPECT_FALSE(git_show_head(maps, "never.mbmap.json"));  // not committed
  korv_test::TempDir outside;
  EXPECT_FALSE(git_show_head(outside.path(), "pump.mbmap.json"));  // not a repository

  // The caller's GIT_DIR does not steer it to another repository.
  ::setenv("GIT_DIR", (outside / "nowhere").c_str(), 1);
  EXPECT_EQ(git_show_head(maps, "pump.mbmap.json"), expected.out);
  ::unsetenv("GIT_DIR");
}

TEST(GitShowHead, NoGitOnPathGivesNothing) {
  korv_test::TempDir empty;
  PathScope path(empty.path().string());
  EXPECT_FALSE(git_show_head(empty.path(), "pump.mbmap.json"));
}

TEST(GitShowHead, HangingGitIsKilledAndGivesNothing) {
  korv_test::TempDir bin;
  const auto pid_file = bin / "pid";
  korv_test::write_file(bin / "git", "#!/bin/sh\necho $$ > '" + pid_file.string() + "'\nexec sleep 60\n");
  ::chmod((bin / "git").c_str(), 0755);
  PathScope path(bin.path().string() + ":/usr/bin:/bin");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(git_show_head(bin.path(), "pump.mbmap.json"));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(6));
  const auto pid = std::stoi(korv_test::read_file(pid_file));
  EXPECT_NE(::kill(pid, 0), 0);  // reaped: the pid is gone
}

// A map tab on its Diff pane, with `script` as the git first on PATH.
struct DiffPaneWithGit {
  korv_test::TempDir dir;
  std::optional<PathScope> path;
  std::optional<test::PumpMapTab> tab;
  test::ViewFrames frames;
  explicit DiffPaneWithGit(const std::function<std::string(const std::filesystem::path&)>& script) {
    korv_test::write_file(dir / "git", script(dir.path()));
    ::chmod((dir / "git").c_str(), 0755);
    path.emplace(dir.path().string() + ":/usr/bin:/bin");
    tab.emplace(dir.path());
    frames.draw = [this](ModbusViewContext& ctx) { map_tab_view(ctx, tab->view, tab->store); };
    frames.frame();
    tab->view.model->tab = MapEditorTab::Diff;
  }
  // Draws frames until git's answer is shown.
  bool answered() {
    return korv_test::wait_until(
        [&] {
          frames.frame();
          return test::shows("No changes");
        },
        std::chrono::seconds(60));
  }
};

TEST(GitShowHead, ADiffTabDrawnFor100FramesRunsGitOnce) {
  DiffPaneWithGit pane([](const std::filesystem::path& dir) {
    return "#!/bin/sh\necho run >> '" + (dir / "runs").string() + "'\nexit 128\n";
  });
  for (int i = 0; i < 100; ++i) pane.frames.frame();
  EXPECT_TRUE(pane.answered());
  EXPECT_EQ(korv_test::read_file(pane.dir / "runs"), "run\n");
}

// A git that answers only when told: the frames go on meanwhile and the pane says it is reading.
TEST(GitShowHead, ASlowGitLeavesTheFramesGoingWhileThePaneReads) {
  DiffPaneWithGit pane([](const std::filesystem::path& dir) {
    return "#!/bin/sh\nwhile [ ! -e '" + (dir / "go").string() + "' ]; do sleep 0.05; done\nexit 128\n";
  });
  for (int i = 0; i < 10; ++i) {
    pane.frames.frame();
    ASSERT_TRUE(test::shows("Reading the committed map\u2026")) << "frame " << i;
  }
  korv_test::write_file(pane.dir / "go", "");
  EXPECT_TRUE(pane.answered());
  EXPECT_FALSE(test::shows("Reading the committed map\u2026"));
}

}  // namespace
}  // namespace mb::ui
