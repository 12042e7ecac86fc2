#pragma once
// What the Sparkplug page's headless tests share: a broker, the payload files written by
// node's sparkplug-payload, publishing them with mosquitto_pub, the page of connection "e2e"
// opened in the shell host, and painted texts found by row.
#include <gtest/gtest.h>

#include <GLFW/glfw3.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korv_test/mosquitto.hpp"
#include "mqtt_session_page.hpp"
#include "views/page_key.hpp"
#include "views/page_state.hpp"
#include "vantry/events.hpp"

namespace mqtt_sparkplug_test {

using namespace mqtt_app_test;
using mqtt_session_test::painted_holding;
using mqtt_session_test::painted_in;
using mqtt_session_test::painted_with;

struct SparkplugPage {
  MqttApp app;
  korv_test::Mosquitto broker{app.dir / "broker", "allow_anonymous true\n"};
  std::filesystem::path files = app.dir / "payloads";

  // Writes the payload files, saves the connection "e2e" (`safety` its setting), starts the
  // shell host with its Sparkplug page and waits for the session.
  void start(mqtt::ui::SafetyLevel safety = mqtt::ui::SafetyLevel::bench) {
    ASSERT_TRUE(broker.ready()) << broker.log();
    const auto made = korv_test::run_capture(
        {korv_test::node_program(), std::string(KORVEL_SOURCE_DIR) + "/tests/peers/sparkplug_payloads.js", files.string(), "bench"});
    ASSERT_EQ(made.status.code, 0) << made.err;
    auto profile = broker_profile("e2e", "E2E broker", broker.port(), "korvel-e2e");
    profile.subs[0].rap = true;
    profile.safety = safety;
    app.save({profile});
    app.start();
    app.h.app->queue(korv_test::action::OpenTab{mqtt::ui::mqtt_page_key(mqtt::ui::PageKind::sparkplug, "e2e")});
    ASSERT_TRUE(app.frames_until([&] { return app.status("e2e") == korv::ConnStatus::connected; })) << broker.log();
  }
  void pub_args(std::vector<std::string> args) {
    std::vector<std::string> cmd{"mosquitto_pub", "-h", "127.0.0.1", "-p", std::to_string(broker.port()), "-V", "mqttv5", "-q", "1"};
    cmd.insert(cmd.end(), args.begin(), args.end());
    const auto r = korv_test::run_capture(cmd, {}, std::chrono::seconds(60));
    EXPECT_TRUE(r.status.exited && r.status.code == 0) << r.err;
  }
  // Publishes a payload file and waits until the session counted it on its topic.
  void pub(const std::string& topic, const std::string& file, bool retain = false) {
    const std::uint64_t before = messages(topic);
    std::vector<std::string> args{"-t", topic, "-f", (files / (file + ".bin")).string()};
    if (retain) args.push_back("-r");
    pub_args(args);
    ASSERT_TRUE(app.frames_until([&] { return messages(topic) > before; })) << topic;
  }
  void pub_state() {
    pub_args({"-t", "spBv1.0/STATE/scada", "-r", "-m", R"({"online":true,"timestamp":1700000000000})"});
    ASSERT_TRUE(app.frames_until([&] { return messages("spBv1.0/STATE/scada") > 0; }));
  }
  std::uint64_t messages(const std::string& topic) {
    return app.mqtt->read([&](const mqtt::engine::MqttSharedModel& m) -> std::uint64_t {
      const auto* s = mqtt::engine::find_session_by_id(m.sessions, "e2e");
      if (!s) return 0;
      const auto it = s->topics.find(topic);
      return it == s->topics.end() ? 0 : it->second.messages;
    });
  }
  // The NBIRTH, DBIRTH and the DDATA at seq 2, 3 and 4, then the primary host's STATE.
  void born() {
    pub("spBv1.0/Bench/NBIRTH/edge1", "bench_nbirth");
    pub("spBv1.0/Bench/DBIRTH/edge1/pump-1", "bench_dbirth");
    for (const char* seq : {"2", "3", "4"}) pub("spBv1.0/Bench/DDATA/edge1/pump-1", std::string("bench_ddata_") + seq);
    pub_state();
  }
  // Frames with the harness's clock set to the real one, so ages count from the engine's times.
  void settle() {
    app.h.wall = real_now_ms();
    app.frames_for(std::chrono::milliseconds(200));
  }
  // Hides the explorer side panel (Ctrl+B), so the grid's nine columns fit beside the inspector.
  void hide_side_panel() {
    app.h.ui.key(GLFW_KEY_B, vantry::kModCtrl);
    app.frames_for(std::chrono::milliseconds(100));
  }
  mqtt::ui::SparkplugPageState& state() {
    return std::get<mqtt::ui::SparkplugPageState>(app.mqtt->page_state("e2e", mqtt::ui::PageKind::sparkplug));
  }
};

inline float middle(const vantry::DrawRecord& r) { return (r.min.y + r.max.y) / 2; }

// The texts painted on the row of the leftmost text `name` (centres within its height), up to
// `right`.
inline std::vector<std::string> row_texts(std::string_view name, float right = 1e9f) {
  const vantry::DrawRecord* anchor = nullptr;
  for (const auto& r : vantry::kit_recorded())
    if (r.kind == vantry::DrawKind::text && r.text == name && (!anchor || r.min.x < anchor->min.x)) anchor = &r;
  std::vector<std::string> out;
  if (!anchor) return out;
  std::vector<const vantry::DrawRecord*> on_row;
  for (const auto& r : vantry::kit_recorded())
    if (r.kind == vantry::DrawKind::text && middle(r) >= anchor->min.y && middle(r) <= anchor->max.y && r.min.x >= anchor->min.x - 100 &&
        r.max.x <= right)
      on_row.push_back(&r);
  std::sort(on_row.begin(), on_row.end(), [](auto* a, auto* b) { return a->min.x < b->min.x; });
  for (const auto* r : on_row) out.push_back(r->text);
  return out;
}
// The same on the grid "mq-sp", left of the inspector (whose footer starts 12 pt inside it).
inline std::vector<std::string> grid_row(std::string_view name) {
  float right = 1e9f;
  for (const auto& r : vantry::kit_recorded())
    if (r.kind == vantry::DrawKind::text && (r.text.starts_with("Sparkplug B \u00b7") || r.text.starts_with("Sparkplug 3.0 \u00b7")))
      right = r.min.x - 12;
  return row_texts(name, right);
}
// The text of the grid's column `header` on the row of `name`: painted level with the row and
// aligned with the header (left or right, as the column aligns both).
inline std::optional<std::string> grid_cell(std::string_view name, std::string_view header) {
  const vantry::DrawRecord* head = nullptr;  // the topmost: the inspector has rows of those names too
  for (const auto& r : vantry::kit_recorded())
    if (r.kind == vantry::DrawKind::text && r.text == header && (!head || r.min.y < head->min.y)) head = &r;
  const vantry::DrawRecord* anchor = nullptr;
  for (const auto& r : vantry::kit_recorded())
    if (r.kind == vantry::DrawKind::text && r.text == name && (!anchor || r.min.x < anchor->min.x)) anchor = &r;
  if (!head || !anchor) return std::nullopt;
  for (const auto& r : vantry::kit_recorded())
    if (r.kind == vantry::DrawKind::text && middle(r) >= anchor->min.y && middle(r) <= anchor->max.y &&
        (std::abs(r.min.x - head->min.x) < 3 || std::abs(r.max.x - head->max.x) < 3))
      return r.text;
  return std::nullopt;
}
inline bool row_has(std::string_view name, std::string_view text) {
  const auto row = grid_row(name);
  return std::find(row.begin(), row.end(), text) != row.end();
}

// The seq column of the Sequence table, top to bottom: the text left of each message cell.
inline std::vector<std::string> history_seqs() {
  std::vector<const vantry::DrawRecord*> messages;
  for (const auto& r : vantry::kit_recorded())
    if (r.kind == vantry::DrawKind::text)
      for (const char* kind : {"NBIRTH ", "NDATA ", "DBIRTH ", "DDATA ", "DDEATH "})
        if (r.text.starts_with(kind)) messages.push_back(&r);
  std::sort(messages.begin(), messages.end(), [](auto* a, auto* b) { return a->min.y < b->min.y; });
  std::vector<std::string> out;
  for (const auto* m : messages) {
    const vantry::DrawRecord* seq = nullptr;
    for (const auto& r : vantry::kit_recorded())
      if (r.kind == vantry::DrawKind::text && r.max.x <= m->min.x && middle(r) >= m->min.y && middle(r) <= m->max.y &&
          (!seq || r.min.x > seq->min.x))
        seq = &r;
    out.push_back(seq ? seq->text : "?");
  }
  return out;
}

// The colour of the topmost fill under the painted text `label`.
inline std::optional<vantry::Color> fill_under(std::string_view label) {
  const vantry::DrawRecord* t = vantry::kit_find_text(label);
  if (!t) return std::nullopt;
  const ImVec2 c{(t->min.x + t->max.x) / 2, middle(*t)};
  std::optional<vantry::Color> out;
  for (const auto& r : vantry::kit_recorded())
    if (r.kind == vantry::DrawKind::fill && r.min.x <= c.x && c.x <= r.max.x && r.min.y <= c.y && c.y <= r.max.y) out = r.color;
  return out;
}

}  // namespace mqtt_sparkplug_test
