// The subscribe dialog: its defaults, the filter check and help line, the ids it gives, the
// request and the saved subscription, and headless frames.
#include <gtest/gtest.h>

#include "dialogs/subscribe/subscribe.hpp"
#include "vantry/headless.hpp"
#include "vantry/record.hpp"

namespace mqtt::ui {
namespace {

// Drives the subscribe dialog from its state to its effects, first as plain function calls and
// then in a headless window. A dialog state and a connection profile go into the check, which
// yields the help line and whether the button is enabled, and into the maker, which yields the
// engine command together with the subscription to store. Saving takes the list writer as a
// callback, so a test can make the write fail or count what is written. The last test draws the
// dialog and reads the recorded texts back.
MqttProfile profile(std::vector<Sub> subs = {}, mqtt::MqttVersion version = mqtt::MqttVersion::V5) {
  MqttProfile p;
  p.id = "cold";
  p.name = "Cold store";
  p.url = "mqtt://127.0.0.1:1883";
  p.version = version;
  p.subs = std::move(subs);
  return p;
}

// Fills the id and the filter and leaves the other fields at their defaults, which is enough for
// the duplicate check and for choosing an id.
Sub saved(std::uint32_t id, std::string filter) {
  Sub s;
  s.id = id;
  s.filter = std::move(filter);
  return s;
}

TEST(SubscribeCheck, FilterTextsDuplicateAndHint) {
  const auto p = profile({saved(1, "cold/#")});
  // A row holds the typed text and the three answers expected for it. Danger and enabled are
  // separate because an empty field is neither: it shows the neutral hint, yet the button stays
  // off.
  struct Case {
    std::string typed;
    std::string help;
    bool danger;
    bool enabled;
  } cases[] = {
      {"", std::string(filter_hint_line), false, false},
      {"a/#/b", "# must be the whole last level", true, false},
      {"a/b+", "+ must be a whole level", true, false},
      {"$share/g", "a filter must follow the group", true, false},
      {"$share", "a group must follow $share/", true, false},
      {"$share//a", "the group is empty", true, false},
      {"$share/g+/a", "the group cannot contain + or #", true, false},
      {"   ", "a topic is at least one character", true, false},
      {"cold/#", std::string(duplicate_filter_text), true, false},
      {"  cold/#  ", std::string(duplicate_filter_text), true, false},
      {"COLD/#", std::string(filter_hint_line), false, true},
      {"cold/+/compressor/#", std::string(filter_hint_line), false, true},
  };
  // The typed text is trimmed before it is compared, so "  cold/#  " is a duplicate of the saved
  // "cold/#". Case counts, so "COLD/#" is a new filter and enables the button.
  for (const auto& c : cases) {
    SubscribeDialogState s = subscribe_dialog_state("cold");
    s.filter = c.typed;
    const SubscribeCheck check = subscribe_check(s, p);
    EXPECT_EQ(check.help, c.help) << c.typed;
    EXPECT_EQ(check.help_danger, c.danger) << c.typed;
    EXPECT_EQ(check.enabled, c.enabled) << c.typed;
  }
}

// MQTT 5 limits a Subscription Identifier to 1 through 268,435,455. The next id is the largest
// plus one while that fits, otherwise the smallest free one: {1, 2, 268435455} gives 3 and {2,
// 268435455} gives 1.
TEST(SubscribeIds, LargestPlusOneWhileItCanBeSent) {
  struct Case {
    std::vector<std::uint32_t> ids;
    std::uint32_t next;
  } cases[] = {
      {{}, 1},
      {{1, 4, 2}, 5},
      {{0}, 1},
      {{268'435'454}, 268'435'455},
      {{1, 2, 268'435'455}, 3},
      {{4'294'967'295u, 1}, 2},
      {{2, 268'435'455}, 1},
  };
  for (const auto& c : cases) {
    std::vector<Sub> subs;
    // The same filter is used for each row, since the ids alone decide the answer.
    for (auto id : c.ids) subs.push_back(saved(id, "f"));
    EXPECT_EQ(next_subscription_id(subs), c.next);
  }
}

TEST(SubscribeMade, RequestAndSavedSubscription) {
  SubscribeDialogState s = subscribe_dialog_state("cold");
  EXPECT_EQ(s.qos, 1);
  EXPECT_EQ(s.retain_handling, 0);
  EXPECT_FALSE(s.no_local);
  EXPECT_FALSE(s.retain_as_published);

  // Blanks around the filter and the note must be gone in both the request and the saved copy.
  s.filter = "  cold/#  ";
  s.note = "  compressors  ";
  s.qos = 2;
  s.retain_handling = 1;
  s.no_local = true;
  // The saved ids 1, 4 and 2 make the new id 5, although the last one in the list is 2.
  SubscribeMade made = subscribe_made(s, profile({saved(1, "a"), saved(4, "b"), saved(2, "c")}));
  EXPECT_EQ(made.command.conn, "cold");
  EXPECT_EQ(made.command.request.filter, "cold/#");
  EXPECT_EQ(made.command.request.id, 5u);
  EXPECT_EQ(made.command.request.opts.qos, mqtt::QoS::ExactlyOnce);
  EXPECT_EQ(made.command.request.opts.retain_handling, 1);
  EXPECT_TRUE(made.command.request.opts.no_local);
  EXPECT_FALSE(made.command.request.opts.retain_as_published);
  EXPECT_EQ(made.saved, (Sub{5, "cold/#", 2, true, false, 1, "compressors"}));

  // Values outside the dialog's choices show how the request limits them: QoS 7 becomes 0 and
  // retain handling 9 becomes 2, while the saved copy keeps the 7.
  s.qos = 7;
  s.retain_handling = 9;
  made = subscribe_made(s, profile({}, mqtt::MqttVersion::V311));
  EXPECT_FALSE(made.command.request.id) << "MQTT 3.1.1 carries no Subscription Identifier";
  EXPECT_EQ(made.saved.id, 1u) << "but the saved subscription still gets its id";
  EXPECT_EQ(made.command.request.opts.qos, mqtt::QoS::AtMostOnce);
  EXPECT_EQ(made.command.request.opts.retain_handling, 2);
  EXPECT_EQ(made.saved.qos, 7) << "stored as the dialog held it";
}

// A failed write does not roll the list back: the new subscription stays in memory, and the
// writer's error text becomes the detail of one notice.
TEST(SubscribeSave, AFailedSaveKeepsTheProfileAndToasts) {
  std::vector<MqttProfile> profiles{profile()};
  std::vector<korv::WorkbenchRequest> requests;
  save_subscription(profiles[0], saved(1, "x"), profiles, [](const std::vector<MqttProfile>&) -> std::expected<void, std::string> {
    return std::unexpected(std::string("connections.json.tmp: Is a directory"));
  }, requests);
  ASSERT_EQ(profiles[0].subs.size(), 1u);
  ASSERT_EQ(requests.size(), 1u);
  const auto& notice = std::get<korv::request::Notice>(requests[0]);
  EXPECT_EQ(notice.title, "Not saved");
  EXPECT_EQ(notice.detail, "connections.json.tmp: Is a directory");
  EXPECT_EQ(notice.kind, korv::ToastKind::by_glyph);

  requests.clear();
  // The list starts empty, so the profile handed in has to be added before the writer runs; the
  // writer then sees one profile.
  std::vector<MqttProfile> none;
  std::size_t writes = 0;
  save_subscription(profile(), saved(1, "x"), none, [&](const std::vector<MqttProfile>& all) -> std::expected<void, std::string> {
    writes = all.size();
    return {};
  }, requests);
  EXPECT_EQ(writes, 1u) << "a profile missing from the list is appended and written";
  EXPECT_TRUE(requests.empty());
}

TEST(SubscribeFrames, DefaultsSwitchesAndTheHelpLine) {
  vantry::HeadlessUi ui{{1280, 900}};
  std::vector<MqttProfile> profiles{profile({saved(1, "cold/#")})};
  std::vector<korv::WorkbenchRequest> requests;
  auto s = subscribe_dialog_state("cold");
  SubscribeDialogOutput out;
  // Each call draws three frames with the same state and keeps the output of the last one.
  const auto frames = [&](const MqttProfile& p) {
    for (int i = 0; i < 3; ++i)
      ui.frame([&] {
        out = subscribe_dialog(s, p, profiles, requests, [](const std::vector<MqttProfile>&) -> std::expected<void, std::string> {
          return {};
        });
      });
  };
  frames(profiles[0]);
  for (const char* text : {"Subscribe", "QoS 1", "RH 0", "No Local", "Retain As Published", "cold/+/compressor/#",
                           "+ one level, # the rest; $share/<group>/<filter> shares it"})
    EXPECT_TRUE(vantry::kit_find_text(text)) << text;
  const vantry::DrawRecord* hint = vantry::kit_find_text("cold/+/compressor/#");
  ASSERT_TRUE(hint);
  // Being found is not enough here: the width proves that the placeholder's record is not squeezed
  // to a few pixels.
  EXPECT_GT(hint->max.x - hint->min.x, 100) << "the filter field spans the dialog";
  s.filter = "cold/#";
  frames(profiles[0]);
  EXPECT_TRUE(vantry::kit_find_text("This session already has that filter"));
  // This profile has no saved subscriptions and speaks 3.1.1, so the duplicate text no longer
  // applies and the MQTT 5 switches are absent. Nothing was clicked, so the output carries neither
  // a command nor a close.
  frames(profile({}, mqtt::MqttVersion::V311));
  EXPECT_FALSE(vantry::kit_find_text("No Local")) << "no switches at MQTT 3.1.1";
  EXPECT_FALSE(out.command);
  EXPECT_FALSE(out.close);
}

}  // namespace
}  // namespace mqtt::ui
