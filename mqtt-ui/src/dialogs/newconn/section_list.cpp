// The connection form's section entries and their summaries.
#include "dialogs/newconn/section_list.hpp"

#include "views/common/glyph.hpp"
#include "store/broker_url.hpp"

namespace mqtt::ui {

// Names the connection form's sections and builds the rows of its section list. form_sections
// works out the summaries from the form at each call and stores nothing, so a row follows the form
// as soon as it is asked for again. section_name labels the rows and also scopes the widget ids in
// form_section_body, so the names have to stay distinct.
const char* section_name(ConnectionSection section) {
  switch (section) {
    case ConnectionSection::general: return "General";
    case ConnectionSection::broker: return "Broker";
    case ConnectionSection::identity: return "Identity";
    case ConnectionSection::tls: return "TLS";
    case ConnectionSection::last_will: return "Last will";
    case ConnectionSection::sparkplug: return "Sparkplug";
    case ConnectionSection::safety: return "Safety";
    // Leaves the switch for the shared return, so a value outside the enumerators also gets a
    // valid string.
    case ConnectionSection::advanced: break;
  }
  return "Advanced";
}

std::array<FormSection, form_section_count> form_sections(const MqttConnectionForm& form) {
  // A URL that does not parse counts as no TLS, so the TLS row reads "off" whatever the verify
  // switch says.
  const auto endpoint = parse_broker_url(form.texts.url);
  const bool tls = endpoint && endpoint->tls;
  const char* identity = form.identity == FormIdentity::username      ? "username"
                         : form.identity == FormIdentity::certificate ? "certificate"
                                                                      : "anonymous";
  const char* safety = form.safety == SafetyLevel::live ? "live plant" : form.safety == SafetyLevel::read_only ? "read-only" : "bench";
  // sparkplug_on is tested first: a primary host switch left on while decoding is off still gives
  // "off".
  const char* sparkplug = !form.switches.sparkplug_on ? "off" : form.switches.primary_host_on ? "primary host" : "observer";
  using S = ConnectionSection;
  const auto row = [](S section, std::string glyph, std::optional<std::string> summary) {
    return FormSection{section_name(section), std::move(glyph), section, std::move(summary)};
  };
  // The rows have to match form_section_count: one too few would compile and leave a nameless
  // entry marked general at the end.
  return {{
      row(S::general, MQ_GLYPH("settings"), std::nullopt),
      row(S::broker, MQ_GLYPH("server"), form.version == mqtt::MqttVersion::V5 ? "MQTT 5" : "MQTT 3.1.1"),
      row(S::identity, MQ_GLYPH("user-2"), identity),
      row(S::tls, MQ_GLYPH("lock"), tls ? (form.switches.tls_verify ? "verified" : "unverified") : "off"),
      row(S::last_will, MQ_GLYPH("skull"), form.switches.will_on ? "on" : "none"),
      row(S::sparkplug, MQ_GLYPH("radio-tower"), sparkplug),
      row(S::safety, MQ_GLYPH("shield"), safety),
      row(S::advanced, MQ_GLYPH("sliders-horizontal"), std::nullopt),
  }};
}

}  // namespace mqtt::ui
