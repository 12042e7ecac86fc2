#pragma once
// The small pieces every MQTT dialog draws with: the packet bytes panel, the QoS and Retain
// Handling pair, the "Broker" line, caption rows, outcome check lists, status lines, and the
// text of an optional number. None keeps state between frames.
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dialogs/dialog_states.hpp"
#include "korv/severity.hpp"
#include "mqtt/engine/records.hpp"
#include "mqtt/types.hpp"
#include "store/profile.hpp"
#include "vantry/buttons.hpp"
#include "vantry/text.hpp"
#include "vantry/theme.hpp"

namespace mqtt::ui {

// A toast a dialog asks for; the host adds the icon.
struct DialogToast {
  std::string title;
  std::string detail;
  friend bool operator==(const DialogToast&, const DialogToast&) = default;
};

// The outcome lines of a sent message and whether they are final.
struct OutcomeLines {
  std::vector<CheckItem> lines;
  bool settled = false;
};

// The width a kit field takes to fill the row.
inline constexpr float full_width = std::numeric_limits<float>::infinity();

// The dialog's width: its own, or the usable width less 32 pt when that is smaller.
float dialog_width(float own);

// The rule every sending dialog shares: a connected session, nothing sent yet, and on a live
// plant the confirmation typed exactly as `expected` (no trimming); never on a read-only
// connection.
bool may_send(const MqttProfile& profile, const mqtt::engine::MqttSessionRecord* session, bool sent,
              std::string_view typed, std::string_view expected);

// The live-plant box that asks for `expected` to be typed into `typed`.
void live_plant_confirmation(const MqttProfile& profile, std::string_view expected, std::string& typed);

// A quiet "Cancel"; true when clicked.
bool cancel_button();
// The footer of a sending dialog: "Done" once settled, else the main button and "Cancel".
struct FooterClicks {
  bool pressed = false;  // the main button, while enabled
  bool closing = false;  // "Done" or "Cancel"
};
FooterClicks send_footer(bool settled, const vantry::KitButton& main);

// The decimal text of the number, without separators; empty when absent.
std::string optional_number_text(std::optional<std::uint32_t> number);

// "Anonymous", "User {name}" or "Client certificate".
std::string identity_text(const Identity& identity);

// The colour a check line's icon takes by its kind: danger, success or faint text.
vantry::Color check_colour(CheckKind kind, const vantry::Palette& palette);

// The packet's bytes in the kit hex view inside a frame with a `border` stroke, each byte
// coloured by the dissector field covering it: `kept_colours` when it holds one colour a byte
// (made once with the packet), else a map made in this frame. `id` keeps the view's
// selection apart.
void packet_bytes_panel(std::string_view id, std::span<const std::uint8_t> bytes, const mqtt::Fields& fields,
                        vantry::Color border, std::span<const std::uint8_t> kept_colours = {});

// "QoS 0" to "QoS 2" on `qos` and "RH 0" to "RH 2" on `retain_handling`, side by side.
void qos_rh_choices(std::uint8_t& qos, std::uint8_t& retain_handling);

// "Broker", the connection's colour dot, then its name, URL and identity, wrapped.
void broker_line(const MqttProfile& profile, const vantry::Palette& palette);

// A muted caption in an 84-pt cell, then `text` wrapped in the rest of the width.
void caption_row(std::string_view caption, vantry::TextJob text, const vantry::Palette& palette);

// One row per item: its icon coloured by kind, then its text wrapped.
void check_list(std::span<const CheckItem> items, const vantry::Palette& palette);

// What a status line shows; the severity picks the icon.
struct StatusLine {
  korv::Severity severity = korv::Severity::info;
  vantry::Color icon_colour;
  std::optional<std::string> lead;
  std::string text;
};
void status_line(const StatusLine& line, const vantry::Palette& palette);

}  // namespace mqtt::ui
