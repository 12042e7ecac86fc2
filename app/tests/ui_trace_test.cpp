// The UI trace writer: the latest frame's texts at most twice a second, the held frame
// brought to the file by a repaint, the file written by a thread of its own that no frame
// waits for, one warning for a path that cannot be written, and nothing at all in the App's
// frames while KORVEL_UI_TRACE is unset.
#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "korv/log.hpp"
#include "korv/write_file.hpp"
#include "korv_test/gui_trace.hpp"
#include "korv_test/temp_dir.hpp"
#include "shell_harness.hpp"
#include "ui_trace.hpp"
#include "korv_test/process.hpp"
#include "vantry/headless.hpp"
#include "vantry/inputs.hpp"
#include "vantry/paint.hpp"
#include "vantry/record.hpp"

namespace {

using namespace std::chrono_literals;
using korvel::UiTrace;

struct Rig {
  vantry::HeadlessUi ui;
  UiTrace::Time now = UiTrace::Time(std::chrono::seconds(100));
  std::vector<std::string> writes;
  std::vector<double> repaints;
  std::unique_ptr<UiTrace> trace;

  explicit Rig(std::function<std::expected<void, std::error_code>(const std::filesystem::path&, std::string_view)>
                   write = {}) {
    UiTrace::Hooks hooks;
    hooks.now = [this] { return now; };
    hooks.repaint = [this](double s) { repaints.push_back(s); };
    if (write) {
      hooks.write = std::move(write);
    } else {
      hooks.write = [this](const std::filesystem::path&, std::string_view bytes) -> std::expected<void, std::error_code> {
        writes.emplace_back(bytes);
        return {};
      };
    }
    trace = UiTrace::from_env("/trace/ui.jsonl", std::move(hooks));
  }
  // One frame at `at` ms after the start that draws `text` (nothing when empty), and the
  // writer's work for it done.
  void frame(int at_ms, std::string text, float scale = 1.0f) {
    draw(at_ms, std::move(text), scale);
    trace->flush();
  }
  // The frame alone: what it handed over may not be written yet.
  void draw(int at_ms, std::string text, float scale = 1.0f) {
    now = UiTrace::Time(std::chrono::seconds(100)) + std::chrono::milliseconds(at_ms);
    ui.raw_frame(
        [&] {
          trace->frame_begins();
          EXPECT_TRUE(trace->failed() || vantry::kit_recording());
          if (!text.empty())
            vantry::Painter::foreground().text({10, 20}, vantry::proportional(13), vantry::palette_dark()[vantry::Role::text],
                                               text);
          trace->frame_ended(scale);
          EXPECT_FALSE(vantry::kit_recording());
        },
        false);
  }
};

std::vector<std::string> texts_of(const std::string& lines) {
  std::vector<std::string> out;
  const auto parsed = korv_test::parse_ui_trace(lines);
  if (!parsed) return {"(not a trace)"};
  for (const auto& t : *parsed) out.push_back(t.text);
  return out;
}

TEST(UiTraceWriter, OnlyWhenTheVariableNamesAFile) {
  EXPECT_EQ(UiTrace::from_env(nullptr), nullptr);
  EXPECT_EQ(UiTrace::from_env(""), nullptr);
  auto trace = UiTrace::from_env("/tmp/x/ui.jsonl");
  ASSERT_NE(trace, nullptr);
  EXPECT_EQ(trace->path(), "/tmp/x/ui.jsonl");
}

TEST(UiTraceWriter, TwiceASecondAndTheLastFrameAlwaysReachesTheFile) {
  Rig rig;
  rig.frame(0, "Alpha");
  ASSERT_EQ(rig.writes.size(), 1u);
  EXPECT_EQ(texts_of(rig.writes[0]), std::vector<std::string>{"Alpha"});
  EXPECT_TRUE(rig.repaints.empty());
  // Within the limit the frames are held back, with a repaint at its end.
  rig.frame(100, "Beta");
  rig.frame(200, "Gamma");
  EXPECT_EQ(rig.writes.size(), 1u);
  ASSERT_EQ(rig.repaints.size(), 2u);
  EXPECT_NEAR(rig.repaints[0], 0.4, 1e-9);
  EXPECT_NEAR(rig.repaints[1], 0.3, 1e-9);
  // A frame without a paint keeps the held one, which the repainted frame then writes.
  rig.frame(300, "");
  rig.frame(500, "Gamma");
  ASSERT_EQ(rig.writes.size(), 2u);
  EXPECT_EQ(texts_of(rig.writes[1]), std::vector<std::string>{"Gamma"});
  rig.frame(700, "");
  EXPECT_EQ(rig.writes.size(), 2u);
  // Held back and then drawing nothing more: the repaint's frame writes the held texts.
  rig.frame(800, "Delta");
  EXPECT_EQ(rig.writes.size(), 2u);
  rig.frame(1000, "");
  ASSERT_EQ(rig.writes.size(), 3u);
  EXPECT_EQ(texts_of(rig.writes[2]), std::vector<std::string>{"Delta"});
  // The same texts again are not written again, and ask for no repaint.
  const std::size_t repaints = rig.repaints.size();
  rig.frame(1100, "Delta");
  rig.frame(1700, "Delta");
  EXPECT_EQ(rig.writes.size(), 3u);
  EXPECT_EQ(rig.repaints.size(), repaints);
}

// The frames go on while the file is written: a write that has not returned holds no frame
// back, the newest frame handed meanwhile takes the place of an older one, and the trace's
// end writes what it still holds.
TEST(UiTraceWriter, FramesGoOnWhileTheFileIsWritten) {
  std::promise<void> release, entered;
  std::shared_future<void> released = release.get_future().share();
  bool first = true;
  std::mutex mutex;
  std::vector<std::string> writes;
  std::thread::id writer;
  Rig rig([&](const std::filesystem::path&, std::string_view bytes) -> std::expected<void, std::error_code> {
    if (std::exchange(first, false)) entered.set_value();
    released.wait();
    std::lock_guard lock(mutex);
    writer = std::this_thread::get_id();
    writes.emplace_back(bytes);
    return {};
  });
  rig.draw(0, "Alpha");
  entered.get_future().wait();
  rig.draw(600, "Beta");
  rig.draw(1200, "Gamma");
  rig.draw(1800, "Delta");
  release.set_value();
  rig.trace->flush();
  {
    std::lock_guard lock(mutex);
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(texts_of(writes.front()), std::vector<std::string>{"Alpha"});
    EXPECT_EQ(texts_of(writes.back()), std::vector<std::string>{"Delta"});
    EXPECT_NE(writer, std::this_thread::get_id());
  }
  // A frame handed over just before the end is in the file once the trace is gone.
  rig.draw(2400, "Epsilon");
  rig.trace.reset();
  std::lock_guard lock(mutex);
  EXPECT_EQ(texts_of(writes.back()), std::vector<std::string>{"Epsilon"});
}

// The same paints in a window of another scale are other pixels, so the file follows them.
TEST(UiTraceWriter, TheSameTextsAtAnotherScaleAreWrittenAgain) {
  Rig rig;
  rig.frame(0, "Alpha");
  rig.frame(600, "Alpha", 2.0f);
  ASSERT_EQ(rig.writes.size(), 2u);
  const auto one = korv_test::parse_ui_trace(rig.writes[0]);
  const auto two = korv_test::parse_ui_trace(rig.writes[1]);
  ASSERT_TRUE(one && two);
  ASSERT_EQ(one->size(), 1u);
  ASSERT_EQ(two->size(), 1u);
  EXPECT_EQ(two->front().text, "Alpha");
  EXPECT_NE(one->front().x, two->front().x);
  rig.frame(1200, "Alpha", 2.0f);
  EXPECT_EQ(rig.writes.size(), 2u);
}

TEST(UiTraceWriter, TheFileIsWrittenWhole) {
  korv_test::TempDir dir("korvel-ui-trace");
  auto trace = UiTrace::from_env((dir / "deep" / "ui.jsonl").c_str());
  ASSERT_NE(trace, nullptr);
  vantry::HeadlessUi ui;
  ui.raw_frame(
      [&] {
        trace->frame_begins();
        vantry::Painter::foreground().text({10, 20}, vantry::proportional(13), vantry::palette_dark()[vantry::Role::text],
                                           "Quote \" and Grüße");
        trace->frame_ended();
      },
      false);
  trace->flush();
  auto texts = korv_test::read_ui_trace(dir / "deep" / "ui.jsonl");
  ASSERT_TRUE(texts.has_value());
  ASSERT_EQ(texts->size(), 1u);
  EXPECT_EQ(texts->front().text, "Quote \" and Grüße");
  EXPECT_FALSE(std::filesystem::exists(dir / "deep" / "ui.jsonl.tmp"));
}

// A typed password reaches the trace file only as its mask.
TEST(UiTraceWriter, APasswordFieldLeavesOnlyItsMaskInTheFile) {
  const std::string secret = "Valve-Open-93";
  korv_test::TempDir dir("korvel-ui-trace");
  const auto file = dir / "ui.jsonl";
  auto trace = UiTrace::from_env(file.c_str());
  ASSERT_NE(trace, nullptr);
  vantry::HeadlessUi ui;
  std::string password;
  vantry::Response field;
  auto body = [&] { field = vantry::kit_text_field(password, "Password", false, 240, true); };
  ui.frame(body, false);
  ui.click(field.rect.GetCenter(), body);
  for (char c : secret) ui.events().character(static_cast<unsigned char>(c));
  ui.frame(body, false);
  ASSERT_EQ(password, secret);
  ui.advance(1.0);
  ui.frame(
      [&] {
        trace->frame_begins();
        body();
        trace->frame_ended();
      },
      false);
  trace->flush();
  auto texts = korv_test::read_ui_trace(file);
  ASSERT_TRUE(texts.has_value());
  const auto* mask = korv_test::find_trace_text(*texts, std::string(secret.size(), '*'));
  ASSERT_NE(mask, nullptr) << korv_test::read_file(file);
  EXPECT_EQ(mask->role, "password");
  EXPECT_EQ(korv_test::run_capture({"grep", "-c", secret, file.string()}).out, "0\n");
  EXPECT_EQ(korv_test::run_capture({"grep", "-c", "Valve", file.string()}).out, "0\n");
}

TEST(UiTraceWriter, APathThatCannotBeWrittenWarnsOnceAndStops) {
  korv_test::TempDir dir("korvel-ui-trace");
  const auto log = dir / "korvel.log";
  korv::install_logger(*korv::LogFilter::parse("warn"), log);
  korv_test::write_file(dir / "plain-file", "not a folder");
  const auto target = dir / "plain-file" / "ui.jsonl";
  int attempts = 0;
  Rig rig([&](const std::filesystem::path&, std::string_view bytes) {
    ++attempts;
    return korv::write_text_file(target, bytes);
  });
  for (int i = 0; i < 8; ++i) rig.frame(i * 700, "Frame " + std::to_string(i));
  EXPECT_EQ(attempts, 1);
  EXPECT_TRUE(rig.trace->failed());
  const std::string text = korv_test::read_file(log);
  std::size_t count = 0;
  for (auto at = text.find("korvel::ui_trace: the UI trace was not written: "); at != std::string::npos;
       at = text.find("korvel::ui_trace: the UI trace was not written: ", at + 1))
    ++count;
  EXPECT_EQ(count, 1u) << text;
  EXPECT_NE(text.find("path=" + rig.trace->path().string()), std::string::npos) << text;
  EXPECT_NE(text.find(" WARN "), std::string::npos) << text;
}

// The App's frames with KORVEL_UI_TRACE unset: the kit records nothing.
TEST(UiTraceWriter, AppFramesWithoutTheVariableRecordNothing) {
  korv_test::TempDir dir("korvel-ui-trace");
  shell_test::Harness h;
  h.create({}, h.env());
  vantry::kit_record_clear();
  bool recorded = false;
  for (int i = 0; i < 5; ++i) {
    h.ui.raw_frame(
        [&] {
          h.app->update();
          recorded = recorded || vantry::kit_recording();
        },
        false);
    h.advance_ms(100);
  }
  EXPECT_FALSE(recorded);
  EXPECT_TRUE(vantry::kit_recorded().empty());
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

}  // namespace
