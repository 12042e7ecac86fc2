// The simulator page in the headless shell over the real bench broker: started from
// its button, it serves the edge node, the two JSON publishers and the workbench's own session;
// each fault switch is toasted and shows on the page (the dead edge node, Receive Maximum, the
// retained storm that mosquitto_sub receives, the restart), and "Stop" stops it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "mqtt_app.hpp"
#include "views/page_key.hpp"
#include "store/samples.hpp"
#include "vantry/theme.hpp"
#include "views/simulator/simulator_model.hpp"

namespace {

using namespace mqtt_app_test;
namespace action = korv_test::action;
using mqtt::ui::PageKind;

// Gives the first record holding `part`, or null. Unlike the session page's helper it searches the
// text as recorded, so a part that spans a wrapped line break isn't found.
const vantry::DrawRecord* painted_with(std::string_view part) {
  for (const auto& r : vantry::kit_recorded())
    if (r.kind == vantry::DrawKind::text && r.text.find(part) != std::string::npos) return &r;
  return nullptr;
}

// The texts painted between the tops of two section bars (the served topics' grid).
std::vector<std::string> texts_between(std::string_view from, std::string_view to) {
  // Takes texts lying wholly below the bottom of `from` and above the top of `to`, and drops those
  // starting more than 20 units left of the first heading, such as a side panel's. If either
  // heading isn't painted the list is empty, so a polling caller simply tries again on the next
  // frame.
  const vantry::DrawRecord* a = vantry::kit_find_text(from);
  const vantry::DrawRecord* b = vantry::kit_find_text(to);
  std::vector<std::string> out;
  if (!a || !b) return out;
  for (const auto& r : vantry::kit_recorded())
    if (r.kind == vantry::DrawKind::text && r.min.y > a->max.y && r.max.y < b->min.y && r.min.x >= a->min.x - 20)
      out.push_back(r.text);
  return out;
}

// The app with just the sample profiles marked `sim`, opened on the page of "mqsim". The profiles
// are saved before the app starts, and the simulator itself stays stopped until a test clicks its
// button.
struct SimPage {
  MqttApp app;
  SimPage() {
    std::vector<mqtt::ui::MqttProfile> saved;
    for (auto& p : mqtt::ui::sample_mqtt_profiles())
      if (p.sim) saved.push_back(std::move(p));
    app.save(saved);
    app.start();
    app.h.app->queue(action::OpenTab{mqtt::ui::mqtt_page_key(PageKind::sim, "mqsim")});
    app.frame();
  }
  // Reads the port from the engine's model, not from the painted header, so the two can be
  // compared. It is 0 while there is no simulator status.
  std::uint16_t port() {
    return app.mqtt->read([](const mqtt::engine::MqttSharedModel& m) -> std::uint16_t {
      return m.sim_status ? m.sim_status->address_port : 0;
    });
  }
  // Clicks a fault switch and waits up to 3 s for a toast with exactly this title. False means
  // either that the label couldn't be clicked or that the toast didn't come.
  bool flip(std::string_view label, std::string_view toast) {
    if (!app.click(label)) return false;
    return app.frames_until([&] { return app.toast_title() == std::string(toast); }, 3s);
  }
};

// One run through the page's whole life. The steps build on each other: the faults need the
// running broker, and each switch stays on while the next one is tried.
TEST(MqttSimulatorPage, StartWatchBreakAndStop) {
  SimPage page;
  ASSERT_TRUE(page.app.frames_until([&] { return page.app.shown("The simulator is stopped"); }, 3s));
  ASSERT_TRUE(page.app.click("Start the simulator"));
  ASSERT_TRUE(page.app.frames_until([&] { return painted_with(" \u00b7 4 clients") != nullptr; }, 20s))
      << "the edge node, two publishers and the workbench's own session";
  // This points into the recorded frame, so no frame may be drawn between here and the comparison
  // of its text below.
  const auto* header = painted_with("Serving mqtt://127.0.0.1:");
  ASSERT_TRUE(header);
  const std::uint16_t port = page.port();
  ASSERT_NE(port, 0);
  EXPECT_TRUE(header->text.starts_with(fmt::format("Serving mqtt://127.0.0.1:{} \u00b7 MQTT 3.1.1 and 5 \u00b7 4 clients", port)))
      << header->text;
  EXPECT_TRUE(page.app.shown("Faults apply at once"));
  for (const char* role : {"Sparkplug edge node", "JSON publisher", "this session"}) EXPECT_TRUE(page.app.shown(role)) << role;

  // All three names must be present in the same frame. Searching between the two headings keeps
  // the names in the list of connected clients from satisfying the check.
  ASSERT_TRUE(page.app.frames_until([&] {
    const auto served = texts_between("Served topics", "Connected clients");
    const std::array<std::string, 3> publishers{"bench-edge", "json-pub-1", "json-pub-2"};
    return std::all_of(publishers.begin(), publishers.end(),
                       [&](const std::string& p) { return std::find(served.begin(), served.end(), p) != served.end(); });
  }, 15s)) << "the served topics name their publishers";

  ASSERT_TRUE(page.flip("Kill the edge node", "Kill the edge node: on"));
  EXPECT_TRUE(page.app.frames_until([&] { return painted_with("bench-edge is dead.") != nullptr; }, 2s));
  EXPECT_TRUE(painted_with("NDEATH bdSeq 0 came from the broker"));

  ASSERT_TRUE(page.flip("Slow consumer", "Slow consumer: on"));
  EXPECT_TRUE(page.app.frames_until([&] { return painted_with("Receive Maximum reached: ") != nullptr; }, 3s));
  const vantry::Color warning = vantry::kit_theme()[vantry::Role::warning];
  // The colour is part of the condition: a cell reading " / 10" in the normal colour doesn't end
  // the wait.
  EXPECT_TRUE(page.app.frames_until([&] {
    for (const auto& r : vantry::kit_recorded())
      if (r.kind == vantry::DrawKind::text && r.text.find(" / 10") != std::string::npos && r.color == warning) return true;
    return false;
  }, 3s)) << "the own in-flight cell in the warning colour";

  // The page counts 201 retained messages, one more than the 200 under bench/storm/ that are read
  // back below.
  ASSERT_TRUE(page.flip("Retained storm", "Retained storm: on"));
  EXPECT_TRUE(page.app.frames_until([&] { return painted_with(" \u00b7 retained 201 \u00b7 ") != nullptr; }, 5s));
  // mosquitto_sub leaves after 200 messages (-C) or gives up after 10 s (-W) with a nonzero
  // status, so exit code 0 means that all 200 came. -v prints the topic with each message, which
  // is what the count of "bench/storm/" relies on.
  const auto sub = korv_test::run_capture({"mosquitto_sub", "-h", "127.0.0.1", "-p", std::to_string(port), "-t", "bench/storm/#",
                                           "-C", "200", "-W", "10", "-v"},
                                          {}, std::chrono::seconds(20));
  EXPECT_TRUE(sub.status.exited && sub.status.code == 0) << sub.err;
  EXPECT_EQ(count_of(sub.out, "bench/storm/"), 200u);

  ASSERT_TRUE(page.flip("Broker restart", "Broker restart: on"));
  // The notice has to be seen first; otherwise the wait for its absence would succeed before the
  // restart had begun.
  EXPECT_TRUE(page.app.frames_until([&] { return painted_with("The broker is restarting.") != nullptr; }, 2s));
  EXPECT_TRUE(page.app.frames_until([&] { return painted_with("The broker is restarting.") == nullptr; }, 5s))
      << "back after about 2 s";

  ASSERT_TRUE(page.app.click("Stop"));
  EXPECT_TRUE(page.app.frames_until([&] { return page.app.shown("The simulator is stopped"); }, 5s));
  page.app.exit();
}

// The edge node killed after this session saw its births: its devices die with it, and the
// Sparkplug page says so from the NDEATH, never from a DDEATH that never came.
TEST(MqttSimulatorPage, DevicesOfAKilledEdgeNodeDieWithItsNdeath) {
  SimPage page;
  ASSERT_TRUE(page.app.click("Start the simulator"));
  ASSERT_TRUE(page.app.frames_until([&] { return painted_with(" \u00b7 4 clients") != nullptr; }, 20s));
  // The kill waits until the edge node has published, so that there is a live node to lose.
  ASSERT_TRUE(page.app.frames_until([&] {
    const auto served = texts_between("Served topics", "Connected clients");
    return std::find(served.begin(), served.end(), "bench-edge") != served.end();
  }, 15s)) << "the edge node publishes";
  // Killed and back, so that this session sees the births.
  ASSERT_TRUE(page.flip("Kill the edge node", "Kill the edge node: on"));
  ASSERT_TRUE(page.app.frames_until([&] { return painted_with("bench-edge is dead.") != nullptr; }, 5s));
  // Back and killed again through the requests the switch queues (its toasts cover it meanwhile).
  const auto kill = [&](bool on) {
    // Hands the engine the request directly instead of clicking, so no toast or covered switch is
    // involved.
    std::vector<mqtt::ui::MqttUiRequest> flip;
    mqtt::ui::append_fault_flip(flip, 1, on);
    page.app.mqtt->handle_ui_requests(page.app.h.app->requests, flip);
  };
  kill(false);
  // Polls the engine's model until both devices of bench-edge satisfy `pred`, which is given the
  // node and the device. A missing session or node counts as not yet. The size check matters
  // because `all_of` over an empty device map would be true.
  auto devices = [&](auto pred) {
    return page.app.frames_until([&] {
      return page.app.mqtt->read([&](const mqtt::engine::MqttSharedModel& m) {
        const auto* s = mqtt::engine::find_session_by_id(m.sessions, "mqsim");
        const auto* n = s ? mqtt::engine::find_sparkplug_node(s->sparkplug, "Bench", "bench-edge") : nullptr;
        if (!n || n->devices.size() != 2) return false;
        return std::all_of(n->devices.begin(), n->devices.end(), [&](const auto& d) { return pred(*n, d.second); });
      });
    }, 20s);
  };
  // Node and devices must be online before the second kill, or the offline state awaited next
  // could be left over from the first.
  ASSERT_TRUE(devices([](const auto& n, const auto& d) { return n.online && d.online; }));
  kill(true);
  // Just the node's flag is awaited here; how the devices' death is shown is checked on the page
  // below.
  ASSERT_TRUE(devices([](const auto& n, const auto&) { return !n.online; }));
  page.app.h.app->queue(action::OpenTab{mqtt::ui::mqtt_page_key(PageKind::sparkplug, "mqsim")});
  EXPECT_TRUE(page.app.frames_until([&] {
    // Counts the texts of the form "NDEATH ... ago"; exactly two are expected, one for each
    // device.
    std::size_t rows = 0;
    for (const auto& r : vantry::kit_recorded())
      if (r.kind == vantry::DrawKind::text && r.text.starts_with("NDEATH ") && r.text.ends_with(" ago")) ++rows;
    return rows == 2;
  }, 5s)) << "the two devices' rows";
  EXPECT_FALSE(painted_with("DDEATH"));
  page.app.exit();
}

// The simulator is never started in this test. The fault request goes straight to the engine,
// which must answer with a log line and leave the page showing the stopped state.
TEST(MqttSimulatorPage, AFaultAfterTheStopIsLoggedNotApplied) {
  SimPage page;
  std::vector<mqtt::ui::MqttUiRequest> flip;
  mqtt::ui::append_fault_flip(flip, 3, true);
  page.app.mqtt->handle_ui_requests(page.app.h.app->requests, flip);
  EXPECT_TRUE(page.app.frames_until([&] {
    return page.app.mqtt->read([](const mqtt::engine::MqttSharedModel& m) {
      return std::any_of(m.log.begin(), m.log.end(),
                         [](const mqtt::engine::MqttLogLine& l) { return l.text.find("the simulator is not running") != std::string::npos; });
    });
  }, 3s));
  EXPECT_TRUE(page.app.shown("The simulator is stopped"));
  page.app.exit();
}

}  // namespace
