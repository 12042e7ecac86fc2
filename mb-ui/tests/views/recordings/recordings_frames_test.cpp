// Headless frames of the recordings view: the list, the banner's Stop, and the delete
// confirmation closed by Escape, the backdrop and Cancel without deleting, and Delete removing
// exactly the pending session's files.
#include <fstream>
#include <functional>

#include <gtest/gtest.h>
#include <GLFW/glfw3.h>

#include "korv_test/temp_dir.hpp"
#include "views/recordings/recordings_model.hpp"
#include "vantry/headless.hpp"
#include "vantry/record.hpp"

namespace mb::ui {
namespace {

namespace fs = std::filesystem;

// Runs the recordings view on real files in a temporary folder and checks the painted frames, the
// files on disk and the queues the view fills. The fixture writes two sessions of two files each,
// a readings CSV and a frame log, and body() hands the view the folder, the model and both queues
// in each frame. Clicks are aimed at records of the last painted frame, so a frame must be drawn
// before something is looked up. The view answers through its state, the decoder text, engine
// commands or workbench requests, and the tests read those afterwards.
void write(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// Keeps the last exact match because the dialog is painted over the view: with it open, "Delete"
// is on screen twice and the later one belongs to the dialog.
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
    // Sets the older session back a day, so the write times agree with the dates in the names and
    // the order of the list does not hang on how fast the files were written.
    fs::last_write_time(dir / "plc-20240306-080000-readings.csv", fs::file_time_type::clock::now() - std::chrono::hours(24));
    fs::last_write_time(dir / "plc-20240306-080000-frames.txt", fs::file_time_type::clock::now() - std::chrono::hours(24));
  }
  std::function<void()> body() {
    return [this] {
      // The time handed to the view is fixed at 5'000'000, which makes the elapsed time in the
      // banner the same on each run.
      ModbusViewContext ctx{model, vantry::palette_dark(), 5'000'000, AddressNotation::Protocol, true, commands,
                            requests, nullptr, dir.path(), nullptr, {}, {}, shell_recording};
      mb_recordings_view(ctx, state, decoder);
    };
  }
  void frame() { ui.frame(body()); }
  void click(const vantry::DrawRecord* r) {
    // A failed ASSERT leaves only this helper, not the test that called it, so a missing button is
    // reported here and the test's later checks still run.
    ASSERT_NE(r, nullptr);
    const ImVec2 at{(r->min.x + r->max.x) / 2, (r->min.y + r->max.y) / 2};
    click_at(at);
  }
  void click_at(ImVec2 at) {
    // The pointer is moved and a frame drawn before the press, so the view has seen it hover there
    // first.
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
    // With the dialog still closed, this finds the view's own Delete button, which only asks;
    // nothing is removed until the dialog's button is pressed.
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
  // Only the frame's bytes arrive: the log line's "TX unit=1 fc=03" is dropped, and the 03 of
  // "fc=03" is not taken for a byte.
  EXPECT_EQ(f.decoder, "01 03 00 00 00 02 C4 0B");
}

// Open in decoder on a frame log that cannot be read says what the system said, file named; a
// log whose only frame lies past the searched head has no frame to decode.
TEST(RecordingsFrames, OpenInDecoderTellsWhyTheLogGaveNoFrame) {
  const std::string log = "plc-20240307-090512-frames.txt";
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> make;  // turns the listed log into the case's
    std::string title;
    std::string detail;  // after the log's path and ": ", or the whole detail when no path is named
    bool names_path = true;
  };
  // The head that is searched ends before the frame in the last case: 262'144 filler characters
  // and a line break come first.
  const Case cases[] = {
      {"a folder in the log's place", [](const fs::path& p) {
         fs::remove(p);
         fs::create_directory(p);
       },
       "Could not read the frame log", "Is a directory"},
      {"a log removed since the scan", [](const fs::path& p) { fs::remove(p); }, "Could not read the frame log",
       "No such file or directory"},
      {"a frame past the head", [](const fs::path& p) { write(p, std::string(262'144, 'x') + "\n01 03 00 00 00 02 C4 0B\n"); },
       "No frame to decode", "The frame log has no hex frame yet", false},
  };
  for (const auto& c : cases) {
    Fixture f;
    f.frame();
    f.frame();
    // Done after the frames have listed the session, so the view still offers a log that has
    // changed or gone since.
    c.make(f.dir / log);
    // Cleared so that the one request counted below must come from the click.
    f.requests.clear();
    f.click(vantry::kit_find_text("Open in decoder"));
    EXPECT_FALSE(f.decoder) << c.what;
    ASSERT_EQ(f.requests.size(), 1u) << c.what;
    const auto* notice = std::get_if<korv::request::Notice>(&f.requests[0]);
    ASSERT_NE(notice, nullptr) << c.what;
    EXPECT_EQ(notice->title, c.title) << c.what;
    EXPECT_EQ(notice->detail, c.names_path ? (f.dir / log).string() + ": " + c.detail : c.detail) << c.what;
  }
}

// An empty folder: 0 recordings, and the empty state says how recordings come and where they land.
TEST(RecordingsFrames, AnEmptyFolderSaysHowToRecordAndWhere) {
  Fixture f;
  // The entries are copied into a vector first, so no file is removed while the folder is still
  // being walked.
  for (const auto& e : std::vector<fs::directory_entry>(fs::directory_iterator(f.dir.path()), {})) fs::remove(e.path());
  f.frame();
  f.frame();
  EXPECT_NE(vantry::kit_find_text("No recordings yet"), nullptr);
  EXPECT_NE(vantry::kit_find_text("0"), nullptr);
  EXPECT_NE(vantry::kit_find_text("recordings"), nullptr);
  bool said = false;
  for (const auto& r : vantry::kit_recorded()) {
    if (r.kind != vantry::DrawKind::text || !r.text.starts_with("Press Record")) continue;
    std::string text = r.text;
    // The painted text may hold line breaks where it wrapped, at places that depend on the
    // folder's length; without them it compares as one sentence.
    std::erase(text, '\n');  // a wrapped row keeps the blank it broke after
    EXPECT_EQ(text, "Press Record in the toolbar to save a CSV of readings and a frame log per session. They land in " +
                        f.dir.path().string() + ".");
    said = true;
  }
  EXPECT_TRUE(said);
}

TEST(RecordingsFrames, EscapeBackdropAndCancelCloseWithoutDeleting) {
  Fixture f;
  f.open_dialog();
  // Each way of closing starts from a newly opened dialog, and open_dialog checks that the pending
  // session is set again.
  f.ui.key(GLFW_KEY_ESCAPE);
  f.frame();
  f.frame();
  EXPECT_FALSE(f.state.pending_delete);

  f.open_dialog();
  // A point near the bottom left corner of the 1280 by 800 window, well away from the dialog.
  f.click_at({8, 790});  // the backdrop
  f.frame();
  EXPECT_FALSE(f.state.pending_delete);

  f.open_dialog();
  f.click(last_text("Cancel"));
  EXPECT_FALSE(f.state.pending_delete);
  // Checked once at the end: two sessions of two files each, so all three ways of closing left the
  // folder alone.
  EXPECT_EQ(f.files(), 4u);
}

TEST(RecordingsFrames, DeleteRemovesExactlyThePendingSession) {
  Fixture f;
  f.open_dialog();
  EXPECT_EQ(f.state.pending_delete->name, "plc-20240307-090512");
  // A recording that ends meanwhile shifts the list; the request keeps its session.
  write(f.dir / "plc-20240308-000000-readings.csv", "h\n");
  // Moves the pending session from index 0 to 1. A delete that went by position would now hit the
  // empty session, so the files checked below show that it goes by the session itself.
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
  // The two left are the sessions still on disk: the one of 20240306 and the one of 20240308
  // written above.
  EXPECT_EQ(f.state.sessions.size(), 2u) << "rescanned";
}

TEST(RecordingsFrames, BannerStopQueuesStopRecording) {
  Fixture f;
  // Started at 1'000'000 against the view's fixed time of 5'000'000: the difference of four
  // million microseconds is the banner's 00:00:04. The count 1234 is shown with a thousands
  // separator.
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
  // One click fills both queues: the engine gets the stop command and the workbench a toggle for
  // the same connection.
  ASSERT_EQ(f.commands.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<engine::cmd::StopRecording>(f.commands[0]));
  // The workbench's own recording state stops with it.
  ASSERT_EQ(f.requests.size(), 1u);
  EXPECT_EQ(std::get<korv::request::ToggleRecording>(f.requests[0]).connection, "plc");
}

}  // namespace
}  // namespace mb::ui
