// The connection form's section entries and their summaries.
#include "dialogs/newconn/section_list.hpp"

#include "views/common/glyph.hpp"
#include "store/broker_url.hpp"

namespace mqtt::ui {

std::array<FormSection, form_section_count> form_sections(const MqttConnectionForm& form) {
  const auto endpoint = parse_broker_url(form.texts.url);
  const bool tls = endpoint && endpoint->tls;
  const char* identity = form.identity == FormIdentity::username      ? "username"
                         : form.identity == FormIdentity::certificate ? "certificate"
                                                                      : "anonymous";
  const char* safety = form.safety == SafetyLevel::live ? "live plant" : form.safety == SafetyLevel::read_only ? "read-only" : "bench";
  const char* sparkplug = !form.switches.sparkplug_on ? "off" : form.switches.primary_host_on ? "primary host" : "observer";
  return {{
      {"General", MQ_GLYPH("settings"), 0, std::nullopt},
      {"Broker", MQ_GLYPH("server"), 1, form.version == 5 ? "MQTT 5" : "MQTT 3.1.1"},
      {"Identity", MQ_GLYPH("user-2"), 2, identity},
      {"TLS", MQ_GLYPH("lock"), 3, tls ? (form.switches.tls_verify ? "verified" : "unverified") : "off"},
      {"Last will", MQ_GLYPH("skull"), 4, form.switches.will_on ? "on" : "none"},
      {"Sparkplug", MQ_GLYPH("radio-tower"), 5, sparkplug},
      {"Safety", MQ_GLYPH("shield"), 6, safety},
      {"Advanced", MQ_GLYPH("sliders-horizontal"), 7, std::nullopt},
  }};
}

}  // namespace mqtt::ui
