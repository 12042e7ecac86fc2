// A Sparkplug B edge node and its device as the explorer, the Problems list and a project tag
// see them, in the headless shell, with payload files written by node's
// sparkplug-payload and published through mosquitto: the node's seq, a device's death and the
// node's, the seq gap, a retained command, and the tag's value, wire text and stale note.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "korv_test/mosquitto.hpp"
#include "mqtt_app.hpp"
#include "views/common/glyph.hpp"

namespace {

using namespace mqtt_app_test;
namespace action = korv_test::action;

constexpr const char* node_topic = "spBv1.0/Bench/{}/edge1";
constexpr const char* device_topic = "spBv1.0/Bench/{}/edge1/pump-1";

std::string listing(const std::vector<korv::Problem>& list) {
  std::string out;
  for (const auto& p : list) out += fmt::format("{}: {} / {}\n", p.title, p.detail, p.more.empty() ? "" : p.more[0]);
  return out;
}

const mqtt::ui::ExplorerRow* row_titled(const std::vector<mqtt::ui::ExplorerRow>& rows, std::string_view title) {
  for (const auto& r : rows)
    if (r.title == title) return &r;
  return nullptr;
}

TEST(MqttExplorerSparkplug, NodeAndDeviceRowsProblemsAndTheTagValue) {
  MqttApp app;
  korv_test::Mosquitto broker{app.dir / "broker", "allow_anonymous true\n"};
  ASSERT_TRUE(broker.ready()) << broker.log();
  const auto files = app.dir / "payloads";
  write_sparkplug_payloads(files, "explorer");
  if (HasFatalFailure()) return;
  const auto pub = [&](const std::string& topic, const char* file, bool retain = false) {
    publish_file(broker.port(), topic, files / file, retain);
  };
  const auto node_cell = [&]() -> std::string {
    const auto rows = app.mqtt->explorer_rows_of("e2e");
    const auto* n = row_titled(rows, "edge1");
    return n && !n->cells.empty() ? n->cells[0].text : std::string();
  };

  // A command some tool left retained on the broker before this session: the broker hands it
  // over on every subscribe.
  pub(fmt::format(fmt::runtime(device_topic), "DCMD"), "ex_dcmd.bin", true);
  app.save({broker_profile("e2e", "e2e", broker.port(), "korvel-e2e")});
  app.start();
  app.frame();
  app.h.app->queue(action::OpenConnection{"e2e"});
  ASSERT_TRUE(app.frames_until([&] { return app.status("e2e") == korv::ConnStatus::connected; })) << broker.log();

  pub(fmt::format(fmt::runtime(node_topic), "NBIRTH"), "ex_nbirth.bin");
  pub(fmt::format(fmt::runtime(device_topic), "DBIRTH"), "ex_dbirth.bin");
  for (const char* file : {"ex_ddata_2.bin", "ex_ddata_3.bin", "ex_ddata_4.bin"})
    pub(fmt::format(fmt::runtime(device_topic), "DDATA"), file);
  ASSERT_TRUE(app.frames_until([&] { return node_cell() == "seq 4"; })) << node_cell();
  {
    const auto rows = app.mqtt->explorer_rows_of("e2e");
    const auto* device = row_titled(rows, "pump-1");
    ASSERT_TRUE(device);
    EXPECT_TRUE(device->cells.empty()) << "a live device has no death cell";
    EXPECT_EQ(device->depth, 4u);
    EXPECT_TRUE(row_titled(rows, "edge1")->menu);
  }

  // The project tag on the device's metric: the value, and the Float's bytes as they came.
  korv::Tag tag;
  tag.id = "pump_temp";
  tag.label = "pump_temp";
  tag.connection = "e2e";
  const auto address = app.front->parse_address("e2e", "spBv1.0/Bench/DDATA/edge1/pump-1 \xC2\xB7 temp_room");
  ASSERT_TRUE(address) << address.error();
  tag.address = *address;
  korv::ShellCtx ctx = app.h.app->shell_ctx();
  auto value = app.front->tag_value(tag, ctx);
  ASSERT_TRUE(value);
  ASSERT_EQ(value->kind(), korv::ValueKind::Float);
  EXPECT_EQ(std::get<double>(value->value), 22.25);
  EXPECT_EQ(value->raw, "float_value 00 00 B2 41");
  EXPECT_FALSE(value->stale);
  EXPECT_FALSE(value->message) << *value->message;

  // Three messages lost before the device's death.
  pub(fmt::format(fmt::runtime(device_topic), "DDEATH"), "ex_ddeath.bin");
  ASSERT_TRUE(app.frames_until([&] {
    const auto rows = app.mqtt->explorer_rows_of("e2e");
    const auto* device = row_titled(rows, "pump-1");
    return device && !device->cells.empty();
  }));
  {
    const auto rows = app.mqtt->explorer_rows_of("e2e");
    const auto& cell = row_titled(rows, "pump-1")->cells.at(0);
    EXPECT_EQ(cell.text, "DDEATH");
    EXPECT_EQ(cell.glyph, MQ_GLYPH("skull"));
    EXPECT_EQ(cell.kind, mqtt::ui::RowCell::Kind::warn);
  }
  auto problems = app.front->problems();
  const auto* dead = find_problem(problems, "Device dead (DDEATH): metrics stale");
  ASSERT_TRUE(dead) << listing(problems);
  EXPECT_EQ(dead->detail, "edge1/pump-1");
  const auto* gap = find_problem(problems, "Sparkplug seq gap: 3 messages lost");
  ASSERT_TRUE(gap) << listing(problems);
  EXPECT_EQ(gap->detail, "edge1 \xC2\xB7 seq 5 \xE2\x86\x92 8");
  EXPECT_EQ(gap->severity, korv::Severity::warning) << "a recent gap is a warning";

  // The command the broker kept is replayed to the gateway.
  const auto* retained = find_problem(problems, "Retained command on a Sparkplug DCMD topic");
  ASSERT_TRUE(retained) << listing(problems);
  EXPECT_EQ(retained->more.at(1), "Replayed to the gateway on every reconnect: setpoint -18.0 for pump-1");
  EXPECT_EQ(retained->severity, korv::Severity::error);

  pub(fmt::format(fmt::runtime(node_topic), "NDEATH"), "ex_ndeath.bin");
  ASSERT_TRUE(app.frames_until([&] { return node_cell() == "NDEATH"; })) << node_cell();
  EXPECT_EQ(row_titled(app.mqtt->explorer_rows_of("e2e"), "edge1")->cells.at(0).kind, mqtt::ui::RowCell::Kind::alert);
  value = app.front->tag_value(tag, ctx);
  ASSERT_TRUE(value);
  EXPECT_TRUE(value->stale);
  EXPECT_EQ(value->status, korv::ValueStatus::uncertain);
  ASSERT_TRUE(value->message);
  EXPECT_TRUE(value->message->starts_with("NDEATH ")) << *value->message;
  EXPECT_EQ(std::get<double>(value->value), 22.25) << "the last value is kept";
  const auto after = app.front->problems();
  const auto* ndeath = find_problem(after, "Edge node dead (NDEATH)");
  ASSERT_TRUE(ndeath) << listing(after);
  // The Problems list shows the connection's name and more[0] in the row, the rest on hover.
  ASSERT_EQ(ndeath->more.size(), 2u);
  EXPECT_EQ(ndeath->more[0], "edge1") << "the row names the edge node";
  EXPECT_TRUE(ndeath->more[1].starts_with("bdSeq ")) << "and the hover its bdSeq: " << ndeath->more[1];
  ASSERT_TRUE(ndeath->action);
  EXPECT_EQ(ndeath->action->action, "sparkplug:e2e:edge1") << "its click opens the node";
  app.exit();
}

}  // namespace
