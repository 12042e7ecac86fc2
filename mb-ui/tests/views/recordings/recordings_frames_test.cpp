// Headless frames of the recordings view: the list, the banner's Stop, and the delete
// confirmation closed by Escape, the backdrop and Cancel without deleting, and Delete removing
// exactly the pending session's files.
#include <fstream>

#include <gtest/gtest.h>
#include <GLFW/glfw3.h>

#include "korv_test/temp_dir.hpp"
#include "views/recordings/recordings_model.hpp"
#include "vantry/headless.hpp"
#include "vantry/record.hpp"

namespace mb::ui {
namespace {

namespace fs = std::filesystem;

void write(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

const vantry::DrawRecord* last_text(std::string_view text) {
  const vantry::DrawRecord* found = nullptr;
  for (const auto& r : vantry::kit_recorded()) {
    if (r.kind == vantry::DrawKind::text && r.text == text) found = &r;
  }
  return found;
}

struct Fixture {
  korv_test::TempDir dir{"mb-rec-frames"};
  vantry::HeadlessUi ui{{1280, 800}};
  engine::SharedModel model;
  std::vector<engine::ModbusEngineCommand> commands;
  std::vector<korv::WorkbenchRequest> requests;
  RecordingsViewState state;
  std::optional<std::string> decoder;
  std::optional<std::string> shell_recording;

  Fixture() {
    write(dir / "plc-20240307-090512-readings.csv", "time,unit\n1,1\n");
    write(dir / "plc-20240307-090512-frames.txt", "TX unit=1 fc=03 01 03 00 00 00 02 C4 0B\n");
    write(dir / "plc-20240306-080000-readings.csv", "time,unit\n");
    write(dir / "plc-20240306-080000-frames.txt", "x\n");
    fs::last_write_time(dir / "plc-20240306-080000-readings.csv", fs::file_time_type::clock::now() - std::chrono::hours(24));
    fs::last_write_time(dir / "plc-20240306-080000-frames.txt", fs::file_time_type::clock::now() - std::chrono::hours(24));
  }
  std::function<void()> body() {
    return [this] {
      ModbusViewContext ctx{model, vantry::palette_dark(), 5'000'000, AddressNotation::Protocol, true, commands,
                            requests, nullptr, dir.path(), nullptr, {}, {}, shell_recording};
      mb_recordings_view(ctx, state, decoder);
    };
  }
  void frame() { ui.frame(body()); }
  void click(const vantry::DrawRecord* r) {
    ASSERT_NE(r, nullptr);
    const ImVec2 at{(r->min.x + r->max.x) / 2, (r->min.y + r->max.y) / 2};
    click_at(at);
  }
  void click_at(ImVec2 at) {
    ui.move(at);
    frame();
    ui.click(at, body());
    frame();
  }
  std::size_t files() const {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& f : fs::directory_iterator(dir.path())) ++n;
    return n;
  }
  void open_dialog() {
    frame();
    frame();
    click(vantry::kit_find_text("Delete"));
    frame();
    ASSERT_TRUE(state.pending_delete);
    ASSERT_NE(vantry::kit_find_text("Delete recording?"), nullptr);
  }
};

TEST(RecordingsFrames, ListAndInspector) {
  Fixture f;
  f.frame();
  f.frame();
  EXPECT_NE(vantry::kit_find_text("recordings"), nullptr);
  EXPECT_NE(vantry::kit_find_text("plc-20240307-090512"), nullptr);
  EXPECT_NE(vantry::kit_find_text("plc-20240306-080000"), nullptr);
  EXPECT_EQ(f.state.sessions.front().name, "plc-20240307-090512") << "newest first";
  EXPECT_EQ(vantry::kit_find_text("Copy"), nullptr);
  f.click(vantry::kit_find_text("Open in decoder"));
  EXPECT_EQ(f.decoder, "01 03 00 00 00 02 C4 0B");
}

TEST(RecordingsFrames, EscapeBackdropAndCancelCloseWithoutDeleting) {
  Fixture f;
  f.open_dialog();
  f.ui.key(GLFW_KEY_ESCAPE);
  f.frame();
  f.frame();
  EXPECT_FALSE(f.state.pending_delete);

  f.open_dialog();
  f.click_at({8, 790});  // the backdrop
  f.frame();
  EXPECT_FALSE(f.state.pending_delete);

  f.open_dialog();
  f.click(last_text("Cancel"));
  EXPECT_FALSE(f.state.pending_delete);
  EXPECT_EQ(f.files(), 4u);
}

TEST(RecordingsFrames, DeleteRemovesExactlyThePendingSession) {
  Fixture f;
  f.open_dialog();
  EXPECT_EQ(f.state.pending_delete->name, "plc-20240307-090512");
  // A recording that ends meanwhile shifts the list; the request keeps its session.
  write(f.dir / "plc-20240308-000000-readings.csv", "h\n");
  f.state.sessions.insert(f.state.sessions.begin(), RecordingSession{});
  f.click(last_text("Delete"));
  EXPECT_FALSE(f.state.pending_delete);
  EXPECT_FALSE(fs::exists(f.dir / "plc-20240307-090512-readings.csv"));
  EXPECT_FALSE(fs::exists(f.dir / "plc-20240307-090512-frames.txt"));
  EXPECT_TRUE(fs::exists(f.dir / "plc-20240306-080000-readings.csv"));
  EXPECT_TRUE(fs::exists(f.dir / "plc-20240306-080000-frames.txt"));
  EXPECT_TRUE(fs::exists(f.dir / "plc-20240308-000000-readings.csv"));
  ASSERT_FALSE(f.requests.empty());
  EXPECT_EQ(std::get<korv::request::Notice>(f.requests.back()).title, "Recording deleted");
  EXPECT_EQ(f.state.sessions.size(), 2u) << "rescanned";
}

TEST(RecordingsFrames, BannerStopQueuesStopRecording) {
  Fixture f;
  f.model.recording = engine::RecordingInfo{"plc", f.dir.path().string(), 1'000'000, 1234, 56};
  f.shell_recording = "plc";
  f.frame();
  f.frame();
  bool detail = false;
  for (const auto& r : vantry::kit_recorded()) {
    if (r.text.find("plc \u00B7 1,234 readings \u00B7 56 frames \u00B7 00:00:04") != std::string::npos) detail = true;
  }
  EXPECT_TRUE(detail);
  f.click(vantry::kit_find_text("Stop"));
  ASSERT_EQ(f.commands.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<engine::cmd::StopRecording>(f.commands[0]));
  // The workbench's own recording state stops with it.
  ASSERT_EQ(f.requests.size(), 1u);
  EXPECT_EQ(std::get<korv::request::ToggleRecording>(f.requests[0]).connection, "plc");
}

}  // namespace
}  // namespace mb::ui
