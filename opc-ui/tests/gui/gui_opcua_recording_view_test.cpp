// A recording of the bench connection under Xvfb, made with the top bar's Record button and
// opened from the Recordings tab: its summary ends "· read-only", its Trace tab keeps the
// class filter across a switch to Chart and back, and "Copy folder path" puts the folder's
// path on the clipboard. A second recording cut short by SIGKILL opens after a restart with
// "This recording was not saved.".
#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <functional>

#include "gui_opcua.hpp"
#include "korv_test/ports.hpp"

namespace {

using namespace std::chrono_literals;
using namespace gui_opcua;
using korv_test::read_file;
namespace fs = std::filesystem;

std::string clipboard(const korv_test::GuiSession& gui) {
  auto r = gui.run({"xclip", "-o", "-selection", "clipboard"});
  return r.status.code == 0 ? r.out : std::string();
}

// The left stripe's buttons, top to bottom.
std::vector<korv_test::TraceText> stripe_buttons(const korv_test::GuiSession& gui) {
  std::vector<korv_test::TraceText> stripe;
  korv_test::wait_until(
      [&] {
        stripe.clear();
        for (const auto& t : gui.trace())
          if (t.role == "button" && t.x < 44) stripe.push_back(t);
        return stripe.size() >= 6;
      },
      60s);
  std::sort(stripe.begin(), stripe.end(), [](const auto& a, const auto& b) { return a.y < b.y; });
  return stripe;
}

// The Recordings side tab's row of the recording `name` clicked; the tab is opened first
// unless the program came back with it open (the side view is a setting, and a click on the
// open tab's button would close it).
bool open_recording_row(const korv_test::GuiSession& gui, const std::string& window, const std::string& name) {
  if (!gui.wait_for_text(name, 3s)) {
    const auto stripe = stripe_buttons(gui);
    if (stripe.size() < 6 || !gui.click_at(window, stripe[4].centre_x(), stripe[4].centre_y())) return false;
  }
  return gui.click_text(window, name, 60s).has_value();
}

// The text drawn that starts with `start`, waited for.
std::optional<korv_test::TraceText> text_starting(const korv_test::GuiSession& gui, std::string_view start,
                                                  std::chrono::milliseconds timeout) {
  std::optional<korv_test::TraceText> found;
  korv_test::wait_until(
      [&] {
        for (const auto& t : gui.trace())
          if (t.text.starts_with(start)) found = t;
        return found.has_value();
      },
      timeout);
  return found;
}

// `text` (of `role`, unless empty) clicked until `done` holds, three times at most: on a loaded
// machine a click can come before the program has seen the pointer arrive and be lost.
bool click_until(const korv_test::GuiSession& gui, const std::string& window, std::string_view text,
                 std::string_view role, const std::function<bool()>& done) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (!gui.click_text(window, text, 60s, role)) return false;
    if (korv_test::wait_until(done, attempt == 2 ? 60s : 10s)) return true;
  }
  return false;
}

// The top bar's record chip clicked until it shows it records ("REC 00:00" and on); on a loaded
// machine a click can come before the program has seen the pointer arrive and be lost.
bool start_recording(const korv_test::GuiSession& gui, const std::string& window) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (!gui.click_text(window, "Record", 60s, "button")) return false;
    if (text_starting(gui, "REC ", attempt == 2 ? 60s : 10s)) return true;
  }
  return false;
}

// The chip clicked again until the front end says the recording is saved.
bool stop_recording(const korv_test::GuiSession& gui, const std::string& window) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    const auto chip = text_starting(gui, "REC ", 5s);
    if (chip && !gui.click_on(window, *chip)) return false;
    if (gui.wait_for_text("Recording saved", attempt == 2 ? 60s : 10s)) return true;
  }
  return false;
}

// The recording folders under `root`, by name.
std::vector<std::string> folders_in(const fs::path& root) {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(root, ec))
    if (e.is_directory()) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// Where the program keeps its OPC UA recordings: the folder holding the one trace.pcapng found
// under the session's folders, searched for once a recording exists.
fs::path recordings_root(const korv_test::GuiSession& gui) {
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(gui.root(), ec); it != fs::recursive_directory_iterator(); it.increment(ec))
    if (it->path().filename() == "trace.pcapng") return it->path().parent_path().parent_path();
  return {};
}

struct BenchProgram {
  korv_test::GuiSession gui{{.window_manager = true, .ui_trace = true}};
  std::uint16_t port = static_cast<std::uint16_t>(korv_test::free_port());
  std::string window;

  std::string open() {
    fs::remove(gui.ready_file());
    fs::create_directories(gui.root() / "tmp");
    auto opened = korv_test::open_korvel(
        gui, {{"OPC_UI_SIM_PORT", std::to_string(port)}, {"TMPDIR", (gui.root() / "tmp").string()}}, {}, 30s);
    if (!opened) return opened.error();
    window = *opened;
    return {};
  }
};

TEST(GuiOpcuaRecordingView, RecordOpenTraceFilterClipboardAndAnUnfinishedRecording) {
  BenchProgram run;
  auto& gui = run.gui;
  ASSERT_EQ(run.open(), "");
  const std::string& window = run.window;
  ASSERT_EQ(connect_bench(gui, window), "") << read_file(gui.ui_trace_file());
  // The Simulator tab is the bench connection's: Record takes the active tab's connection.
  ASSERT_TRUE(start_recording(gui, window)) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(text_starting(gui, "REC 00:3", 45s)) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(stop_recording(gui, window)) << read_file(gui.ui_trace_file());

  const std::vector<std::string> saved = folders_in(recordings_root(gui));
  ASSERT_EQ(saved.size(), 1u) << recordings_root(gui);
  const std::string first = saved.front();
  ASSERT_TRUE(open_recording_row(gui, window, first)) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(korv_test::wait_until(
      [&] {
        for (const auto& t : gui.trace())
          if (t.text.starts_with("OPC UA simulator · ") && t.text.ends_with(" · read-only")) return true;
        return false;
      },
      60s))
      << read_file(gui.ui_trace_file());
  EXPECT_FALSE(trace_contains(gui, "This recording was not saved.")) << read_file(gui.ui_trace_file());
  gui.screenshot(window, "gui_opcua_recording_view");

  // The Trace tab: Browse / Call hides the Publishes, before and after a switch to Chart (a
  // filter set back to All would show them again at once: the bench publishes all the time).
  auto shown = [&](std::string_view text) { return [&gui, text] { return gui.wait_for_text(text, 0s).has_value(); }; };
  // The status row's count: the number drawn just left of "messages".
  auto caption = [&] {
    const auto texts = gui.trace();
    const korv_test::TraceText* word = korv_test::find_trace_text(texts, "messages");
    const korv_test::TraceText* number = nullptr;
    for (const auto& t : texts)
      if (word && std::abs(t.y - word->y) < 3 && t.x < word->x && (!number || t.x > number->x)) number = &t;
    return number ? number->text : std::string();
  };
  ASSERT_TRUE(click_until(gui, window, "Trace", "button", shown("Publish Response"))) << read_file(gui.ui_trace_file());
  const std::string all = caption();
  ASSERT_TRUE(click_until(gui, window, "Browse / Call", {}, [&] { return !shown("Publish Response")(); }))
      << read_file(gui.ui_trace_file());
  const std::string filtered = caption();
  EXPECT_FALSE(all.empty());
  EXPECT_NE(filtered, all);
  ASSERT_TRUE(click_until(gui, window, "Chart", "button", [&] { return wait_contains(gui, "the whole recording · ", 0s); }))
      << read_file(gui.ui_trace_file());
  ASSERT_TRUE(click_until(gui, window, "Trace", "button", [&] { return wait_contains(gui, " kept · newest first", 0s); }))
      << read_file(gui.ui_trace_file());
  EXPECT_FALSE(gui.wait_for_text("Publish Response", 2s)) << "the filter was reset";
  EXPECT_EQ(caption(), filtered);

  std::string path;
  EXPECT_TRUE(click_until(gui, window, "Copy folder path", {}, [&] {
    path = clipboard(gui);
    return path.ends_with("/" + first);
  })) << path;
  EXPECT_EQ(fs::path(path), recordings_root(gui) / first);
  EXPECT_TRUE(fs::exists(fs::path(path) / "trace.pcapng")) << path;
  const fs::path root = recordings_root(gui);

  // A second recording, cut by SIGKILL while it runs.
  ASSERT_TRUE(gui.click_text(window, "Simulator", 60s, "tab")) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(start_recording(gui, window)) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(text_starting(gui, "REC 00:05", 30s)) << read_file(gui.ui_trace_file());
  std::vector<std::string> now = folders_in(root);
  ASSERT_EQ(now.size(), 2u);
  const std::string second = now[0] == first ? now[1] : now[0];
  ::kill(gui.program().pid(), SIGKILL);
  // A killed sanitized program can take many seconds to be torn down on a loaded machine.
  ASSERT_TRUE(gui.program().wait_for(60s));

  ASSERT_EQ(run.open(), "");
  ASSERT_TRUE(open_recording_row(gui, window, second)) << second << "\n" << read_file(gui.ui_trace_file());
  EXPECT_TRUE(wait_contains(gui, "This recording was not saved.", 30s)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(wait_contains(gui, " · not saved · ")) << read_file(gui.ui_trace_file());
  gui.screenshot(window, "gui_opcua_recording_view_unfinished");
}

}  // namespace

namespace {

// `entry` chosen in the row menu of the explorer row starting with `row` (opened by a secondary
// click); false when the row or the entry does not show.
bool choose_in_row_menu(const korv_test::GuiSession& gui, const std::string& window, std::string_view row,
                        std::string_view entry) {
  const auto r = bench_site_row(gui, window, row);
  if (!r || !gui.click_on(window, *r, 0, 0, 60s, 3)) return false;
  const auto item = gui.wait_for_settled_text(entry, 60s, "menu-item");
  return item && gui.click_on(window, *item).has_value();
}

// One recording at a time: while "Line 1 bench" is recorded, "Record this server" on the
// bench connection says so and records nothing more; Line 1's own entry then reads "Stop
// recording" and stops it.
TEST(GuiOpcuaRecordingView, ASecondRecordingWaitsForTheFirstToStop) {
  ConnectedPlant plant;
  plant.environment = {{"OPC_UI_SIM_PORT", std::to_string(korv_test::free_port())}};
  ASSERT_EQ(plant.start(), "");
  auto& gui = plant.gui;
  const std::string& window = plant.window;
  ASSERT_EQ(connect_bench(gui, window), "") << read_file(gui.ui_trace_file());

  ASSERT_TRUE(choose_in_row_menu(gui, window, "Line 1 bench", "Record this server")) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.wait_for_text("Recording Line 1 bench", 60s)) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(text_starting(gui, "REC ", 60s)) << read_file(gui.ui_trace_file());

  ASSERT_TRUE(choose_in_row_menu(gui, window, "OPC UA simulator", "Record this server"))
      << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.wait_for_text("A recording is running", 60s)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(trace_contains(gui, "Stop Line 1 bench first: one recording at a time.")) << read_file(gui.ui_trace_file());
  gui.screenshot(window, "gui_opcua_recording_one_at_a_time");
  EXPECT_TRUE(text_starting(gui, "REC ", 5s)) << read_file(gui.ui_trace_file());
  EXPECT_FALSE(trace_contains(gui, "Recording OPC UA simulator")) << read_file(gui.ui_trace_file());

  ASSERT_TRUE(choose_in_row_menu(gui, window, "Line 1 bench", "Stop recording")) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(gui.wait_for_text("Recording saved", 60s)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(korv_test::wait_until([&] { return !text_starting(gui, "REC ", 0s); }, 30s))
      << read_file(gui.ui_trace_file());
}

}  // namespace
