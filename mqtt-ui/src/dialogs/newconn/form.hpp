#pragma once
// The connection form: the section list at the left, the protocol chooser at the head of its
// column, the fields of the chosen section and, after a successful test, the broker's
// CONNACK. It only edits the form and the protocol-switch request.
#include <array>
#include <cstdint>
#include <span>

#include "dialogs/newconn/section_list.hpp"
#include "korv/gui.hpp"
#include "korv/records.hpp"
#include "dialogs/dialog_states.hpp"
#include "vantry/theme.hpp"

namespace mqtt::ui {

// The swatches of the General section: name and colour text.
struct ColorSwatch {
  const char* name;
  const char* color;
};
inline constexpr std::array<ColorSwatch, 8> form_swatches{{{"Green", "#4FA25A"},
                                                           {"Blue", "#3574F0"},
                                                           {"Amber", "#C9912C"},
                                                           {"Red", "#D6453D"},
                                                           {"Magenta", "#B4448F"},
                                                           {"Teal", "#1E9AA6"},
                                                           {"Violet", "#7B61D1"},
                                                           {"Slate", "#6E7380"}}};

// Draws the whole form; writes a protocol kind (0 Modbus, 1 OPC UA) into `switch_to` when the
// user picks another protocol for a new connection.
void connection_form_show(korv::DrawArea area, const std::array<FormSection, form_section_count>& sections,
                          MqttConnectionForm& form, const vantry::Palette& palette, korv::ProtocolKind& switch_to,
                          std::span<const korv::Site> sites);

// The body of the form's current section; `tls` when the URL parses as mqtts://.
void form_section_body(MqttConnectionForm& form, bool tls, std::span<const korv::Site> sites, const vantry::Palette& palette);

}  // namespace mqtt::ui
