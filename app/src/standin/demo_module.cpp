/*
 * Answers icon, summary and notation queries from fixed tables keyed by protocol kind. The free
 * functions hold the icon and summary tables and DemoModule passes its own kind to them.
 * demo_front_end() picks the starting notation, which notation_choice() reports as current until
 * set_notation() replaces it.
 */
#include "standin/demo_module.hpp"

#include "vantry/kit_fonts.hpp"

namespace korvel {

std::string protocol_glyph(korv::ProtocolKind kind) {
  switch (kind) {
    case korv::kind_modbus: return std::string(vantry::icon_glyph("activity").view());
    case korv::kind_opcua: return std::string(vantry::icon_glyph("share-2").view());
    case korv::kind_mqtt: return std::string(vantry::icon_glyph("radio-tower").view());
  }
  // A kind outside the three cases gets an empty string, not an error.
  return {};
}

std::string protocol_summary(korv::ProtocolKind kind) {
  switch (kind) {
    case korv::kind_modbus: return "RTU, TCP and RTU over TCP";
    case korv::kind_opcua: return "opc.tcp, security policies, subscriptions, history, alarms";
    case korv::kind_mqtt: return "3.1.1 and 5, TLS, Sparkplug B";
  }
  return {};
}

DemoModule::DemoModule(korv::ProtocolKind kind, std::string notation, std::int64_t now_ms)
    : kind_(kind), notation_(std::move(notation)), created_ms_(now_ms), touched_ms_(now_ms) {
  (void)created_ms_;
  (void)touched_ms_;
}

std::string DemoModule::icon() const { return protocol_glyph(kind_); }
std::string DemoModule::summary() const { return protocol_summary(kind_); }

std::optional<korv::NotationChoice> DemoModule::notation_choice() const {
  korv::NotationChoice choice;
  // The current value is an option's key, such as "nsu", not its label "Namespace URI".
  choice.current = notation_;
  switch (kind_) {
    case korv::kind_modbus:
      choice.title = "Address notation";
      choice.options = {{"0", "Protocol (0-based)"}, {"1", "1-based"}, {"x", "4xxxx"}};
      break;
    case korv::kind_opcua:
      choice.title = "NodeId notation";
      choice.options = {{"ns", "Namespace index"}, {"nsu", "Namespace URI"}, {"path", "Browse path"}};
      break;
    default:
      choice.title = "Payload view";
      choice.options = {{"decoded", "Decoded"}, {"text", "Text"}, {"hex", "Hex"}};
      break;
  }
  return choice;
}

std::unique_ptr<korv::FrontEnd> demo_front_end(korv::ProtocolKind kind, std::int64_t now_ms) {
  // Each start value is the key of the first option that notation_choice() lists for the kind, so
  // the two places must change together.
  const char* notation = kind == korv::kind_modbus ? "0" : kind == korv::kind_opcua ? "ns" : "decoded";
  return std::make_unique<DemoModule>(kind, notation, now_ms);
}

}  // namespace korvel
