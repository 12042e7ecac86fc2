// The program without any display: the GUI loop fails, and the process says so on stderr and
// exits with code 1, logging nothing.
#include <gtest/gtest.h>

#include "korv_test/process.hpp"
#include "korv_test/temp_dir.hpp"

namespace {

using namespace std::chrono_literals;

TEST(KorvelNoDisplay, ExitsWithCodeOneAndTheErrorOnStderr) {
  korv_test::TempDir dir;
  korv_test::SpawnOptions options;
  options.env = {{"DISPLAY", std::nullopt},
                 {"WAYLAND_DISPLAY", std::nullopt},
                 {"KORVEL_READY_FILE", (dir / "ready").string()},
                 {"KORVEL_CONFIG_DIR", (dir / "config").string()},
                 {"KORVEL_LOG", "trace"},
                 {"LSAN_OPTIONS", std::string("suppressions=") + KORVEL_SOURCE_DIR + "/tests/lsan.supp"}};
  auto r = korv_test::run_capture({(korv_test::bin_dir() / "korvel").string()}, options, 60s);
  EXPECT_TRUE(r.status.exited);
  EXPECT_EQ(r.status.code, 1);
  EXPECT_TRUE(r.err.starts_with("Error: ")) << r.err;
  EXPECT_GT(r.err.size(), std::string("Error: \n").size()) << r.err;
  EXPECT_TRUE(r.err.ends_with("\n")) << r.err;
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
  EXPECT_EQ(r.out, "");
  // Nothing logged, even at trace, and no ready file.
  EXPECT_FALSE(std::filesystem::exists(dir / "config" / "logs" / "korvel.log"));
  EXPECT_FALSE(std::filesystem::exists(dir / "ready"));
}

}  // namespace
