#pragma once
// How a published message travels: the QoS and retain row with its note and warning box, the
// MQTT 5 property fields, the note box they share with the publish form, and the property
// list the fields give.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "dialogs/dialog_states.hpp"
#include "korv/severity.hpp"
#include "mqtt/properties.hpp"
#include "vantry/theme.hpp"

namespace mqtt::ui {

// The expiry field's number: digits only after an optional "+", trimmed, within u32.
std::optional<std::uint32_t> expiry_seconds(std::string_view text);

// The properties the message carries: none at MQTT 3.1.1 or when clearing a retained message;
// otherwise Payload Format Indicator, Message Expiry Interval, Content Type, Response Topic
// and User Properties, in that order, each only when its field gives one.
mqtt::Properties publish_properties(const PublishDialogState& state, std::span<const std::uint8_t> payload, bool payload_json,
                                    bool mqtt5);

// The note under the QoS choice.
std::string_view qos_note(std::uint8_t qos);
// The retained warning's extra sentence and whether it is the danger kind (a metric command).
struct RetainedWarning {
  std::string text;
  bool danger = false;
};
RetainedWarning retained_warning(const PublishDialogState& state);

// "QoS" 0 to 2 (those above the broker's maximum faded) and the "Retain" switch (faded when
// clearing a retained message, and off and faded with its reason when the broker keeps no
// retained messages).
void qos_retain_block(const vantry::Palette& palette, std::uint8_t max_qos, bool retain_available, std::uint8_t& qos,
                      bool& retain, bool clear_retained);
void note_caption(std::string_view text, vantry::Color colour);
// The severity's icon in the caller's colour, then the title and the text.
void note_box(korv::Severity severity, vantry::Color colour, std::string_view title, std::string_view text);
void properties_block(const vantry::Palette& palette, PublishDialogState& state, bool payload_json);

}  // namespace mqtt::ui
