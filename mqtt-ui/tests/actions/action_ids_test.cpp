// The MQTT action ids: each read into its action, and each carried out through the front end
// over a module with a fake engine, as the menus, notes, palette and shell run them.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "actions/action.hpp"
#include "harness/module_fixture.hpp"
#include "sparkplug_fixture.hpp"

namespace mqtt::ui {
namespace {

using mqtt::sparkplug::MetricValue;
using mqtt_ui_test::metric;
using mqtt_ui_test::payload;
namespace cmd = mqtt::engine::cmd;

// The table pins down the id grammar without a module: the word before the first colon picks the
// action and its case matters, and the last argument keeps any further colons, so "topic:cold:a:b"
// gives the topic "a:b".
TEST(ActionIds, ReadOnce) {
  struct Case {
    std::string id;
    // Empty means the id names no action. That differs from an action with an empty argument:
    // "recording:" opens "", while "recording" is refused.
    std::optional<MqttAction> action;
  };
  // The subs rows tell a bad number from a missing one. "x", "-7", an empty text and 4294967296,
  // which is one past the largest 32-bit unsigned value, still open the page without a number,
  // while "subs:cold" gives no action. "sim" and "certs" ignore what follows the colon.
  const std::vector<Case> cases = {
      {"map:line", action::OpenTopicMap{"line"}},
      {"map", action::OpenTopicMap{""}},
      {"sim", action::StartSimulator{}},
      {"sim:anything", action::StartSimulator{}},
      {"subs:cold:+7", action::OpenSubscriptions{"cold", 7}},
      {"subs:cold:7", action::OpenSubscriptions{"cold", 7}},
      {"subs:cold:0", action::OpenSubscriptions{"cold", 0}},
      {"subs:cold:x", action::OpenSubscriptions{"cold", std::nullopt}},
      {"subs:cold:-7", action::OpenSubscriptions{"cold", std::nullopt}},
      {"subs:cold:", action::OpenSubscriptions{"cold", std::nullopt}},
      {"subs:cold:4294967296", action::OpenSubscriptions{"cold", std::nullopt}},
      {"subs:cold", std::nullopt},
      {"open:cold:packets", action::OpenPage{"cold", PageKind::packets}},
      {"open:cold:map", action::OpenPage{"cold", PageKind::map}},
      {"open:cold:Packets", std::nullopt},
      {"open:cold", std::nullopt},
      {"session:cold", action::OpenPage{"cold", PageKind::session}},
      {"topic:cold:a:b", action::OpenTopic{"cold", "a:b"}},
      {"topic:cold", std::nullopt},
      {"sparkplug:cold:edge1", action::OpenSparkplug{"cold", "edge1"}},
      {"sparkplug:cold", std::nullopt},
      {"edit:cold", action::EditConnection{"cold"}},
      {"delete:cold", action::DeleteConnection{"cold"}},
      {"record:cold", action::ToggleRecording{"cold"}},
      {"connect:cold", action::Connect{"cold"}},
      {"connect", action::Connect{""}},
      {"disconnect:cold", action::Disconnect{"cold"}},
      {"publish:cold", action::Publish{"cold"}},
      {"rebirth:cold:edge1", action::Rebirth{"cold", "edge1"}},
      {"rebirth:cold", std::nullopt},
      {"discover", action::Discover{}},
      {"certs", action::ShowCertificates{}},
      {"certs:cold", action::ShowCertificates{}},
      {"recording:run-1", action::OpenRecording{"run-1"}},
      {"recording:", action::OpenRecording{""}},
      {"recording", std::nullopt},
      {"Connect:cold", std::nullopt},
      {"frobnicate:cold", std::nullopt},
      {":cold", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_action(c.id), c.action) << c.id;
}

// What carrying out an id did, one line per effect: the shell's requests in order, then the
// dialog left open, then the engine commands sent.
struct Dispatch : ::testing::Test {
  mqtt_ui_test::ModuleFixture f;
  // Points at the module made by `f` and is null until SetUp has run.
  MqttModule* m = nullptr;

  // Leaves one profile, e2e, and one session in which edge1 has sent its birth message. That birth
  // is what sets edge1 apart from no-such-node in the rebirth cases: the first opens the dialog,
  // the second has no effect.
  void SetUp() override {
    m = &f.make();
    MqttProfile p;
    p.id = "e2e";
    p.name = "Bench broker";
    p.color = "#C9912C";
    p.site = "bench";
    p.url = "mqtt://127.0.0.1:1";
    p.client_id = "c";
    m->profiles().push_back(p);
    mqtt_ui_test::SparkplugFeed feed;
    feed.feed("spBv1.0/Bench/NBIRTH/edge1", payload(0, {metric("bdSeq", std::nullopt, 4, MetricValue::of_long(3))}),
              1'700'000'000'000);
    f.engine.shared->publish([&](mqtt::engine::MqttSharedModel& model) { model.sessions.push_back(feed.session); });
  }

  // The commands sent after the first `skip`, once the marker sent behind them has arrived.
  std::vector<std::string> commands_after(std::size_t skip) {
    // The marker is sent last, so once it shows up, the commands sent before it have shown up too.
    // This lets a case that sends nothing finish without waiting for a timeout.
    m->send(cmd::Remove{"marker"});
    std::vector<mqtt::engine::MqttEngineCommand> sent;
    // Asks for one more command on each pass. With skip at 2 and one real command, the pass for 3
    // may end on that command, and the pass for 4 then ends on the marker.
    for (std::size_t want = skip + 1;; ++want) {
      sent = f.engine.commands(want);
      if (sent.size() < want) break;  // waited its 2 s for more
      const auto* last = std::get_if<cmd::Remove>(&sent.back());
      if (last && last->conn == "marker") break;
    }
    std::vector<std::string> out;
    // Starting at `skip` leaves out the commands and markers of earlier cases, which the fake
    // engine still holds.
    for (std::size_t i = skip; i < sent.size(); ++i) {
      const auto& c = sent[i];
      if (const auto* r = std::get_if<cmd::Remove>(&c)) {
        if (r->conn != "marker") out.push_back("remove " + r->conn);
      } else if (const auto* x = std::get_if<cmd::Connect>(&c)) {
        out.push_back("connect " + x->conn);
      } else if (const auto* d = std::get_if<cmd::Disconnect>(&c)) {
        out.push_back("disconnect " + d->conn);
      } else if (std::holds_alternative<cmd::StartSimulator>(c)) {
        out.push_back("start simulator");
      } else {
        // A command of a kind not listed above is still reported, by its variant index, so an
        // unexpected one fails the comparison instead of passing unseen.
        out.push_back(fmt::format("command {}", c.index()));
      }
    }
    return out;
  }

  // Effects are grouped by kind, not by time: requests, then the dialog, then commands. An
  // expected list such as the notice followed by "disconnect e2e" therefore does not prove which
  // of the two happened first.
  std::vector<std::string> run(std::string_view id) {
    // Must be read before the action runs, because it marks where this case's commands begin.
    const std::size_t before = f.engine.commands().size();
    mqtt_ui_test::Frame frame(f.wall);
    f.front->run_action(frame.ctx, id);
    std::vector<std::string> out;
    for (const auto& r : frame.requests) {
      // A tab is written with its connection if it has one, else with its item, else with "-".
      if (const auto* t = std::get_if<korv::request::OpenTab>(&r))
        out.push_back(fmt::format("tab {} {}", t->tab.view, t->tab.connection.value_or(t->tab.item.value_or("-"))));
      else if (const auto* n = std::get_if<korv::request::Notice>(&r))
        out.push_back("notice " + n->title);
      else if (const auto* s = std::get_if<korv::request::ShowSideView>(&r))
        out.push_back(s->view == korv::SideView::certificates ? "side certificates" : "side other");
      else if (const auto* rec = std::get_if<korv::request::ToggleRecording>(&r))
        out.push_back("record " + rec->connection.value_or("-"));
      else if (const auto* gone = std::get_if<korv::request::ConnectionRemoved>(&r))
        out.push_back("removed " + gone->connection);
      else
        out.push_back(fmt::format("request {}", r.index()));
    }
    if (m->dialog()) {
      // Indexed by the dialog variant's position, so the names must keep the order of its
      // alternatives, and a new alternative needs a name here.
      static constexpr const char* names[] = {"publish", "rebirth", "subscribe", "connection form", "discover"};
      out.push_back(fmt::format("dialog {}", names[m->dialog()->index()]));
    }
    for (auto& c : commands_after(before)) out.push_back(std::move(c));
    return out;
  }
};

TEST_F(Dispatch, EachIdDoesItsOneThing) {
  struct Case {
    std::string id;
    std::vector<std::string> effects;
  };
  // The cases share one module and run in order. The delete removes the only profile, so it comes
  // after the cases that need e2e; the ids behind it are ones that should do nothing anyway.
  const std::vector<Case> cases = {
      {"session:e2e", {"tab session e2e"}},
      {"open:e2e:packets", {"tab packets e2e"}},
      {"subs:e2e:+7", {"tab subs e2e"}},
      {"topic:e2e:plant/temp", {"tab topics e2e"}},
      {"sparkplug:e2e:edge1", {"tab sparkplug e2e"}},
      {"map:line", {"tab map line"}},
      {"recording:run-1", {"tab recording run-1"}},
      {"record:e2e", {"record e2e"}},
      {"certs", {"side certificates"}},
      {"publish:e2e", {"dialog publish"}},
      {"rebirth:e2e:edge1", {"dialog rebirth"}},
      {"rebirth:e2e:no-such-node", {}},
      {"edit:e2e", {"dialog connection form"}},
      {"connect:e2e", {"connect e2e"}},
      {"disconnect:e2e", {"notice Bench broker disconnected", "disconnect e2e"}},
      {"sim", {"notice Starting the MQTT simulator", "start simulator"}},
      {"delete:e2e", {"removed e2e", "notice Bench broker deleted", "remove e2e"}},
      // Ids that name no action do nothing.
      {"subs:e2e", {}},
      {"open:e2e:nonsense", {}},
      {"recording", {}},
      {"Connect:e2e", {}},
      {"frobnicate:e2e", {}},
      {"", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    // A dialog opened by the previous case would otherwise still be there and be counted among
    // this case's effects.
    m->dialog().reset();
    EXPECT_EQ(run(c.id), c.effects);
  }
  // SetUp added a single profile, so an empty list means that the delete case took out exactly
  // that one.
  EXPECT_TRUE(m->profiles().empty()) << "the delete saved the list without e2e";
}

}  // namespace
}  // namespace mqtt::ui
