// App::create and the rest of the frame headless: the side view, the first project, the crash
// toast, the theme shortcut and the settings debounce, Ctrl+W, and the ready file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>

#include <imgui_internal.h>

#include "korv_test/temp_dir.hpp"
#include "frame/frame_layout.hpp"
#include "ready/ready.hpp"
#include "secret_test_log.hpp"
#include "shell_harness.hpp"
#include "vantry/events.hpp"
#include "vantry/record.hpp"
#include "vantry/theme.hpp"

namespace {

using shell_test::Harness;

TEST(ShellApp, SideViewFromItsText) {
  EXPECT_EQ(korvel::side_view_from("browse"), 1);
  EXPECT_EQ(korvel::side_view_from("problems"), 5);
  EXPECT_EQ(korvel::side_view_from("Explorer"), 0);
  EXPECT_EQ(korvel::side_view_from(""), 0);
  Harness h;
  korvel::Settings s;
  s.side = "recordings";
  s.side_visible = false;
  h.create(s, h.env());
  EXPECT_EQ(h.app->side_view, 4);
  EXPECT_FALSE(h.app->side_visible);
  EXPECT_EQ(h.app->registry.front_ends.size(), 3u);  // the three demo front ends
  EXPECT_EQ(h.app->palette.placeholder, "Devices, registers, nodes, topics, tags, actions");
  EXPECT_EQ(h.app->started_ms, h.wall);
}

const vantry::DrawRecord* find_text(std::string_view text) {
  for (const auto& r : vantry::kit_recorded())
    if (r.kind == vantry::DrawKind::text && r.text == text) return &r;
  return nullptr;
}

TEST(ShellApp, CrashToastOnceAndOnlyIt) {
  korv_test::TempDir dir("korvel-shell-app");
  auto data = dir / "data";
  std::filesystem::create_directories(data / "crash");
  korv_test::write_file(data / "crash" / "crash-5.txt", "Korvel crash report\n");
  korv_test::write_file(data / "crash" / "crash-9.txt", "Korvel crash report\n");
  korv_test::write_file(data / "crash" / "seen", "7");

  Harness h;
  korvel::Settings s;
  s.last_project = (dir / "missing.yaml").string();
  auto env = h.env();
  env.data_folder = data;
  h.create(s, std::move(env));
  ASSERT_TRUE(h.app->toast_slot);
  EXPECT_EQ(h.app->toast_slot->title, "Korvel closed unexpectedly");
  EXPECT_EQ(korv_test::read_file(data / "crash" / "seen"), "9");
  for (int i = 0; i < 20; ++i) {
    h.advance_ms(50);
    h.frame(i == 19);
  }
  const auto* text = find_text("Korvel closed unexpectedly");
  ASSERT_NE(text, nullptr);
  EXPECT_GT(text->min.x, 1440 / 2);
  EXPECT_GT(text->min.y, 834 / 2);
  EXPECT_EQ(find_text("The last project could not be opened"), nullptr);

  // A second start: nothing new, and the failed last project shows its own toast.
  Harness second;
  auto env2 = second.env();
  env2.data_folder = data;
  second.create(s, std::move(env2));
  EXPECT_EQ(korv_test::read_file(data / "crash" / "seen"), "9");
  ASSERT_TRUE(second.app->toast_slot);
  EXPECT_EQ(second.app->toast_slot->title, "The last project could not be opened");
  EXPECT_FALSE(second.app->toast_slot->detail.empty());

  Harness third;
  auto env3 = third.env();
  env3.data_folder = data;
  third.create({}, std::move(env3));
  EXPECT_FALSE(third.app->toast_slot);
}

TEST(ShellApp, ThemeShortcutSavesOnce500msAfterTheLastChange) {
  korv_test::TempDir dir("korvel-shell-app");
  Harness h;
  auto saves = std::make_shared<std::vector<korvel::Settings>>();
  auto env = h.env();
  env.settings_path = dir / "settings.json";
  env.save = [saves](const korvel::Settings& s, const std::filesystem::path&) { saves->push_back(s); };
  h.create({}, std::move(env));
  h.frame();
  h.ui.key(GLFW_KEY_L, vantry::kModCtrl | vantry::kModShift);
  h.frame();
  EXPECT_FALSE(h.app->dark);
  EXPECT_FALSE(vantry::kit_theme_dark());
  h.advance_ms(300);
  h.ui.key(GLFW_KEY_L, vantry::kModCtrl | vantry::kModShift);
  h.frame();
  h.ui.key(GLFW_KEY_L, vantry::kModCtrl | vantry::kModShift);
  h.frame();  // light again
  h.advance_ms(499);
  h.frame();
  EXPECT_TRUE(saves->empty());
  h.advance_ms(2);
  h.frame();
  for (int i = 0; i < 100 && h.app->writer->running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  h.frame();
  ASSERT_EQ(saves->size(), 1u);
  EXPECT_FALSE((*saves)[0].dark);
  h.advance_ms(1000);
  h.frame();
  EXPECT_EQ(saves->size(), 1u);
}

TEST(ShellApp, CtrlWWithNoTabAndTheShortcutsWhileTyping) {
  Harness h;
  h.create({}, h.env());
  h.frame();
  h.ui.key(GLFW_KEY_W, vantry::kModCtrl);
  h.frame();
  EXPECT_TRUE(h.app->tabs.empty());
  h.app->open_tab(korv::TabRef::make("tags"));
  h.app->open_tab(korv::TabRef::make("decoder"));
  h.app->open_tab(korv::TabRef::make("tags"));  // reused, brought forward
  EXPECT_EQ(h.app->tabs.size(), 2u);
  EXPECT_EQ(h.app->active_tab, 0u);
  EXPECT_EQ(h.app->tabs[1].serial, 2u);
  h.ui.key(GLFW_KEY_W, vantry::kModCtrl);
  h.frame();
  ASSERT_EQ(h.app->tabs.size(), 1u);
  EXPECT_EQ(h.app->tabs[0].tab.view, "decoder");

  // While the new-connection dialog is open, Ctrl+B reaches the focused field.
  h.app->new_connection_open = true;
  h.ui.key(GLFW_KEY_B, vantry::kModCtrl);
  h.frame();
  EXPECT_TRUE(h.app->side_visible);
  h.app->new_connection_open = false;
  h.ui.key(GLFW_KEY_B, vantry::kModCtrl);
  h.frame();
  EXPECT_FALSE(h.app->side_visible);
  EXPECT_EQ(h.app->settings.side_visible, false);
}

TEST(ShellApp, ReadyFileOnceAndItsWarning) {
  auto& log = secret_test::TestLog::get();
  korv_test::TempDir dir("korvel-shell-app");
  {
    Harness h;
    auto env = h.env();
    env.ready_path = dir / "ready";
    h.create({}, std::move(env));
    h.frame();
    EXPECT_EQ(korv_test::read_file(dir / "ready"), "ready");
    std::filesystem::remove(dir / "ready");
    h.frame();
    EXPECT_FALSE(std::filesystem::exists(dir / "ready"));
  }
  log.mark();
  {
    Harness h;
    auto env = h.env();
    env.ready_path = dir / "no" / "dir" / "r";
    h.create({}, std::move(env));
    h.frame();
    h.frame();
  }
  std::string lines = log.since_mark();
  EXPECT_EQ(secret_test::count_of(lines, "korvel::ready: the ready file was not written: "), 1u) << lines;
  EXPECT_NE(lines.find("path=" + (dir / "no" / "dir" / "r").string()), std::string::npos);

  ::setenv("KORVEL_READY_FILE", "", 1);
  EXPECT_FALSE(korvel::ready_file_from_env());
  ::unsetenv("KORVEL_READY_FILE");
}

}  // namespace

namespace {

TEST(ShellLayout, SideWidthLimits) {
  EXPECT_EQ(korvel::clamp_side_width(300, 250), 180);
  EXPECT_EQ(korvel::clamp_side_width(900, 2000), 720);
  EXPECT_EQ(korvel::clamp_side_width(500, 1000), 500);
  EXPECT_EQ(korvel::clamp_side_width(700, 1000), 600);
  EXPECT_EQ(korvel::clamp_side_width(std::numeric_limits<float>::infinity(), 2000), 300);
  EXPECT_EQ(korvel::clamp_side_width(std::numeric_limits<float>::quiet_NaN(), 2000), 300);
  EXPECT_EQ(korvel::clamp_side_width(250.4f, 2000), 250);
}

TEST(ShellLayout, BelowNineHundredSixtyTheExplorerFloats) {
  for (float width : {959.0f, 960.0f}) {
    vantry::HeadlessUi ui(ImVec2(width, 700));
    korv::MemorySecrets secrets;
    korvel::AppEnv env;
    env.secrets = [&]() -> korv::SecretBackend& { return secrets; };
    env.install_fonts = false;
    env.repaint = [] {};
    auto app = korvel::App::create({}, std::move(env));
    ui.raw_frame([&] { app->update(); });
    ui.raw_frame([&] { app->update(); });
    const bool overlay = ImGui::FindWindowByName("##korvel-explorer-overlay") != nullptr &&
                         ImGui::FindWindowByName("##korvel-explorer-overlay")->Active;
    EXPECT_EQ(app->compact, width < 960.0f) << width;
    EXPECT_EQ(overlay, width < 960.0f) << width;
  }
}

}  // namespace
