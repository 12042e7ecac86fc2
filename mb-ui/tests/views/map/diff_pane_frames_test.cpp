// The map tab's Diff pane in headless frames: its heading names what is compared and counts the
// removed and added lines, both in the monospace face, over the rows of the unsaved edits.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>

#include "korv_test/process.hpp"
#include "korv_test/temp_dir.hpp"
#include "../map/view_frames.hpp"
#include "views/map/map_tab.hpp"
#include "views/map/map_view.hpp"

namespace mb::ui {
namespace {

// A git that knows no committed version, put first on PATH for the scope.
struct NoCommittedVersion {
  korv_test::TempDir dir;
  std::string old = std::getenv("PATH") ? std::getenv("PATH") : "";
  NoCommittedVersion() {
    korv_test::write_file(dir / "git", "#!/bin/sh\nexit 128\n");
    ::chmod((dir / "git").c_str(), 0755);
    ::setenv("PATH", (dir.path().string() + ":/usr/bin:/bin").c_str(), 1);
  }
  ~NoCommittedVersion() { ::setenv("PATH", old.c_str(), 1); }
};

const vantry::DrawRecord* text_record(std::string_view text) {
  for (const auto& r : vantry::kit_recorded())
    if (r.kind == vantry::DrawKind::text && r.text == text) return &r;
  return nullptr;
}

TEST(MapDiffPane, TheHeadingAndItsCountsAreMonospace) {
  NoCommittedVersion git;
  test::PumpMapTab tab(git.dir.path());
  auto& view = tab.view;
  test::ViewFrames frames;
  frames.draw = [&](ModbusViewContext& ctx) { map_tab_view(ctx, view, tab.store); };
  frames.frame();
  ASSERT_TRUE(view.model && view.model->editor.map);
  view.model->tab = MapEditorTab::Diff;
  view.model->editor.map->title = "Pump B";
  view.model->editor.touch();
  frames.frame();
  // git answers on a worker; the pane reads until then.
  ASSERT_TRUE(korv_test::wait_until(
      [&] {
        frames.frame();
        return text_record("unsaved edits -- pump.mbmap.json") != nullptr;
      },
      std::chrono::seconds(60)));
  const auto* heading = text_record("unsaved edits -- pump.mbmap.json");
  ASSERT_NE(heading, nullptr);
  EXPECT_EQ(heading->font, vantry::monospace(12));
  const auto* removed = text_record("\u22121");
  const auto* added = text_record("+1");
  ASSERT_NE(removed, nullptr);
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(removed->font, vantry::monospace(12));
  EXPECT_EQ(added->font, vantry::monospace(12));
  EXPECT_LT(removed->max.x, added->min.x) << "the removals first, then the additions";
}

}  // namespace
}  // namespace mb::ui
