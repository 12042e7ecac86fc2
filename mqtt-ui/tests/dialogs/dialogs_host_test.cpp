// The dialog host over the module with a fake engine: what it sends, in which order, with
// which tickets, what it keeps or drops, and when it asks for frames.
#include <gtest/gtest.h>

#include <chrono>

#include "dialogs_fixture.hpp"
#include "harness/module_fixture.hpp"
#include "store/connections_file.hpp"
#include "vantry/headless.hpp"
#include "vantry/record.hpp"

namespace mqtt::ui {
namespace {

using namespace std::chrono_literals;
using mqtt::engine::MqttSharedModel;
using mqtt::engine::PhaseTag;
using mqtt_ui_test::ModuleFixture;
namespace cmd = mqtt::engine::cmd;

// Drives the module's dialog frame by frame and watches three outlets: commands that reach the
// fake engine, requests queued for the shell, and the saved connections file. A test puts a state
// into the module's dialog slot, and drawing or clicking then works on that state. The tests play
// the engine's part by publishing sessions into the shared model. Commands arrive with a delay, so
// checks on them poll or sleep first, while the dialog slot and the queued requests can be read
// right after a frame.
MqttProfile profile(std::string id) {
  MqttProfile p;
  p.id = std::move(id);
  p.name = "Bench broker";
  p.color = "#C9912C";
  p.site = "bench";
  p.url = "mqtt://127.0.0.1:1";
  p.client_id = "c";
  return p;
}

// m stays null until start() has run, so each test calls that first.
struct Host : ::testing::Test {
  ModuleFixture f;
  vantry::HeadlessUi ui{{1440, 1200}};
  MqttModule* m = nullptr;

  // The profiles must be on disk before make(), because the module takes its list from that file.
  // The function returns void since gtest's ASSERT macros need that.
  void start(std::vector<MqttProfile> profiles = {profile("a")}) {
    ASSERT_TRUE(connections_json(profiles, f.config() / "connections.json"));
    m = &f.make();
    f.update();
  }
  // Stands in for the engine reporting a live session. The conn must equal the profile id "a", and
  // the node key must equal the group and node given to rebirth_dialog_state, or the dialog finds
  // neither.
  void connected_with_node() {
    f.engine.shared->publish([](MqttSharedModel& model) {
      mqtt::engine::MqttSessionRecord r;
      r.conn = "a";
      r.phase.tag = PhaseTag::Connected;
      mqtt::engine::SparkplugEdgeNode node;
      node.online = true;
      r.sparkplug.nodes[{"Bench", "bench-edge"}] = node;
      model.sessions.push_back(r);
    });
  }
  std::function<void()> body() {
    return [this] { f.front->connection_dialog(korv::DrawArea{0, 0, 1440, 1200}, f.gui); };
  }
  void frames(int n = 3) {
    for (int i = 0; i < n; ++i) ui.frame(body());
  }
  bool click(std::string_view label) { return mqtt_ui_test::click_dialog_label(ui, label, body()); }
  template <class C>
  std::size_t sent() const {
    std::size_t n = 0;
    for (const auto& c : f.engine.commands())
      if (std::holds_alternative<C>(c)) ++n;
    return n;
  }
};

TEST_F(Host, NoDialogSendsNothing) {
  start();
  // Starting the module may itself send commands, so the count is compared with this value and not
  // with zero.
  const std::size_t before = f.engine.commands().size();
  frames();
  // Gives a command that was wrongly sent time to arrive before the count is read again.
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(f.engine.commands().size(), before);
  EXPECT_TRUE(m->pending_requests().empty());
}

TEST_F(Host, ADeletedProfileDropsTheDialogSilently) {
  start();
  PublishDialogState publish;
  // start() saved only the profile "a", so this id matches no profile, as after a deletion.
  publish.connection = "gone";
  publish.topic = "a/b";
  m->dialog() = publish;
  frames(1);
  EXPECT_FALSE(m->dialog());
  EXPECT_TRUE(m->pending_requests().empty()) << "no toast";
  m->dialog() = subscribe_dialog_state("gone");
  frames(1);
  EXPECT_FALSE(m->dialog());
}

TEST_F(Host, RebirthThenSubscribeLeaveTwoCommandsInOrderWithOneTicket) {
  start();
  connected_with_node();
  m->dialog() = rebirth_dialog_state("a", "Bench", "bench-edge");
  // Read before the click: the rebirth must carry this number and leave the counter one higher.
  // The subscribe later on must leave the counter where it is.
  const std::uint64_t ticket = m->next_ticket();
  ASSERT_TRUE(click("Send NCMD"));
  ASSERT_TRUE(m->dialog()) << "the rebirth dialog stays open to follow the births";
  EXPECT_EQ(m->next_ticket(), ticket + 1);
  ASSERT_EQ(m->pending_requests().size(), 1u);
  const auto& toast = std::get<korv::request::Notice>(m->pending_requests()[0]);
  EXPECT_EQ(toast.title, "Rebirth asked of bench-edge");
  EXPECT_EQ(toast.glyph, vantry::icon_glyph("repeat").view());
  EXPECT_EQ(toast.kind, korv::ToastKind::by_glyph);
  // Takes the queued toast out of the module and returns it, so one request here means it was
  // neither lost nor doubled.
  const auto handed = f.update();
  EXPECT_EQ(handed.size(), 1u) << "the next update hands the toast to the shell";

  m->dialog() = subscribe_dialog_state("a");
  std::get<SubscribeDialogState>(*m->dialog()).filter = "cold/#";
  ASSERT_TRUE(click("Subscribe"));
  EXPECT_FALSE(m->dialog()) << "sent and closed in one frame";
  EXPECT_EQ(m->next_ticket(), ticket + 1) << "a subscribe takes no ticket";

  std::vector<mqtt::engine::MqttEngineCommand> ours;
  // Polls for up to 2000 rounds of at least 1 ms, as the commands arrive later than the click. The
  // list is rebuilt in each round so that a command seen twice is not counted twice, and other
  // kinds of command are ignored.
  for (int i = 0; i < 2000 && ours.size() < 2; ++i) {
    ours.clear();
    for (auto& c : f.engine.commands())
      if (std::holds_alternative<cmd::Rebirth>(c) || std::holds_alternative<cmd::Subscribe>(c)) ours.push_back(c);
    std::this_thread::sleep_for(1ms);
  }
  ASSERT_EQ(ours.size(), 2u);
  const auto& rebirth = std::get<cmd::Rebirth>(ours[0]);
  EXPECT_EQ(rebirth.request, ticket);
  EXPECT_EQ(rebirth.node, "bench-edge");
  EXPECT_EQ(std::get<cmd::Subscribe>(ours[1]).request.filter, "cold/#");
  // The subscribe also stores its filter with the profile. The profile started without
  // subscriptions, so exactly one entry is expected.
  const auto reread = read_connections_json(f.config() / "connections.json");
  ASSERT_EQ(reread.profiles.size(), 1u);
  ASSERT_EQ(reread.profiles[0].subs.size(), 1u);
  EXPECT_EQ(reread.profiles[0].subs[0].filter, "cold/#");
}

TEST_F(Host, AWaitingRebirthAsksForFramesEvery100ms) {
  start();
  connected_with_node();
  m->dialog() = rebirth_dialog_state("a", "Bench", "bench-edge");
  // Cleared so that only frame requests made from here on are counted, not those left by start().
  f.gui.afters.clear();
  frames();
  EXPECT_TRUE(f.gui.afters.empty()) << "nothing sent: frames only on input";
  ASSERT_TRUE(click("Send NCMD"));
  f.gui.afters.clear();
  frames(2);
  // Two frames drawn while waiting give two requests, one for each frame.
  ASSERT_EQ(f.gui.afters.size(), 2u);
  EXPECT_EQ(f.gui.afters[0], 100ms);

  // The command left at the given frame time; once the window has passed it settles.
  f.engine.shared->publish([&](MqttSharedModel& model) {
    mqtt::engine::PublishRow row;
    // The row id is the ticket of the sent command, which is how the dialog finds the outcome of
    // its own request among the publish rows.
    row.row_id = std::get<RebirthDialogState>(*m->dialog()).sent->ticket;
    row.outcome.kind = mqtt::engine::OutcomeKind::Sent;
    model.sessions[0].publish_rows.push_back(row);
    // With the nodes gone no birth can answer the command, so settling has to come from the clock.
    model.sessions[0].sparkplug.nodes.clear();
  });
  // The module's clock is moved by hand, so the test does not have to wait out the window.
  m->now_ms() += 3'001;
  frames(1);
  EXPECT_TRUE(std::get<RebirthDialogState>(*m->dialog()).settled);
  f.gui.afters.clear();
  frames(2);
  EXPECT_TRUE(f.gui.afters.empty()) << "settled: frames only on input";
  EXPECT_TRUE(vantry::kit_find_text("Done"));
  ASSERT_TRUE(click("Done"));
  EXPECT_FALSE(m->dialog());
}

TEST(HostWithoutEngine, CommandsAreDroppedWhileTheSubscribeStillSaves) {
  ModuleFixture f;
  ASSERT_TRUE(connections_json({profile("a")}, f.config() / "connections.json"));
  mqtt::ui::ModuleEnv env = f.env();
  // The engine refuses to start, yet the module is still made and its dialogs must work without
  // one.
  env.start_engine = [](auto, auto, auto) -> std::expected<mqtt::engine::MqttEngineHandle, std::error_code> {
    return std::unexpected(std::make_error_code(std::errc::resource_unavailable_try_again));
  };
  MqttModule& m = f.make(std::move(env));
  ASSERT_FALSE(m.engine());
  vantry::HeadlessUi ui{{1440, 1200}};
  m.dialog() = subscribe_dialog_state("a");
  std::get<SubscribeDialogState>(*m.dialog()).filter = "x/#";
  const auto body = [&] { f.front->connection_dialog(korv::DrawArea{0, 0, 1440, 1200}, f.gui); };
  for (int i = 0; i < 4; ++i) ui.frame(body);
  // Takes the last painted text with this label and clicks its centre: edges at 100 and 160 would
  // give 130. The pointer is moved and a frame drawn before the click, so the button has already
  // seen it hover.
  const vantry::DrawRecord* r = mqtt_ui_test::last_painted("Subscribe");
  ASSERT_TRUE(r);
  const ImVec2 at{(r->min.x + r->max.x) / 2, (r->min.y + r->max.y) / 2};
  ui.move(at);
  ui.frame(body);
  ui.click(at, body);
  EXPECT_FALSE(m.dialog());
  // The new filter must be both in the module's own list and in the file, although no command
  // could be sent.
  ASSERT_EQ(m.find_profile("a")->subs.size(), 1u);
  EXPECT_EQ(read_connections_json(f.config() / "connections.json").profiles.at(0).subs.size(), 1u);

  PublishDialogState publish;
  publish.connection = "a";
  publish.topic = "x/y";
  m.dialog() = publish;
  for (int i = 0; i < 3; ++i) ui.frame(body);
  EXPECT_TRUE(vantry::kit_find_text("Publish")) << "the dialog still draws";
  EXPECT_TRUE(m.dialog());
}

}  // namespace
}  // namespace mqtt::ui
