// The connection form's validation rules in their order and the profile it becomes.
#include <gtest/gtest.h>

#include <array>

#include "dialogs/newconn/profile_form.hpp"
#include "korv/records.hpp"
#include "dialogs/newconn/section_list.hpp"
#include "store/samples.hpp"
#include "model/text/formats.hpp"

namespace mqtt::ui {
namespace {

// Checks which message validation gives a connection form, which profile the form turns into, and
// what the section list says about it. Apart from the round trip, the tests start from the form
// built here and change just the fields they are about. Its name, URL and client id carry blanks
// at both ends, so the same form also shows that validation accepts them and that the profile
// comes out trimmed. The round trip goes the other way first, from a saved profile to a form and
// back.
MqttConnectionForm valid() {
  MqttConnectionForm f = new_profile_with_defaults("north");
  f.texts.name = "  Line B  ";
  f.texts.url = " mqtt://127.0.0.1:1883 ";
  f.texts.client_id = " line-b ";
  return f;
}

TEST(ConnectionFormValidation, TheFirstBrokenRuleWins) {
  struct Case {
    std::string name, url, keep_alive;
    FormIdentity identity;
    std::string cert;
    std::optional<std::string> message;
  } cases[] = {
      {"   ", "ftp://x", "60", FormIdentity::anonymous, "", "Give the connection a name"},
      {"B", "", "60", FormIdentity::anonymous, "", "Write the URL as mqtt://host:port or mqtts://host:port"},
      {"B", "ws://host:80", "60", FormIdentity::anonymous, "", "WebSocket brokers (ws://, wss://) are not supported yet"},
      {"B", "mqtt://", "abc", FormIdentity::anonymous, "", "The URL has no host"},
      {"B", "mqtt://h:1883", "+60", FormIdentity::anonymous, "", std::nullopt},
      {"B", "mqtt://h:1883", "65535", FormIdentity::anonymous, "", std::nullopt},
      {"B", "mqtt://h:1883", " 60 ", FormIdentity::anonymous, "", std::nullopt},
      {"B", "mqtt://h:1883", "65536", FormIdentity::anonymous, "", "Keep alive is a number of seconds"},
      {"B", "mqtt://h:1883", "-1", FormIdentity::anonymous, "", "Keep alive is a number of seconds"},
      {"B", "mqtt://h:1883", "60s", FormIdentity::anonymous, "", "Keep alive is a number of seconds"},
      {"B", "mqtt://h:1883", "", FormIdentity::anonymous, "", "Keep alive is a number of seconds"},
      {"B", "mqtt://h:1883", "+", FormIdentity::anonymous, "", "Keep alive is a number of seconds"},
      {"B", "mqtt://h:1883", "60", FormIdentity::certificate, "c.pem", "A client certificate needs mqtts:// and a certificate file"},
      {"B", "mqtts://h:8883", "60", FormIdentity::certificate, "  ", "A client certificate needs mqtts:// and a certificate file"},
      {"B", "mqtts://h:8883", "60", FormIdentity::certificate, "c.pem", std::nullopt},
  };
  // The whole form is rebuilt for each row, so nothing set by one row reaches the next and the
  // fields not listed stay valid.
  for (const auto& c : cases) {
    MqttConnectionForm f = valid();
    f.texts.name = c.name;
    f.texts.url = c.url;
    f.texts.keep_alive = c.keep_alive;
    f.identity = c.identity;
    f.texts.cert = c.cert;
    EXPECT_EQ(validate_connection_form(f), c.message) << c.name << " " << c.url << " " << c.keep_alive;
  }
}

TEST(ProfileFromForm, NumbersTrimmingAndTheOptionalParts) {
  struct Number {
    const char* text;
    std::optional<std::uint16_t> receive_maximum;
  } numbers[] = {{"70000", std::nullopt}, {"+64", 64}, {" 64 ", 64}, {"-1", std::nullopt}, {"", std::nullopt}, {"65535", 65535}};
  // A number that cannot be read, or does not fit 16 bits, leaves the limit unset instead of
  // failing. "70000" must give nothing and not the wrapped 4464 (70000 - 65536), while 65535 is
  // the largest value kept.
  for (const auto& n : numbers) {
    MqttConnectionForm f = valid();
    f.texts.receive_maximum = n.text;
    EXPECT_EQ(profile_from_form(f, "line-b", nullptr).receive_maximum, n.receive_maximum) << n.text;
  }
  MqttConnectionForm f = valid();
  // This text would not pass validation. Turning a form into a profile does not validate again, so
  // keep alive falls back to 60 here.
  f.texts.keep_alive = "abc";
  // One more than the largest 32-bit number, so the expiry has to come out unset and not wrapped
  // to 0.
  f.texts.session_expiry = "4294967296";
  MqttProfile p = profile_from_form(f, "line-b", nullptr);
  EXPECT_EQ(p.keep_alive_s, 60);
  EXPECT_FALSE(p.session_expiry_s);
  EXPECT_EQ(p.id, "line-b");
  EXPECT_EQ(p.name, "Line B");
  // The initials are taken from the name: "Line B" gives L and B.
  EXPECT_EQ(p.initials, "LB");
  EXPECT_EQ(p.url, "mqtt://127.0.0.1:1883");
  EXPECT_EQ(p.client_id, "line-b");
  EXPECT_EQ(p.site, "north");
  EXPECT_FALSE(p.tls) << "TLS only for mqtts://";
  EXPECT_FALSE(p.will) << "the will off";
  // With no edited profile the subscriptions are the default ones, and they do not depend on the
  // site given, "north" here and "x" there.
  EXPECT_EQ(p.subs, new_profile_with_defaults("x").subs);

  // Starts over and turns on all the optional parts at once, again with blanks around the texts
  // that must be trimmed.
  f = valid();
  f.texts.url = "mqtts://broker:8883";
  f.switches.tls_verify = false;
  f.texts.ca = " ca.pem ";
  f.texts.tls_min = "1.3";
  f.switches.will_on = true;
  f.texts.will_topic = " gone/line-b ";
  f.identity = FormIdentity::username;
  f.texts.user = " op ";
  // The typed password has no place in the profile: the identity expected further down holds the
  // user name alone.
  f.texts.password = "never saved";
  f.switches.primary_host_on = true;
  f.texts.primary_host = " scada ";
  p = profile_from_form(f, "line-b", nullptr);
  ASSERT_TRUE(p.tls);
  EXPECT_EQ(*p.tls, (Tls{false, "ca.pem", "", "1.3"}));
  ASSERT_TRUE(p.will);
  EXPECT_EQ(p.will->topic, "gone/line-b");
  // The test sets just the topic and the switch, so payload, QoS 1 and retain come from the
  // defaults of a new form.
  EXPECT_EQ(p.will->payload, "{\"online\": false}");
  EXPECT_EQ(p.will->qos, 1);
  EXPECT_TRUE(p.will->retain);
  EXPECT_FALSE(p.will->delay_s);
  EXPECT_EQ(p.identity, Identity{Username{"op"}});
  EXPECT_EQ(p.sparkplug.primary_host, std::optional<std::string>("scada"));
  // The primary host switch and its text are still set, so the Sparkplug switch alone must drop
  // the host.
  f.switches.sparkplug_on = false;
  EXPECT_FALSE(profile_from_form(f, "line-b", nullptr).sparkplug.primary_host) << "a primary host needs Sparkplug on";

  // Stands for the saved profile under edit. The simulation flag and the two overrides have to
  // survive the edit, while the will is ruled by the form's own switch, which is off in the fresh
  // form.
  MqttProfile edited;
  edited.id = "line-b";
  edited.sim = true;
  edited.will = Will{"old", "x", 2, false, 5, 6};
  edited.broker_address_override = SocketAddress{std::array<std::uint8_t, 4>{127, 0, 0, 1}, 41883};
  edited.tls_material_override = TlsMaterial{"CA", std::nullopt, "KEY"};
  f = valid();
  p = profile_from_form(f, "line-b", &edited);
  EXPECT_TRUE(p.sim) << "what the form does not show comes from the edited profile";
  EXPECT_EQ(p.broker_address_override, edited.broker_address_override);
  EXPECT_EQ(p.tls_material_override, edited.tls_material_override);
  EXPECT_FALSE(p.will) << "a will turned off is dropped";
}

// Opening a connection for editing and saving it untouched must not change it. A field added to
// the profile but forgotten in either conversion shows up here, provided a profile in the list
// gives it a value that differs from its default.
TEST(ProfileFromForm, AProfileShownInTheFormAndSavedUnchangedIsTheSame) {
  std::vector<MqttProfile> profiles = sample_mqtt_profiles();
  // And the parts the samples leave out: a client certificate, 3.1.1, a kept session, limits.
  MqttProfile certificate = clone_connection_profile(profiles.front());
  certificate.id = "line-c";
  certificate.identity = Certificate{"client.pem", "client.key"};
  certificate.version = mqtt::MqttVersion::V311;
  certificate.clean = false;
  certificate.session_expiry_s = 3600;
  certificate.maximum_packet_size = 1'048'576;
  certificate.topic_alias_maximum = 10;
  certificate.sparkplug.primary_host = "scada";
  profiles.push_back(std::move(certificate));
  // Taken by reference because the initials are rewritten in place before the comparison.
  for (MqttProfile& saved : profiles) {
    saved.initials = korv::name_initials(saved.name);  // the form's rule: they follow the name
    const MqttConnectionForm form = form_from_profile(saved);
    EXPECT_EQ(validate_connection_form(form), std::nullopt) << saved.id;
    // The saved profile is also passed as the edited one, so fields the form does not hold are
    // copied from it. Any difference left comes from a field that changed on its way through the
    // form.
    EXPECT_EQ(profile_from_form(form, saved.id, &saved), saved) << saved.id;
  }
}

TEST(ConnectionFormSections, NamesInOrderAndTheSummaries) {
  MqttConnectionForm f = valid();
  // Captures the form by reference and rebuilds the sections on each call, so it reflects the
  // changes made since the last one.
  auto summaries = [&] {
    std::vector<std::optional<std::string>> out;
    for (const auto& s : form_sections(f)) out.push_back(s.summary);
    return out;
  };
  std::vector<std::string> names;
  for (const auto& s : form_sections(f)) names.push_back(s.name);
  EXPECT_EQ(names, (std::vector<std::string>{"General", "Broker", "Identity", "TLS", "Last will", "Sparkplug", "Safety",
                                             "Advanced"}));
  using S = std::optional<std::string>;
  EXPECT_EQ(summaries(), (std::vector<S>{std::nullopt, "MQTT 5", "anonymous", "off", "none", "observer", "bench", std::nullopt}));
  f.version = mqtt::MqttVersion::V311;
  f.identity = FormIdentity::certificate;
  f.texts.url = "mqtts://broker:8883";
  f.switches.tls_verify = false;
  f.switches.will_on = true;
  f.switches.primary_host_on = true;
  f.safety = SafetyLevel::live;
  EXPECT_EQ(summaries(),
            (std::vector<S>{std::nullopt, "MQTT 3.1.1", "certificate", "unverified", "on", "primary host", "live plant", std::nullopt}));
  f.switches.tls_verify = true;
  // The primary host switch stays on from above, yet the summary must say "off": the Sparkplug
  // switch is looked at first.
  f.switches.sparkplug_on = false;
  f.safety = SafetyLevel::read_only;
  f.identity = FormIdentity::username;
  // Positions follow the section names checked above: 2 is Identity, 3 is TLS, 5 is Sparkplug and
  // 6 is Safety.
  const auto s = summaries();
  EXPECT_EQ(s[2], S("username"));
  EXPECT_EQ(s[3], S("verified"));
  EXPECT_EQ(s[5], S("off"));
  EXPECT_EQ(s[6], S("read-only"));
  // Verification is still on here, so the result hangs on the URL alone.
  f.texts.url = "";
  EXPECT_EQ(summaries()[3], S("off")) << "an empty URL has no TLS";
}

}  // namespace
}  // namespace mqtt::ui
