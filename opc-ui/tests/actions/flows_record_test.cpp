// The recording control through the real engine: the shell's selection held for 3 s records
// line1 into a folder capinfos reads; a recording whose connection is disconnected midway is
// saved as well and listed.
#include <filesystem>

#include "flows_peer.hpp"
#include "module_run.hpp"
#include "actions/pages.hpp"
#include "opc/recording/library.hpp"
#include "actions/recording_control.hpp"
#include "views/recordings/list.hpp"

namespace opc::ui {
namespace {

using testing::WorkbenchRun;
using namespace std::chrono_literals;

// Records live server traffic and checks what reaches the disk and which notices are raised. The
// first two tests drive the recording control directly: the fixture hands it a fresh
// RecordingFrame on each pass, while the control's own state and the notices carry over. The third
// test sends the same selection through the module's frames, then opens and closes the recording's
// page. A connection has to be up before the selection is made, and frames must go on after the
// selection ends, since the saved notice comes out of one of those passes.
struct RecordRun : WorkbenchRun {
  RecordingControl control;
  LinkFlowEngine engine{link};
  std::vector<korv::WorkbenchRequest> requests;
  std::filesystem::path root = dir / "recordings";
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();

  void frame() {
    refresh_live_model(cache, link);
    RecordingFrame f;
    f.engine = &engine;
    f.model = &cache.model;
    f.root = root;
    // Seconds since the fixture was built, taken from the steady clock, so the time given to the
    // control cannot jump back.
    f.gui_now = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    f.requests = &requests;
    run_recording_control(control, f);
  }
  // Looks through the notices of the whole run, since the fixture does not empty requests between
  // frames. The title must match exactly.
  bool noticed(std::string_view title) const {
    for (const auto& r : requests) {
      if (const auto* n = std::get_if<korv::request::Notice>(&r); n != nullptr && n->title == title) return true;
    }
    return false;
  }
  // The recording folders under the root.
  std::vector<std::filesystem::path> folders() const {
    std::vector<std::filesystem::path> out;
    std::error_code ec;
    // With an error code the iterator becomes the end when the root cannot be opened, so a missing
    // folder gives an empty list and not an exception.
    for (const auto& e : std::filesystem::directory_iterator(root, ec)) out.push_back(e.path());
    return out;
  }
};

// The packet count capinfos reads in a pcapng file; -1 when it cannot read it.
long long packets_in(const std::filesystem::path& file) {
  // -M keeps the count a plain number; in the short form 12345 packets would print as 12 k and be
  // read back as 12.
  const auto info = korv_test::run_capture({"capinfos", "-c", "-M", file.string()});
  const auto at = info.out.find("Number of packets:");
  if (at == std::string::npos) {
    ADD_FAILURE() << info.out << info.err;
    return -1;
  }
  // 18 is the length of the label searched for above; stoll then skips the blanks before the
  // digits.
  return std::stoll(info.out.substr(at + 18));
}

// Accepts the six characters of line1- and ten digits, such as line1-0123456789. The size is
// checked first, so begin() + 6 below stays inside the string.
bool folder_name_ok(const std::string& name) {
  if (name.size() != 16 || !name.starts_with("line1-")) return false;
  return std::all_of(name.begin() + 6, name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

TEST(FlowsRecord, ASelectionHeldThreeSecondsIsSaved) {
  RecordRun run;
  ASSERT_TRUE(run.connect()) << run.server.output();
  std::filesystem::create_directories(run.root);
  const SubId sub = run.link.engine.handle()->create_subscription(run.conn, 100, {ItemRequest{ItemHandle{1}, NodeId::string(2, "Line1.P101.Speed"), std::nullopt, 100, 10, true}});
  // The subscription was made on the engine's handle, so the test enters it in the session itself,
  // under the id it got back.
  run.link.sessions[0].subscriptions.push_back({sub, "Fast", false});
  run.control.wanted = "line1";
  const auto until = std::chrono::steady_clock::now() + 3s;
  while (std::chrono::steady_clock::now() < until) {
    run.frame();
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_TRUE(run.noticed("Recording Line 1 bench"));
  run.control.wanted.reset();
  // Clearing the selection only asks for the end; the frames have to keep running until the notice
  // tells that the folder is written.
  ASSERT_TRUE(run.frames_until([&] { run.frame(); }, [&] { return run.noticed("Recording saved"); }));
  const auto folders = run.folders();
  ASSERT_EQ(folders.size(), 1u);
  EXPECT_TRUE(folder_name_ok(folders[0].filename().string())) << folders[0];
  EXPECT_GT(packets_in(folders[0] / "trace.pcapng"), 0);
}

TEST(FlowsRecord, ADisconnectMidwayStillSaves) {
  RecordRun run;
  ASSERT_TRUE(run.connect()) << run.server.output();
  std::filesystem::create_directories(run.root);
  run.control.wanted = "line1";
  // Waits for the first bytes, so that the disconnect falls on a recording that already holds
  // data. The recording is tested first because there is none until the control has started one.
  ASSERT_TRUE(run.frames_until([&] { run.frame(); }, [&] { return run.control.recording && run.control.recording->bytes > 0; }));
  // The disconnect as the front end does it: the recording is asked to finish first.
  stop_recording_for_disconnect(run.control, "line1", run.engine);
  run.link.engine.send(cmd::Disconnect{run.conn});
  // The session leaves the link at once, without waiting for the engine to answer, so the frames
  // below must finish the recording with no session there.
  run.link.sessions.clear();
  // Clearing the sessions does not touch the counter, so the change is counted by hand.
  ++run.link.change_counter;
  ASSERT_TRUE(run.frames_until([&] { run.frame(); }, [&] { return run.noticed("Recording saved"); }));
  EXPECT_FALSE(run.noticed("The recording did not start"));
  const auto folders = run.folders();
  ASSERT_EQ(folders.size(), 1u);
  auto info = read_recording_info(folders[0]);
  ASSERT_TRUE(info);
  const RecordingRow row = recording_row(*info, 0);
  EXPECT_EQ(row.server, "line1");
  // The row is built from what was read back from the folder, so this shows that the recording was
  // closed properly on disk, not just announced.
  EXPECT_FALSE(row.incomplete);
}

}  // namespace
}  // namespace opc::ui

namespace opc::ui {
namespace {

// Here the test sets only the shell's selection; the module owns the control and the live model.
TEST(FlowsRecord, TheShellsSelectionRecordsThroughTheFrontEnd) {
  testing::ModuleRun run;
  ASSERT_TRUE(run.connect()) << [&] {
    const LiveConnection* c = find_connection(run.module->live_model(), "line1");
    return c == nullptr ? std::string("not in the model") : c->state_label + " " + c->failure.value_or("");
  }();
  // Traffic to record: one subscription publishing every 100 ms.
  LiveLink& link = run.module->link();
  const SubId sub = link.engine.handle()->create_subscription(
      link.sessions.at(0).conn, 100, {ItemRequest{ItemHandle{900}, NodeId::string(2, "Line1.P101.Speed"), std::nullopt, 100, 10, true}});
  link.sessions.at(0).subscriptions.push_back({sub, "Fast", false});
  run.recording = "line1";
  const auto until = std::chrono::steady_clock::now() + 3s;
  while (std::chrono::steady_clock::now() < until) {
    run.frame();
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_TRUE(run.noticed("Recording Line 1 bench"));
  run.recording.reset();
  ASSERT_TRUE(run.frames_until([&] { return run.noticed("Recording saved"); }));
  std::vector<std::filesystem::path> folders;
  // Unlike folders() above, this form throws when the folder is missing, which fails the test.
  for (const auto& e : std::filesystem::directory_iterator(run.dir / "recordings")) folders.push_back(e.path());
  ASSERT_EQ(folders.size(), 1u);
  EXPECT_TRUE(folder_name_ok(folders[0].filename().string())) << folders[0];
  EXPECT_GT(packets_in(folders[0] / "trace.pcapng"), 0);
  // The scan after the end lists it.
  ASSERT_TRUE(run.frames_until([&] { return run.module->live_model().recordings.size() == 1; }));
  EXPECT_EQ(run.module->live_model().recordings[0].server, "line1");
  // Its page loads it while its tab is open, shown or not, and forgets it once the tab closes.
  // A recording page names its folder inside the recordings folder.
  const std::string folder = folders[0].filename().string();
  run.tab = page_panel(RecordingPage{folder});
  run.module->queued_actions().push_back(action::OpenPage{RecordingPage{folder}});
  ASSERT_TRUE(run.frames_until([&] {
    const auto& loads = run.module->flows().recordings_loaded;
    // An entry appears while the load is still going on, so being in the map is not enough; the
    // wait ends on success or failure.
    return loads.contains(folder) && !std::holds_alternative<RecordingLoading>(loads.at(folder));
  }));
  const auto& loaded = run.module->flows().recordings_loaded.at(folder);
  // The failure's text is fetched only if the assertion fails, when the wait above has already
  // ruled out the loading state.
  ASSERT_TRUE(std::holds_alternative<RecordingLoaded>(loaded)) << std::get<RecordingFailed>(loaded).text;
  EXPECT_GT(std::get<RecordingLoaded>(loaded).view.trace.records.size(), 0u);
  run.tab.reset();
  run.frame();
  run.frame();
  EXPECT_TRUE(run.module->flows().recordings_loaded.contains(folder));
  // Two frames without an active tab left the entry in place; this call removes it at once, with
  // no frame in between.
  run.module->tab_closed(page_panel(RecordingPage{folder}));
  EXPECT_FALSE(run.module->flows().recordings_loaded.contains(folder));
}

}  // namespace
}  // namespace opc::ui
