// App::create and the rest of the frame headless: the side view, the first project, the crash
// toast, the theme shortcut and the settings debounce, Ctrl+W, and the ready file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <thread>
#include <limits>

#include <imgui_internal.h>

#include <fmt/format.h>

#include "korv_test/mount_namespace.hpp"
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
  ASSERT_TRUE(h.frames_until_project_opened());  // the missing file has been given up
  for (int i = 0; i < 20; ++i) {
    h.advance_ms(50);
    h.frame(i == 19);
  }
  const auto* text = find_text("Korvel closed unexpectedly");
  ASSERT_NE(text, nullptr);
  EXPECT_GT(text->min.x, 1440 / 2);
  EXPECT_GT(text->min.y, 834 / 2);
  EXPECT_EQ(find_text("The last project could not be opened"), nullptr);

  // A second start: nothing new, and the failed last project shows its own toast once its
  // opening has given up.
  Harness second;
  auto env2 = second.env();
  env2.data_folder = data;
  second.create(s, std::move(env2));
  EXPECT_EQ(korv_test::read_file(data / "crash" / "seen"), "9");
  ASSERT_TRUE(second.frames_until_project_opened());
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
  env.save = [saves](const korvel::Settings& s, const std::filesystem::path&) {
    saves->push_back(s);
    return std::expected<void, std::error_code>{};
  };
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

// The theme shortcut, then the writer's run 500 ms later with the real save: the toast that
// came of it ("title: detail"), or "no toast", and what the settings file holds after.
std::string toast_after_a_save(const std::filesystem::path& settings) {
  Harness h;
  auto env = h.env();
  env.settings_path = settings;
  h.create({}, std::move(env));
  h.frame();
  h.ui.key(GLFW_KEY_L, vantry::kModCtrl | vantry::kModShift);
  h.frame();
  h.advance_ms(501);
  h.frame();
  for (int i = 0; i < 400 && h.app->writer->running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // The toast comes in over a few frames.
  for (int i = 0; i < 20; ++i) {
    h.advance_ms(50);
    h.frame(i == 19);
  }
  std::string out = h.app->toast_slot ? h.app->toast_slot->title + ": " + h.app->toast_slot->detail : "no toast";
  if (h.app->toast_slot && vantry::kit_find_text(h.app->toast_slot->title) == nullptr) out += " (not drawn)";
  return out + " | " + korv_test::read_file(settings);
}

// A settings save that fails (a full disk, a read-only folder, the temporary file's name taken
// by a folder) is said in a toast, as a failed project save is, and the old file stays.
TEST(ShellApp, AFailedSettingsSaveIsToasted) {
  korv_test::TempDir dir("korvel-shell-app");
  const std::string old_file = "{\"dark\": true}";
  {
    const auto settings = dir / "taken" / "settings.json";
    std::filesystem::create_directories(dir / "taken" / "settings.json.tmp");
    korv_test::write_file(settings, old_file);
    EXPECT_EQ(toast_after_a_save(settings),
              "The settings could not be saved: settings.json: Is a directory | " + old_file);
  }
  struct Case {
    const char* name;
    std::function<bool(const std::filesystem::path&)> mount;
    const char* why;
  };
  const Case cases[] = {
      {"read-only folder",
       [](const std::filesystem::path& folder) {
         return ::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
                ::mount(nullptr, folder.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) == 0;
       },
       "Read-only file system"},
      {"full disk",
       [&](const std::filesystem::path& folder) {
         if (!korv_test::mount_small_tmpfs(folder, 64 * 1024)) return false;
         korv_test::write_file(folder / "settings.json", old_file);
         // What is left of the disk is taken; a write that does not fit fails short.
         std::ofstream fill(folder / "fill", std::ios::binary);
         const std::string block(4096, 'x');
         for (int i = 0; i < 64 && fill; ++i) fill.write(block.data(), static_cast<std::streamsize>(block.size()));
         return true;
       },
       "No space left on device"},
  };
  for (const auto& c : cases) {
    const auto folder = dir / c.name;
    std::filesystem::create_directories(folder);
    korv_test::write_file(folder / "settings.json", old_file);
    auto got = korv_test::in_mount_namespace([&] { return c.mount(folder); },
                                             [&] { return toast_after_a_save(folder / "settings.json"); });
    ASSERT_TRUE(got) << c.name << ": " << got.error();
    EXPECT_EQ(*got, fmt::format("The settings could not be saved: settings.json: {} | {}", c.why, old_file)) << c.name;
  }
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

// Ctrl K toggles the palette even while its search field has the keyboard; the other
// shortcuts are left to the field then.
TEST(ShellApp, CtrlKClosesThePaletteFromItsFocusedField) {
  Harness h;
  h.create({}, h.env());
  h.frame();
  h.ui.key(GLFW_KEY_K, vantry::kModCtrl);
  h.frame();
  ASSERT_TRUE(h.app->palette.open);
  for (int i = 0; i < 3; ++i) h.frame();
  ASSERT_TRUE(ImGui::GetIO().WantTextInput);
  h.ui.key(GLFW_KEY_B, vantry::kModCtrl);
  h.ui.key(GLFW_KEY_N, vantry::kModCtrl);
  h.frame();
  EXPECT_TRUE(h.app->side_visible);
  EXPECT_FALSE(h.app->new_connection_open);
  EXPECT_TRUE(h.app->palette.open);
  h.ui.key(GLFW_KEY_K, vantry::kModCtrl);
  h.frame();
  EXPECT_FALSE(h.app->palette.open);
  // The closed field lets the keyboard go a frame later (the program draws frames after each
  // event); then, with nothing typing, Ctrl N opens the new-connection dialog.
  h.frame();
  h.frame();
  ASSERT_FALSE(ImGui::GetIO().WantTextInput);
  h.ui.key(GLFW_KEY_N, vantry::kModCtrl);
  h.frame();
  EXPECT_TRUE(h.app->new_connection_open);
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

// An App on the current headless context with no fonts, front ends of the demo and secrets
// in memory.
std::unique_ptr<korvel::App> bare_app(korv::MemorySecrets& secrets) {
  korvel::AppEnv env;
  env.secrets = [&secrets]() -> korv::SecretBackend& { return secrets; };
  env.install_fonts = false;
  env.repaint = [] {};
  return korvel::App::create({}, std::move(env));
}

TEST(ShellLayout, BelowNineHundredSixtyTheExplorerFloats) {
  for (float width : {959.0f, 960.0f}) {
    vantry::HeadlessUi ui(ImVec2(width, 700));
    korv::MemorySecrets secrets;
    auto app = bare_app(secrets);
    ui.raw_frame([&] { app->update(); });
    ui.raw_frame([&] { app->update(); });
    const bool overlay = ImGui::FindWindowByName("##korvel-explorer-overlay") != nullptr &&
                         ImGui::FindWindowByName("##korvel-explorer-overlay")->Active;
    EXPECT_EQ(app->compact, width < 960.0f) << width;
    EXPECT_EQ(overlay, width < 960.0f) << width;
  }
}

// The frame itself tells keyboard navigation from the pointer (the host here does not): Tab
// or an arrow shows the focus rings, a pointer press hides them, Escape leaves them as they are.
TEST(ShellLayout, KeyboardNavigationShowsFocusRingsAndAPressHidesThem) {
  vantry::HeadlessUi ui(ImVec2(1440, 834), true, false);
  korv::MemorySecrets secrets;
  auto app = bare_app(secrets);
  auto frame = [&] { ui.raw_frame([&] { app->update(); }); };
  frame();
  EXPECT_EQ(vantry::kit_focus_visible(), std::nullopt);
  ui.key(GLFW_KEY_TAB);
  frame();
  EXPECT_EQ(vantry::kit_focus_visible(), std::optional(true));
  ui.move({700, 400});
  ui.press(0);
  frame();
  ui.release(0);
  frame();
  EXPECT_EQ(vantry::kit_focus_visible(), std::optional(false));
  ui.key(GLFW_KEY_ESCAPE);
  frame();
  EXPECT_EQ(vantry::kit_focus_visible(), std::optional(false));
  ui.key(GLFW_KEY_DOWN);
  frame();
  EXPECT_EQ(vantry::kit_focus_visible(), std::optional(true));
  ui.key(GLFW_KEY_TAB);
  ui.press(0);
  frame();
  ui.release(0);
  frame();
  EXPECT_EQ(vantry::kit_focus_visible(), std::optional(false));  // a press in the same frame wins
}

}  // namespace
