// The frame update's bookkeeping: the open-page list and the settings save 500 ms after the
// last change, one write for changes close together.
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "korv_test/temp_dir.hpp"
#include "actions/update.hpp"

namespace opc::ui {
namespace {

// Checks the page list, the tab texts and the delayed save without sleeping, because SettingsSaver
// takes the current time as an argument. changed() starts the delay, poll() returns the time left
// or starts the write once it is due, and finish() is called before the file is examined.
TEST(OpcFrontendUpdateLoop, OpenPagesDropAdjacentRepeatsAndAddTheActivePage) {
  OpenPages open;
  const Page a = ServerPage{"a"}, b = AlarmsPage{"a"}, c = SubscriptionPage{"a", 3};
  // Only the adjacent a is dropped, the later one stays; from the second list b is already
  // present, so c alone is appended. Without an active page the index equals the size, so it must
  // be checked before use.
  update_open_pages(open, {a, a, b, a}, {b, c}, std::nullopt);
  EXPECT_EQ(open.pages, (std::vector<Page>{a, b, a, c}));
  EXPECT_EQ(open.active, open.pages.size());
  // The list is rebuilt on each call, and the active page is appended when missing.
  update_open_pages(open, {a, b}, {}, c);
  EXPECT_EQ(open.pages, (std::vector<Page>{a, b, c}));
  EXPECT_EQ(open.active, 2u);
  update_open_pages(open, {a, b}, {}, b);
  EXPECT_EQ(open.active, 1u);
}

TEST(OpcFrontendUpdateLoop, RestoredItemsTabTexts) {
  EXPECT_EQ(items_tab_of_text("items"), SubscriptionTab::Items);
  EXPECT_EQ(items_tab_of_text("chart"), SubscriptionTab::Chart);
  EXPECT_EQ(items_tab_of_text("publishing"), SubscriptionTab::Publishing);
  EXPECT_EQ(items_tab_of_text("trace"), SubscriptionTab::Trace);
  EXPECT_EQ(items_tab_of_text("Chart"), std::nullopt);
}

TEST(OpcFrontendUpdateLoop, TwoChangesWithinTheDelayWriteOnce) {
  korv_test::TempDir dir{"opc-settings-save"};
  Settings settings;
  settings.path = dir / "settings.json";
  SettingsSaver saver;
  const auto t0 = SettingsSaver::Clock::time_point{} + std::chrono::hours(1);
  saver.changed(t0);
  settings.inspector_width = 400;
  // Restarts the delay: the deadline moves from 500 to 800 ms, which leaves 200 ms at the 600 ms
  // poll.
  saver.changed(t0 + std::chrono::milliseconds(300));
  settings.inspector_width = 420;
  // Before the deadline of the last change: a wait, no file.
  auto wait = saver.poll(t0 + std::chrono::milliseconds(600), settings);
  ASSERT_TRUE(wait.has_value());
  EXPECT_EQ(*wait, std::chrono::milliseconds(200));
  EXPECT_FALSE(std::filesystem::exists(*settings.path));
  // At the deadline: one write with the last values, and nothing pending after it.
  EXPECT_EQ(saver.poll(t0 + std::chrono::milliseconds(800), settings), std::nullopt);
  EXPECT_FALSE(saver.pending());
  saver.finish();
  std::ifstream in(*settings.path);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(text.find("420"), std::string::npos) << text;
  // An unchanged write time shows that the later poll wrote nothing.
  const auto written = std::filesystem::last_write_time(*settings.path);
  EXPECT_EQ(saver.poll(t0 + std::chrono::seconds(5), settings), std::nullopt);
  saver.finish();
  EXPECT_EQ(std::filesystem::last_write_time(*settings.path), written);
}

TEST(OpcFrontendUpdateLoop, WithoutAPathNothingIsWritten) {
  Settings settings;
  SettingsSaver saver;
  const auto t0 = SettingsSaver::Clock::time_point{} + std::chrono::hours(1);
  saver.changed(t0);
  // The change is overdue here, yet without a path it is dropped instead of staying pending.
  EXPECT_EQ(saver.poll(t0 + std::chrono::seconds(1), settings), std::nullopt);
  EXPECT_FALSE(saver.saving());
  EXPECT_FALSE(saver.pending());
}

}  // namespace
}  // namespace opc::ui
