// The subscription inspector: the options byte and its table, the QoS row in its four forms,
// the notes, the matching topics shown, the SUBSCRIBE logged or rebuilt (read back by npm
// mqtt-packet), the actions of its outcomes, and the body drawn headless.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fstream>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "korv_test/process.hpp"
#include "korv_test/temp_dir.hpp"
#include "subs_fixture.hpp"
#include "views/subscriptions/subscription_details.hpp"
#include "views/subscriptions/subscriptions_model.hpp"
#include "views/subscriptions/subscriptions_view.hpp"

namespace mqtt::ui {
namespace {

using namespace mqtt_ui_test;
using json = nlohmann::json;
using vantry::Role;

// Checks the subscription inspector from its plain functions up to the drawn page. Small tables of
// rows and options go through the functions that make the byte, the text runs, the notes and the
// lists, and the results are compared with literals. The rebuilt SUBSCRIBE is also decoded by a
// Node script, which holds the encoder against an independent reader. The last tests draw frames
// through InspectorPage and judge a click by the requests it leaves in the page's list.
mqtt::SubOptions options(std::uint8_t qos, bool nl, bool rap, std::uint8_t rh) {
  mqtt::SubOptions o;
  o.qos = static_cast<mqtt::QoS>(qos);
  o.no_local = nl;
  o.retain_as_published = rap;
  o.retain_handling = rh;
  return o;
}

// QoS takes bits 0 and 1, No Local adds 0x04, Retain As Published adds 0x08, and retain handling
// is shifted left by four: the first case is 1 + 4 + 8 + 0x20 = 0x2D. Retain handling 7 must come
// out as 0x30, with bits 6 and 7 left at zero.
TEST(SubscriptionOptions, TheByteAndItsTable) {
  const struct {
    mqtt::SubOptions o;
    std::uint8_t byte;
  } cases[] = {
      {options(1, true, true, 2), 0x2D}, {options(0, false, false, 0), 0x00}, {options(2, false, false, 0), 0x02},
      {options(0, true, false, 0), 0x04}, {options(0, false, true, 0), 0x08}, {options(0, false, false, 1), 0x10},
      {options(2, true, true, 2), 0x2E},  {options(0, false, false, 7), 0x30},
  };
  for (const auto& c : cases) EXPECT_EQ(options_byte(c.o), c.byte) << fmt::format("{:02X}", c.byte);
  const auto rows = option_rows(options(1, true, false, 2));
  EXPECT_EQ(rows[0], (std::array<std::string, 3>{"0\u20131", "QoS", "1"}));
  EXPECT_EQ(rows[1], (std::array<std::string, 3>{"2", "No Local", "1"}));
  EXPECT_EQ(rows[2], (std::array<std::string, 3>{"3", "Retain As Published", "0"}));
  EXPECT_EQ(rows[3], (std::array<std::string, 3>{"4\u20135", "Retain Handling", "2"}));
  EXPECT_EQ(rows[4], (std::array<std::string, 3>{"6\u20137", "reserved", "0"}));
}

TEST(SubscriptionQosRow, FourFormsAndTheRefusalsNameByLevel) {
  using R = std::vector<InspectorRun>;
  // A grant below the QoS asked for gives three runs, with the granted level in the warning
  // colour. The other cases give two: the level asked for, then the outcome, which turns to the
  // danger colour on a refusal. A waiting row and one not sent read the same, since neither has a
  // code.
  const struct {
    const char* name;
    SubscriptionRow row;
    bool v5;
    R runs;
  } cases[] = {
      {"downgraded", sub_row("a", 1, 2, SubscriptionState::Granted, 1), true,
       R{{"2 \u2192 ", Role::text, RunFont::mono},
         {"1", Role::warning, RunFont::mono_medium},
         {" SUBACK 0x01 Granted QoS 1", Role::text_faint, RunFont::mono}}},
      {"as asked", sub_row("a", 1, 1, SubscriptionState::Granted, 1), true,
       R{{"1", Role::text, RunFont::mono}, {" \u00b7 SUBACK 0x01 Granted QoS 1", Role::text_faint, RunFont::mono}}},
      {"refused on 5.0", sub_row("a", 1, 1, SubscriptionState::Refused, 0x87), true,
       R{{"1", Role::text, RunFont::mono}, {" \u00b7 SUBACK 0x87 Not authorized", Role::danger, RunFont::mono}}},
      {"refused on 3.1.1", sub_row("a", std::nullopt, 1, SubscriptionState::Refused, 0x80), false,
       R{{"1", Role::text, RunFont::mono}, {" \u00b7 SUBACK 0x80 Failure", Role::danger, RunFont::mono}}},
      {"pending", sub_row("a", 1, 0, SubscriptionState::Requested, std::nullopt), true,
       R{{"0", Role::text, RunFont::mono}, {" \u00b7 no SUBACK yet", Role::text_faint, RunFont::mono}}},
      {"not sent", sub_row("a", 1, 2, SubscriptionState::NotActive, std::nullopt), true,
       R{{"2", Role::text, RunFont::mono}, {" \u00b7 no SUBACK yet", Role::text_faint, RunFont::mono}}},
  };
  for (const auto& c : cases) EXPECT_EQ(qos_row_runs(c.row, c.v5), c.runs) << c.name;
}

TEST(SubscriptionNotes, RetainSharedAndSys) {
  EXPECT_EQ(retain_note(options(1, false, false, 0)),
            "Retain handling 0: send retained messages at subscribe. Without Retain As Published, live messages arrive "
            "with RETAIN 0 even when the broker keeps them.");
  EXPECT_EQ(retain_note(options(1, true, true, 1)),
            "Retain handling 1: send retained only if the subscription is new. Retain As Published: messages keep the "
            "RETAIN flag the publisher set. No Local: this client's own publishes are not sent back to it.");
  // A retain handling of 3 is worded as 2. Only the start is compared, because more sentences
  // follow.
  EXPECT_TRUE(retain_note(options(1, false, false, 3)).starts_with("Retain handling 2: never send retained messages. "));

  // The $SYS note needs the whole first level to be $SYS, so $SY is not enough, and # gets none
  // because a leading wildcard does not match topics that begin with $. A share group is given
  // only for a valid filter: a # before another level or an empty group name gives none.
  const struct {
    const char* filter;
    bool sys;
    std::optional<std::string> group;
  } cases[] = {
      {"$SYS/#", true, std::nullopt},     {"$SY/#", false, std::nullopt},  {"$SYS", true, std::nullopt},
      {"$SY", false, std::nullopt},        {"#", false, std::nullopt},      {"$share/g1/cold/#", false, "g1"},
      {"$share/g1/#/x", false, std::nullopt}, {"$share//a", false, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shows_sys_note(c.filter), c.sys) << c.filter;
    EXPECT_EQ(share_group(c.filter), c.group) << c.filter;
  }
}

TEST(SubscriptionMatching, FourteenShownThenTheRest) {
  // The sizes stand on both sides of the limit of 14: at 14 there is no further line, at 15 it
  // reads +1 more and at 40 it reads +26 more.
  for (const std::size_t n : {0u, 1u, 14u, 15u, 40u}) {
    mqtt::engine::MqttSessionRecord s;
    for (std::size_t i = 0; i < n; ++i) add_topic(s, fmt::format("cold/{:02}", i));
    const MatchingLines lines = matching_lines(topics_matching_filter(s, "cold/+"));
    EXPECT_EQ(lines.topics.size(), std::min<std::size_t>(n, 14)) << n;
    if (n > 14) {
      EXPECT_EQ(lines.more, fmt::format("+{} more", n - 14));
    } else {
      EXPECT_FALSE(lines.more) << n;
    }
    if (n > 0) {
      EXPECT_EQ(lines.topics.front(), "cold/00");
    }
  }
}

// The default bytes are a 3.1.1 SUBSCRIBE: type 0x82, remaining length 6, packet identifier 9, the
// filter a with its two-byte length, and QoS 1. Identifier 9 tells it from a rebuilt packet, which
// uses 1. The time is offset by the number, so it shows which packet was found.
mqtt::engine::RecordedPacket logged(std::uint64_t number, std::vector<std::uint8_t> bytes = {0x82, 0x06, 0, 9, 0, 1, 'a', 1}) {
  mqtt::engine::RecordedPacket p;
  p.number = number;
  p.time_ms = static_cast<std::uint64_t>(frame_ms) + number;
  p.bytes = std::move(bytes);
  p.packet_type = 8;
  return p;
}

// The time zone is fixed first because the section note prints a clock time, which would otherwise
// depend on the machine that runs the test.
TEST(SubscribeBytes, LoggedWhileTheLogHoldsItElseRebuilt) {
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  mqtt::engine::MqttSessionRecord s;
  s.is_v5 = false;
  // The log holds numbers 3 to 7, so a packet's number is not its index. The cases take both ends,
  // the middle, one below, one above and no number; the last three must be rebuilt.
  for (std::uint64_t n = 3; n <= 7; ++n) s.packets.push_back(logged(n));
  auto row = sub_row("a");
  const struct {
    std::optional<std::uint64_t> seq;
    bool from_log;
  } cases[] = {{3, true}, {5, true}, {7, true}, {2, false}, {8, false}, {std::nullopt, false}};
  for (const auto& c : cases) {
    row.subscribe_number = c.seq;
    const SubscribeBytes b = subscribe_bytes(s, row);
    EXPECT_EQ(b.sent_ms.has_value(), c.from_log) << c.seq.value_or(0);
    if (c.from_log) {
      EXPECT_EQ(*b.sent_ms, frame_ms + static_cast<std::int64_t>(*c.seq));
      EXPECT_EQ(subscribe_section_note(b), "8 bytes \u00b7 sent 22:13:20");
    } else {
      EXPECT_EQ(b.bytes, (std::vector<std::uint8_t>{0x82, 0x06, 0, 1, 0, 1, 'a', 1})) << "packet identifier 1, QoS alone";
      EXPECT_EQ(subscribe_section_note(b), "8 bytes \u00b7 as it would be sent");
    }
    EXPECT_FALSE(b.spans.empty()) << "the bytes are dissected";
  }
  // An MQTT string has a two-byte length, so 65,535 bytes is its limit and 70,000 cannot be
  // written. The result must be empty, not a shortened packet, and the note must still work at
  // zero.
  s.packets.clear();
  row.filter = std::string(70'000, 'x');
  const SubscribeBytes none = subscribe_bytes(s, row);
  EXPECT_TRUE(none.bytes.empty()) << "a filter too long to encode";
  EXPECT_TRUE(none.spans.empty());
  EXPECT_EQ(subscribe_section_note(none), "0 bytes \u00b7 as it would be sent");
}

TEST(SubscribeBytes, TheRebuiltPacketReadsBackThroughMqttPacket) {
  korv_test::TempDir dir("korvel-sub-rebuilt");
  auto with_id = sub_row("$share/g1/cold/#", 7, 1);
  with_id.options.no_local = true;
  with_id.options.retain_as_published = true;
  with_id.options.retain_handling = 2;
  const auto without_id = sub_row("cold/+", std::nullopt, 2);
  const auto legacy = sub_row("plant/#", std::nullopt, 1);
  json input = json::array();
  const auto hex = [](const std::vector<std::uint8_t>& b) {
    std::string out;
    for (auto x : b) out += fmt::format("{:02x}", x);
    return out;
  };
  input.push_back({{"version", 5}, {"hex", hex(rebuilt_subscribe(with_id, true))}});
  input.push_back({{"version", 5}, {"hex", hex(rebuilt_subscribe(without_id, true))}});
  input.push_back({{"version", 4}, {"hex", hex(rebuilt_subscribe(legacy, false))}});
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before the script opens it. A named stream could still hold the text in its buffer.
  std::ofstream(dir / "in.json") << input.dump();
  const auto r = korv_test::run_capture(
      {korv_test::node_program(), std::string(KORVEL_SOURCE_DIR) + "/tests/peers/mqtt_packet_table.js", "parse", (dir / "in.json").string()});
  ASSERT_TRUE(r.status.exited && r.status.code == 0) << r.err;
  const json parsed = json::parse(r.out);
  // The size must be certain before the indexing below, because operator[] on a const json has
  // undefined behaviour for an element that does not exist.
  ASSERT_EQ(parsed.size(), 3u) << r.out;
  for (const auto& p : parsed) {
    EXPECT_EQ(p.value("cmd", ""), "subscribe") << p.dump();
    EXPECT_EQ(p.value("messageId", 0), 1) << p.dump();
  }
  EXPECT_EQ(parsed[0]["properties"]["subscriptionIdentifier"], 7) << parsed[0].dump();
  const json& s0 = parsed[0]["subscriptions"][0];
  EXPECT_EQ(s0["topic"], "$share/g1/cold/#");
  EXPECT_EQ(s0["qos"], 1);
  EXPECT_EQ(s0["nl"], true);
  EXPECT_EQ(s0["rap"], true);
  EXPECT_EQ(s0["rh"], 2);
  EXPECT_FALSE(parsed[1].contains("properties") && parsed[1]["properties"].contains("subscriptionIdentifier"))
      << parsed[1].dump();
  EXPECT_EQ(parsed[1]["subscriptions"][0]["qos"], 2);
  EXPECT_EQ(parsed[2]["subscriptions"][0]["topic"], "plant/#");
  EXPECT_EQ(parsed[2]["subscriptions"][0]["qos"], 1);
}

TEST(InspectorActions, TheTopicThenUnsubscribeThenForget) {
  std::vector<MqttUiRequest> actions;
  // The topic is passed through as given: cold/# does not match $SYS/broker/version, yet the page
  // request carries it. The unsubscribe takes two requests, the engine command first and then the
  // one to forget the filter.
  append_inspector_actions(actions, "cold", "cold/#", {std::string("$SYS/broker/version"), true});
  ASSERT_EQ(actions.size(), 3u);
  const auto& open = std::get<ui_request::OpenPage>(actions[0]);
  EXPECT_EQ(open.connection, "cold");
  EXPECT_EQ(open.page, PageKind::topics);
  EXPECT_EQ(open.preset, (PagePreset{PageKind::topics, "$SYS/broker/version"}));
  const auto& engine = std::get<ui_request::Engine>(actions[1]);
  const auto& unsub = std::get<mqtt::engine::cmd::Unsubscribe>(engine.command);
  EXPECT_EQ(unsub.conn, "cold");
  EXPECT_EQ(unsub.filter, "cold/#");
  const auto& forget = std::get<ui_request::ForgetSubscription>(actions[2]);
  EXPECT_EQ(forget.connection, "cold");
  EXPECT_EQ(forget.filter, "cold/#");

  actions.clear();
  append_inspector_actions(actions, "cold", "cold/#", {});
  EXPECT_TRUE(actions.empty());
}

// Owns what the view works on. The lambda from body() captures this, so the page must stay in
// place and outlive the frames drawn with it. The view state lasts from frame to frame, and
// requests stay in actions until a test clears them.
struct InspectorPage {
  MqttProfile profile;
  std::vector<MqttUiRequest> actions;
  SubscriptionsViewState state;
  mqtt::engine::MqttSessionRecord session;
  InspectorPage() {
    profile.id = "cold";
    profile.name = "Cold store";
    session.subscription_rows = {sub_row("cold/#", 3)};
  }
  std::function<void()> body() {
    return [this] {
      MqttViewContext ctx{profile, actions, &session, frame_ms};
      subscriptions_view(ctx, state);
    };
  }
};

TEST(SubscriptionInspector, TheNoteFirstThenSubscribed) {
  vantry::HeadlessUi ui({1400, 900});
  InspectorPage page;
  ui.frame(page.body());
  ui.frame(page.body());
  const auto* subscribed = vantry::kit_find_text("Subscribed");
  ASSERT_TRUE(subscribed);
  EXPECT_FALSE(text_holding("freezer rooms"));
  page.profile.subs = {Sub{3, "cold/#", 1, false, false, 0, "The freezer rooms"}};
  ui.frame(page.body());
  const auto* note = text_holding("freezer rooms");
  // Looked up again so that both positions come from the same frame, the one that has the note.
  subscribed = vantry::kit_find_text("Subscribed");
  ASSERT_TRUE(note && subscribed);
  EXPECT_LT(note->max.y, subscribed->min.y) << "the note stands first";
  EXPECT_TRUE(vantry::kit_find_text("Nothing arrived on this filter yet."));
  EXPECT_TRUE(vantry::kit_find_text("0x01")) << "the options byte";
}

TEST(SubscriptionInspector, MatchingTopicsOpenTheTopicsPageAndUnsubscribeActs) {
  vantry::HeadlessUi ui({1400, 900});
  InspectorPage page;
  // 15 is one over the limit, so cold/00 to cold/13 are drawn and cold/14 is only counted in the
  // last line.
  for (int i = 0; i < 15; ++i) add_topic(page.session, fmt::format("cold/{:02}", i));
  ui.frame(page.body());
  EXPECT_TRUE(vantry::kit_find_text("+1 more"));
  EXPECT_TRUE(vantry::kit_find_text("cold/13"));
  EXPECT_FALSE(vantry::kit_find_text("cold/14"));
  page.actions.clear();
  ASSERT_TRUE(click_text(ui, "cold/04", page.body()));
  ASSERT_EQ(page.actions.size(), 1u);
  EXPECT_EQ(std::get<ui_request::OpenPage>(page.actions[0]).preset, (PagePreset{PageKind::topics, "cold/04"}));

  page.actions.clear();
  ASSERT_TRUE(click_text(ui, "Unsubscribe", page.body()));
  // No topic was clicked here, so no page request comes first and the unsubscribe stands at index
  // 0, not 1.
  ASSERT_EQ(page.actions.size(), 2u);
  EXPECT_EQ(std::get<mqtt::engine::cmd::Unsubscribe>(std::get<ui_request::Engine>(page.actions[0]).command).filter, "cold/#");
  EXPECT_EQ(std::get<ui_request::ForgetSubscription>(page.actions[1]).filter, "cold/#");
}

TEST(SubscriptionInspector, ReadOnlyHasNoUnsubscribeButKeepsTheFooter) {
  vantry::HeadlessUi ui({1400, 900});
  InspectorPage page;
  // The session has no topics and no packets, so the group note must appear without matches and
  // the SUBSCRIBE section must fall back to the rebuilt form.
  page.session.subscription_rows = {sub_row("$share/g1/cold/#", 3)};
  page.profile.safety = SafetyLevel::read_only;
  ui.frame(page.body());
  ui.frame(page.body());
  // The search takes the whole text: the footer checked next also contains this word, yet it must
  // not count as the button.
  EXPECT_FALSE(vantry::kit_find_text("Unsubscribe"));
  EXPECT_TRUE(vantry::kit_find_text("Unsubscribe sends UNSUBSCRIBE with the same filter"));
  EXPECT_TRUE(vantry::kit_find_text("id 3"));
  EXPECT_TRUE(text_holding("Shared subscription, group ")) << "the group note without matching topics";
  EXPECT_TRUE(text_holding("as it would be sent"));
}

}  // namespace
}  // namespace mqtt::ui
