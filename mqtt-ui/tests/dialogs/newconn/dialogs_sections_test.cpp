// Headless frames of the connection form: the section list, the protocol chooser and what the
// sections show and change as the user goes through them.
#include <gtest/gtest.h>

#include "dialogs/newconn/form.hpp"
#include "dialogs_fixture.hpp"
#include "headless_clicks.hpp"
#include "model/text/formats.hpp"
#include "vantry/headless.hpp"
#include "vantry/record.hpp"

namespace mqtt::ui {
namespace {

using mqtt_ui_test::painted_holding;

// Draws the connection form without a window, then checks which texts were painted and what clicks
// change in the form. The fixture owns the form, the sites and the requested protocol, and the
// frame body works on those members, so a test sets a field, draws and looks. Lookups read what
// the kit recorded while drawing, so a frame has to come first. A click changes the form at once,
// but its effect on the picture is seen only after one more frame.
struct FormFrames : ::testing::Test {
  vantry::HeadlessUi ui{{1280, 900}};
  MqttConnectionForm form = new_profile_with_defaults("bench");
  std::vector<korv::Site> sites;
  korv::ProtocolKind switch_to = korv::no_kind;

  // The request is cleared at the start of each frame because it belongs to the frame of the
  // click. Without that, a protocol picked earlier would still be there when a later click asks
  // for nothing. The callable holds the fixture's address and must not outlive it.
  std::function<void()> body() {
    return [this] {
      switch_to = korv::no_kind;
      connection_form_show(korv::DrawArea{0, 0, 1280, 900}, form_sections(form), form, vantry::kit_theme(), switch_to, sites);
    };
  }
  // Draws the section twice, so the checks read a frame that follows one where this section was
  // already open.
  void show(ConnectionSection section) {
    form.section = section;
    ui.frame(body());
    ui.frame(body());
  }
  // Tests assert the result, since the checks after it mean nothing if the label was not clicked.
  bool click(std::string_view label) { return mqtt_ui_test::click_painted(ui, label, body()); }
};

TEST_F(FormFrames, SectionListShowsTheSummariesAndAClickChangesTheSection) {
  form.identity = FormIdentity::username;
  form.safety = SafetyLevel::live;
  show(ConnectionSection::general);
  // The list mixes section names, their summaries and, at the end, two field labels that show the
  // General section is the open one.
  for (const char* text : {"General", "Broker", "Identity", "TLS", "Last will", "Sparkplug", "Safety", "Advanced", "MQTT 5",
                           "username", "off", "none", "observer", "live plant", "Name", "Color"})
    EXPECT_NE(vantry::kit_find_text(text), nullptr) << text;
  EXPECT_FALSE(painted_holding("Broker URL"));
  ASSERT_TRUE(click("Broker"));
  EXPECT_EQ(form.section, ConnectionSection::broker);
  // The section was already chosen by the click, but its fields are painted from the next frame
  // on.
  ui.frame(body());
  EXPECT_TRUE(painted_holding("Broker URL"));
}

TEST_F(FormFrames, MqttThreeRenamesCleanStartAndHidesTheFiveOnlyFields) {
  struct Case {
    mqtt::MqttVersion version;
    const char* clean;
    bool expiry, aliases;
  } cases[] = {{mqtt::MqttVersion::V5, "Clean start", true, true}, {mqtt::MqttVersion::V311, "Clean session", false, false}};
  // Both versions run through the same form, so the second round also shows that the fields
  // painted for MQTT 5 go away again.
  for (const auto& c : cases) {
    form.version = c.version;
    show(ConnectionSection::broker);
    EXPECT_NE(vantry::kit_find_text(c.clean), nullptr) << c.clean;
    EXPECT_EQ(vantry::kit_find_text("Session Expiry Interval") != nullptr, c.expiry);
    // The hints of 3.1.1 name no reason code and no Server Keep Alive, which it does not have.
    EXPECT_EQ(mqtt_ui_test::painted_holding("(0x8E)"), c.version == mqtt::MqttVersion::V5);
    EXPECT_EQ(mqtt_ui_test::painted_holding("Server Keep Alive"), c.version == mqtt::MqttVersion::V5);
    show(ConnectionSection::advanced);
    EXPECT_EQ(vantry::kit_find_text("Send Topic Aliases") != nullptr, c.aliases);
    // These limits stay on the Advanced section for both versions, unlike the switch for sending
    // topic aliases.
    for (const char* kept : {"Receive Maximum", "Maximum Packet Size", "Topic Alias Maximum", "Request Problem Information"})
      EXPECT_NE(vantry::kit_find_text(kept), nullptr) << kept << " with " << c.clean;
  }
  form.version = mqtt::MqttVersion::V5;
  show(ConnectionSection::broker);
  ASSERT_TRUE(click("MQTT 3.1.1"));
  EXPECT_EQ(form.version, mqtt::MqttVersion::V311);
}

TEST_F(FormFrames, TlsSectionSettlesTheMinimumOnlyForMqtts) {
  struct Case {
    const char* url;
    const char* typed;
    const char* after;
    bool note;
  } cases[] = {
      {"mqtts://broker:8883", "1.2 ", "1.2", false},
      {"mqtts://broker:8883", "", "1.2", false},
      {"mqtts://broker:8883", "1.3", "1.3", false},
      {"mqtt://broker:1883", "1.2 ", "1.2 ", true},
      {"no url", "1.3 ", "1.3 ", true},
  };
  for (const auto& c : cases) {
    form.texts.url = c.url;
    form.texts.tls_min = c.typed;
    show(ConnectionSection::tls);
    EXPECT_EQ(form.texts.tls_min, c.after) << c.url << " '" << c.typed << "'";
    EXPECT_EQ(painted_holding("The URL is "), c.note) << c.url;
    // The note and the TLS settings exclude each other: a URL without TLS shows the note instead
    // of the switch.
    EXPECT_EQ(vantry::kit_find_text("Verify the broker certificate") != nullptr, !c.note) << c.url;
  }
  form.texts.url = "mqtts://broker:8883";
  form.switches.tls_verify = false;
  show(ConnectionSection::tls);
  EXPECT_TRUE(painted_holding("Verification off:"));
}

TEST_F(FormFrames, PasswordOverPlainTcpIsWarnedUnderTheCredentials) {
  form.identity = FormIdentity::username;
  struct Case {
    const char* url;
    bool warned;
  } cases[] = {{"mqtt://127.0.0.1:1883", true}, {"", true}, {"mqtts://127.0.0.1:8883", false}};
  for (const auto& c : cases) {
    form.texts.url = c.url;
    show(ConnectionSection::identity);
    EXPECT_TRUE(painted_holding("User name"));
    EXPECT_EQ(painted_holding("No TLS:"), c.warned) << c.url;
  }
  form.identity = FormIdentity::anonymous;
  show(ConnectionSection::identity);
  EXPECT_FALSE(painted_holding("No TLS:"));
  ASSERT_TRUE(click("Client certificate"));
  EXPECT_EQ(form.identity, FormIdentity::certificate);
  ui.frame(body());
  EXPECT_TRUE(painted_holding("Private key"));
}

// The swatch discs are drawn left to right; the ring is the 2-pt stroke of radius 11.
TEST_F(FormFrames, TheColourRingFollowsTheColourIgnoringCase) {
  struct Case {
    const char* color;
    int ringed;  // index of the swatch, -1 none
  } cases[] = {{"#c9912c", 2}, {"#C9912C", 2}, {"#4FA25A", 0}, {"#6e7380", 7}, {"#123456", -1}};
  // The expected index is the swatch's place from the left. "#C9912C" must ring the same one as
  // "#c9912c", and a colour outside the palette rings none.
  for (const auto& c : cases) {
    form.texts.color = c.color;
    show(ConnectionSection::general);
    std::vector<ImVec2> discs;
    std::vector<ImVec2> rings;
    for (const auto& r : vantry::kit_recorded()) {
      // Disc and ring differ in size but share their centre, so the middle of the bounding box is
      // what can be compared.
      const ImVec2 centre{(r.min.x + r.max.x) / 2, (r.min.y + r.max.y) / 2};
      if (r.kind == vantry::DrawKind::circle && r.rounding == 9) discs.push_back(centre);
      if (r.kind == vantry::DrawKind::stroke && r.rounding == 11 && r.thickness == 2) rings.push_back(centre);
    }
    // Once there is one disc for each swatch, a disc's index can be used as the swatch's index.
    ASSERT_EQ(discs.size(), form_swatches.size());
    if (c.ringed < 0) {
      EXPECT_TRUE(rings.empty()) << c.color;
      continue;
    }
    ASSERT_EQ(rings.size(), 1u) << c.color;
    EXPECT_NEAR(rings[0].x, discs[static_cast<std::size_t>(c.ringed)].x, 0.5f) << c.color;
  }
  // Starts from a colour outside the palette, so the value found after the click can only come
  // from the swatch.
  form.texts.color = "#123456";
  show(ConnectionSection::general);
  // Finds the sixth disc. The counter sits last in the condition and so counts discs alone; when
  // it reads 5, five discs have gone by.
  const auto* teal_disc = [&] {
    int n = 0;
    for (const auto& r : vantry::kit_recorded())
      if (r.kind == vantry::DrawKind::circle && r.rounding == 9 && n++ == 5) return &r;
    return static_cast<const vantry::DrawRecord*>(nullptr);
  }();
  ASSERT_NE(teal_disc, nullptr);
  // The record belongs to the frame just drawn, so the centre is copied out before more frames are
  // run.
  const ImVec2 at{(teal_disc->min.x + teal_disc->max.x) / 2, (teal_disc->min.y + teal_disc->max.y) / 2};
  // The pointer is moved and a frame drawn before the click, so the swatch has already been drawn
  // with the pointer over it.
  ui.move(at);
  ui.frame(body());
  ui.click(at, body());
  EXPECT_EQ(form.texts.color, "#1E9AA6");
}

TEST_F(FormFrames, SiteIsATextFieldWithoutSitesAndASelectWithThem) {
  // The placeholder is painted only while the field is empty, and the defaults had set the site to
  // "bench".
  form.texts.site = "";
  show(ConnectionSection::general);
  EXPECT_TRUE(painted_holding("site id")) << "the placeholder of an empty field";
  EXPECT_FALSE(painted_holding("North hall"));
  // With sites known, the form still stores the id "south" but the select shows the name, "South
  // hall".
  sites = {{"north", "North hall"}, {"south", "South hall"}};
  form.texts.site = "south";
  show(ConnectionSection::general);
  EXPECT_FALSE(painted_holding("site id"));
  EXPECT_TRUE(painted_holding("South hall"));
}

TEST_F(FormFrames, TheChooserHandsOverOnlyForANewConnection) {
  show(ConnectionSection::general);
  ASSERT_TRUE(click("OPC UA"));
  EXPECT_EQ(switch_to, korv::kind_opcua);
  ASSERT_TRUE(click("Modbus"));
  EXPECT_EQ(switch_to, korv::kind_modbus);
  // A non-empty id marks the form as an edit. The click still lands, but it must not ask for
  // another protocol.
  form.editing = "line-b";
  ASSERT_TRUE(click("OPC UA"));
  EXPECT_EQ(switch_to, korv::no_kind) << "an edited connection keeps its protocol";
}

TEST_F(FormFrames, SparkplugNotesFollowTheSwitches) {
  struct Case {
    bool on, primary;
    bool host_switch, host_field, observer;
  } cases[] = {{false, true, false, false, false}, {true, false, true, false, true}, {true, true, true, true, false}};
  // In the first row the primary host switch is on while Sparkplug is off, and nothing of either
  // is shown. The observer note and the host id field then take turns, depending on the second
  // switch.
  for (const auto& c : cases) {
    form.switches.sparkplug_on = c.on;
    form.switches.primary_host_on = c.primary;
    show(ConnectionSection::sparkplug);
    EXPECT_EQ(painted_holding("Act as a primary host application"), c.host_switch);
    EXPECT_EQ(vantry::kit_find_text("Host id") != nullptr, c.host_field);
    EXPECT_EQ(painted_holding("Observer:"), c.observer);
    EXPECT_EQ(painted_holding("Edge nodes that list this host"), c.host_field);
  }
}

TEST_F(FormFrames, WillAndSafetyCardsEditTheForm) {
  show(ConnectionSection::last_will);
  EXPECT_FALSE(painted_holding("Will topic"));
  // The topic field is painted only while the will is on, so the switch is set before the QoS
  // choice is clicked.
  form.switches.will_on = true;
  show(ConnectionSection::last_will);
  EXPECT_TRUE(painted_holding("Will topic"));
  ASSERT_TRUE(click("2"));
  EXPECT_EQ(form.will_qos, 2);
  show(ConnectionSection::safety);
  ASSERT_TRUE(click("Read-only"));
  EXPECT_EQ(form.safety, SafetyLevel::read_only);
  // The summaries are built from the form before the frame handles its clicks, so the list shows
  // the new safety level one frame later.
  ui.frame(body());
  EXPECT_NE(vantry::kit_find_text("read-only"), nullptr) << "the summary follows";
}

}  // namespace
}  // namespace mqtt::ui
