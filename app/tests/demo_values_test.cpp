// The demo's clock-driven tag values, the gateway check they feed, and the address labels.
#include <gtest/gtest.h>

#include "demo_support.hpp"
#include "fusion/gateway.hpp"
#include "project/demo_project.hpp"

namespace {

using namespace korvel;
using demo_test::Ctx;

// Asks demo front ends for tag values and address labels, and runs the gateway check over the
// built-in project. Three helpers build throwaway tags, one for each protocol's address form; a
// front end gets a start time in milliseconds and answers a tag through tag_value. Values follow
// the front end's own clock, not the context's: most contexts here keep now at 0 while the front
// ends stand at another time. The gateway test goes the longer way, from a registry of all three
// front ends through collect_pair_checks to the verdict texts.
korv::Tag modbus_tag(std::string conn, std::uint8_t unit, std::uint16_t reg) {
  return {"t", "t", std::move(conn), "", {korv::ModbusAddress{unit, reg}}};
}
korv::Tag node_tag(std::string conn, std::string node) {
  return {"t", "t", std::move(conn), "", {korv::OpcUaAddress{std::move(node)}}};
}
// A metric wins over a path when both are given, and with neither the address is the bare topic.
// Only the chosen branch runs, so just one of the optionals is dereferenced.
korv::Tag topic_tag(std::string conn, std::string topic, std::optional<std::string> metric,
                    std::optional<std::string> path = std::nullopt) {
  auto address = metric ? korv::MqttAddress::sparkplug_metric(std::move(topic), std::move(*metric))
                : path   ? korv::MqttAddress::json_path(std::move(topic), std::move(*path))
                         : korv::MqttAddress(std::move(topic));
  return {"t", "t", std::move(conn), "", {std::move(address)}};
}

// A start time in the middle of an energy step: the source's and the published readings
// (2 s apart at most) see the same energy.
constexpr std::int64_t started = 1'728'000'000'000 + 2'880'000;

// Time 0 and 14,400,000 ms, one full period later, must both give the starting reading, and half a
// period gives 4152.8.
TEST(DemoValues, EnergyClimbsAndStartsOverEveryFourHours) {
  Ctx ctx;
  korv::ShellCtx c = ctx.get();
  for (std::int64_t t : {std::int64_t{0}, std::int64_t{14'400'000}}) {
    DemoFrontEnd mb(korv::kind_modbus, t);
    const auto v = mb.tag_value(modbus_tag("linea", 2, 12), c);
    ASSERT_TRUE(v) << t;
    EXPECT_EQ(std::get<double>(v->value), 4152.0) << t;
    // The two registers form the 32-bit float 0x4581C000: 4096 times 1.013671875, which is exactly
    // 4152.
    EXPECT_EQ(v->raw, std::optional<std::string>("4581 C000")) << t;
    ASSERT_EQ(v->decodings.size(), 4u);
    EXPECT_EQ(v->decodings[0].name, "ABCD");
    EXPECT_EQ(v->decodings[0].value, 4152.0);
    EXPECT_EQ(v->time_ms, t);
  }
  DemoFrontEnd mb(korv::kind_modbus, 7'200'000);
  // Floats of 32 bits lie about 0.0005 apart near 4152, so two registers cannot hold 4152.8
  // exactly as they do 4152.0; hence the tolerance.
  EXPECT_NEAR(std::get<double>(mb.tag_value(modbus_tag("linea", 2, 12), c)->value), 4152.8, 1e-3);
}

TEST(DemoValues, SeriesAndUnknownAddresses) {
  Ctx ctx;
  korv::ShellCtx c = ctx.get();
  DemoFrontEnd mb(korv::kind_modbus, started), ua(korv::kind_opcua, started), mq(korv::kind_mqtt, started);
  const auto cr3 = mb.tag_value(modbus_tag("linea", 3, 0), c);
  ASSERT_TRUE(cr3);
  EXPECT_EQ(cr3->status, korv::ValueStatus::uncertain);
  EXPECT_EQ(cr3->note, std::optional<std::string>("alarm_code 3: door open too long"));
  EXPECT_NEAR(std::get<double>(cr3->value), -12.1, 0.25);
  const auto flow = mb.tag_value(modbus_tag("irr", 1, 1), c);
  ASSERT_TRUE(flow);
  EXPECT_NEAR(std::get<double>(flow->value), 183.5, 1.0);
  // One register is shown as four hex digits without a space.
  EXPECT_EQ(flow->raw->size(), 4u);
  const auto speed = ua.tag_value(node_tag("wtp", "nsu=urn:example:water-plant;s=Intake.P101.Speed"), c);
  ASSERT_TRUE(speed);
  EXPECT_EQ(std::get<double>(speed->value), demo_pump_speed(started));
  EXPECT_TRUE(speed->raw->starts_with("0B "));
  // Nine bytes as two hex digits each with single spaces between make 9 * 3 - 1 = 26 characters:
  // the type byte 0B, a Double in OPC UA, and its eight value bytes.
  EXPECT_EQ(speed->raw->size(), 9u * 3 - 1);
  const auto tele = mq.tag_value(topic_tag("tele", "wtp/intake/p101", std::nullopt, "$.speed"), c);
  ASSERT_TRUE(tele);
  EXPECT_TRUE(tele->raw->starts_with("{\"speed\":"));
  EXPECT_EQ(tele->time_ms - *tele->source_time_ms, 980);
  // Unknown connections, addresses and paths answer none.
  EXPECT_FALSE(mb.tag_value(modbus_tag("nobody", 2, 12), c));
  // The energy value at register 12 also takes up 13; asking for its second half finds nothing, as
  // a value answers only at its first register.
  EXPECT_FALSE(mb.tag_value(modbus_tag("linea", 2, 13), c));
  EXPECT_FALSE(mb.tag_value(modbus_tag("bench", 10, 0), c));
  EXPECT_FALSE(ua.tag_value(node_tag("wtp", "ns=2;s=Other"), c));
  EXPECT_FALSE(mq.tag_value(topic_tag("tele", "wtp/intake/p101", std::nullopt, "$.other"), c));
  EXPECT_FALSE(mq.tag_value(topic_tag("broker", "spBv1.0/ColdStorage/DDATA/gw-line-a/cold-room-9", "temp_room"), c));
  // The device topic alone is not enough: without a metric name there is no value to pick from it.
  EXPECT_FALSE(mq.tag_value(topic_tag("broker", "spBv1.0/ColdStorage/DDATA/gw-line-a/cold-room-1", std::nullopt), c));
}

TEST(DemoValues, GatewayCheckSeesTheWrongWordOrderAndTheDeadDevice) {
  Registry registry = demo_test::demo_registry(started);
  const ProjectDoc doc = builtin_demo_project();
  Ctx ctx;
  // Must be set before get(), which copies now into the context it returns; a later change would
  // not reach c.
  ctx.now = started;
  ctx.tags = doc.project.tags;
  korv::ShellCtx c = ctx.get();
  const auto checks = fusion::collect_pair_checks(doc.project, registry, {}, c, started);
  // These flags prove that the loop met both pairs. Without them a pair missing from the checks
  // would pass unseen, since its expectations would not run.
  bool g3 = false, g4 = false;
  for (const auto& check : checks) {
    if (check.pair.id == "g3") {
      g3 = true;
      EXPECT_EQ(check.outcome.verdict.kind, fusion::verdict_disagree);
      EXPECT_EQ(check.outcome.verdict.text, std::optional<std::string>("CDAB"));
      EXPECT_EQ(fusion::pair_verdict(check.outcome.verdict),
                std::optional<std::string>(
                    "The published value is the source decoded as CDAB: the gateway's word order is wrong"));
    }
    if (check.pair.id == "g4") {
      g4 = true;
      EXPECT_EQ(check.outcome.verdict.kind, fusion::verdict_nothing_published);
      EXPECT_EQ(check.outcome.verdict.text,
                std::optional<std::string>("DDEATH 4 min ago: antechamber is dead, its last value is stale"));
    }
  }
  EXPECT_TRUE(g3);
  EXPECT_TRUE(g4);
  // The dead device keeps its time however long the program runs; only its age grows.
  DemoFrontEnd mq(korv::kind_mqtt, started);
  // One hour on, the age is 3,600,000 + 240,000 ms, or 64 minutes, hence "1 h 4 min" below. The
  // context still says started, so the age comes from the clock set here.
  mq.set_clock(started + 3'600'000, started);
  const auto ante =
      mq.tag_value(topic_tag("broker", "spBv1.0/ColdStorage/DDATA/gw-line-a/antechamber", "temp_room"), c);
  ASSERT_TRUE(ante);
  EXPECT_EQ(ante->time_ms, started - 240'000);
  EXPECT_TRUE(ante->stale);
  EXPECT_EQ(ante->message, std::optional<std::string>("DDEATH 1 h 4 min ago: antechamber is dead, its last value is stale"));
  EXPECT_TRUE(ante->raw->starts_with("float_value "));
}

TEST(DemoValues, AddressLabelsByNotation) {
  DemoFrontEnd mb(korv::kind_modbus, 0), ua(korv::kind_opcua, 0), mq(korv::kind_mqtt, 0);
  // Register 12 reads as 40013 in "x", 13 in "1" and 12 in "0" notation, and a two-register value
  // shows both ends. The literals are split after \x93 because a hex escape swallows every hex
  // digit that follows, so the digits of 40014 would become part of it.
  struct Case {
    DemoFrontEnd* fe;
    std::string notation;
    korv::Tag tag;
    std::string label;
  } cases[] = {
      {&mb, "x", modbus_tag("linea", 2, 12), "unit 2 \xC2\xB7 40013\xE2\x80\x93" "40014 energy_total"},
      {&mb, "1", modbus_tag("linea", 2, 12), "unit 2 \xC2\xB7 13\xE2\x80\x93" "14 energy_total"},
      {&mb, "0", modbus_tag("linea", 1, 0), "unit 1 \xC2\xB7 0 temp_room"},
      {&mb, "0", modbus_tag("irr", 1, 1), "unit 1 \xC2\xB7 1 flow"},
      {&mb, "x", modbus_tag("linea", 1, 1), "unit 1 \xC2\xB7 40002"},
      {&ua, "ns", node_tag("wtp", "nsu=urn:example:water-plant;s=Intake.P101.Speed"), "ns=2;s=Intake.P101.Speed"},
      {&ua, "path", node_tag("wtp", "nsu=urn:example:water-plant;s=Intake.P101.Speed"), "Objects/Intake/P101/Speed"},
      {&ua, "nsu", node_tag("wtp", "nsu=urn:example:water-plant;s=Intake.P101.Speed"),
       "nsu=urn:example:water-plant;s=Intake.P101.Speed"},
      {&ua, "ns", node_tag("wtp", "ns=0;i=2258"), "ns=0;i=2258"},
      {&mq, "decoded", topic_tag("broker", "a/b", "temp_room"), "a/b \xC2\xB7 temp_room"},
      {&mq, "decoded", topic_tag("tele", "a/b", std::nullopt, "$.speed"), "a/b \xC2\xB7 $.speed"},
      {&mq, "hex", topic_tag("tele", "a/b", std::nullopt), "a/b"},
  };
  for (auto& c : cases) {
    // The notation is state of the front end, which several cases share, so each case sets its own
    // before asking for a label.
    c.fe->set_notation(c.notation);
    EXPECT_EQ(c.fe->address_label(c.tag), c.label) << c.notation;
  }
}

}  // namespace
