// Ctrl+S on a fresh start, in an empty working folder under openbox: zenity's "Save the
// project" dialog offers plant-floor.korv.yaml there, Return writes it byte for byte as the
// built-in project's text (korv-fmt demo), the file becomes the first recent project, and the
// window shows the "Project saved" toast at the lower right over a 40-pt activity bar of
// seven buttons.
#include <gtest/gtest.h>

#include <unistd.h>

#include <thread>

#include "korv_test/gui_app.hpp"

namespace {

using namespace std::chrono_literals;
using korv_test::GuiSession;
using korv_test::have;
using korv_test::read_file;
using korv_test::TraceText;

// The program starts in `folder`: the working folder is inherited through posix_spawnp.
class WorkingFolder {
 public:
  explicit WorkingFolder(const std::filesystem::path& folder) : old_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  ~WorkingFolder() {
    std::error_code ec;
    std::filesystem::current_path(old_, ec);
  }
  WorkingFolder(const WorkingFolder&) = delete;
  WorkingFolder& operator=(const WorkingFolder&) = delete;

 private:
  std::filesystem::path old_;
};

TEST(GuiFrameSave, CtrlSSavesTheBuiltInProjectIntoTheWorkingFolder) {
  if (!have("zenity")) GTEST_SKIP() << "zenity is not installed";
  GuiSession gui({.window_manager = true, .ui_trace = true});
  const auto work = gui.root() / "work";
  std::filesystem::create_directories(work);
  const auto saved = std::filesystem::canonical(work) / "plant-floor.korv.yaml";
  {
    WorkingFolder cwd(work);
    gui.start();
  }
  auto window = korv_test::wait_for_korvel(gui);
  ASSERT_TRUE(window) << window.error();
  auto& program = gui.program();
  auto size = gui.window_size(*window);
  ASSERT_TRUE(size);
  ASSERT_TRUE(gui.wait_for_text("Workspace")) << read_file(gui.ui_trace_file());

  const auto dialog = korv_test::open_dialog(gui, *window, "ctrl+s", "Save the project");
  ASSERT_TRUE(dialog) << dialog.error();
  EXPECT_TRUE(std::filesystem::is_empty(work));
  // Return once the dialog takes keys, again while it stays open without the file.
  ASSERT_TRUE(korv_test::answer_dialog(gui, *dialog, {{"key", "Return"}}, [&] {
    std::error_code ec;
    return std::filesystem::exists(saved, ec) && std::filesystem::file_size(saved, ec) > 0;
  })) << read_file(gui.program_stderr());

  // The file, exactly the built-in project's text.
  ASSERT_TRUE(korv_test::wait_for_file(saved, 60s)) << read_file(gui.program_stderr());
  auto demo = korv_test::run_capture({KORV_FMT, "demo"});
  ASSERT_EQ(demo.status.code, 0) << demo.err;
  const auto expected = gui.root() / "demo.korv.yaml";
  korv_test::write_file(expected, demo.out);
  auto same = korv_test::run_capture({"cmp", expected.string(), saved.string()});
  EXPECT_EQ(same.status.code, 0) << same.out << same.err;
  {
    // The project's register maps follow it into its folder, where a Modbus front end keeps them.
    std::vector<std::string> entries;
    for (const auto& e : std::filesystem::directory_iterator(work)) {
      if (e.path().filename() == "maps" && e.is_directory()) continue;
      entries.push_back(e.path().filename().string());
    }
    EXPECT_EQ(entries, std::vector<std::string>{"plant-floor.korv.yaml"}) << "only the project, no temporary file left beside it";
  }

  // The toast, at the lower right once it has slid in: its title rests 81 px above the window's
  // bottom edge, its path on the line below.
  const double W = size->width, H = size->height;
  auto placed = [&](const TraceText& t) {
    return t.x >= W - 372 && t.x + t.w <= W - 16 && t.y >= H - 90 && t.y + t.h <= H;
  };
  std::optional<TraceText> toast;
  korv_test::wait_until(
      [&] {
        auto texts = gui.trace();
        const TraceText* t = korv_test::find_trace_text(texts, "Project saved", "toast");
        if (t != nullptr) toast = *t;
        return t != nullptr && placed(*t);
      },
      60s);
  ASSERT_TRUE(toast) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(placed(*toast)) << "x " << toast->x << " y " << toast->y << " w " << toast->w << " h " << toast->h
                              << " in " << W << "x" << H;

  // The activity bar: seven buttons, all inside its 40 points.
  const auto texts = gui.trace();
  std::size_t buttons = 0;
  for (const auto& t : texts) {
    if (t.role != "button") continue;
    if (t.x >= 0 && t.x + t.w <= 40 && t.y >= 40 && t.y + t.h <= H - 26) ++buttons;
  }
  EXPECT_EQ(buttons, 7u) << read_file(gui.ui_trace_file());
  gui.screenshot(*window, "gui_frame_save");

  // The settings name it as the first recent project, by its absolute path.
  const auto settings = gui.config_dir() / "settings.json";
  EXPECT_EQ(korv_test::wait_for_setting(settings, ".recent_projects[0]", saved.string(), 60s, korv_test::JqText::raw),
            saved.string());

  auto status = program.stop(30s);
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->exited);
  EXPECT_EQ(status->code, 0);
}

}  // namespace
