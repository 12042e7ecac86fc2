#pragma once
// The eight sections of the connection form as its section list shows them: name, icon,
// section and the summary at the right of each row.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "dialogs/dialog_states.hpp"

namespace mqtt::ui {

struct FormSection {
  std::string name;
  std::string glyph;
  ConnectionSection section = ConnectionSection::general;
  std::optional<std::string> summary;
  friend bool operator==(const FormSection&, const FormSection&) = default;
};

inline constexpr std::size_t form_section_count = 8;

// "General", "Broker", "Identity", "TLS", "Last will", "Sparkplug", "Safety" or "Advanced".
const char* section_name(ConnectionSection section);

// General, Broker, Identity, TLS, Last will, Sparkplug, Safety, Advanced, with the summaries
// of the form as it stands.
std::array<FormSection, form_section_count> form_sections(const MqttConnectionForm& form);

}  // namespace mqtt::ui
