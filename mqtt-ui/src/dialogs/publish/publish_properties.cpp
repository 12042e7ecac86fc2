// The publish dialog's QoS, retain and MQTT 5 property pieces.
#include "dialogs/publish/publish_properties.hpp"

#include <algorithm>
#include <array>
#include <charconv>

#include <fmt/format.h>
#include <imgui.h>

#include "dialogs/rows.hpp"
#include "korv/text/unicode.hpp"
#include "vantry/choices.hpp"
#include "vantry/inputs.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/paint.hpp"
#include "vantry/response.hpp"
#include "vantry/severity.hpp"
#include "vantry/text.hpp"
#include "views/common/draw.hpp"
#include "views/topics/details_panes.hpp"

namespace mqtt::ui {
namespace {

using mqtt::MqttProperty;
using mqtt::PropertyKind;

// Turns the dialog's text fields into a PUBLISH's MQTT 5 properties and draws the QoS, retain,
// property and note pieces of the form. The drawing functions edit the caller's values through
// references, and publish_properties builds its list from those same texts on every call. The
// texts stay as typed; trimming and parsing work on copies or views while the list is built. A
// field that yields no value leaves its property out instead of reporting an error.
std::string trimmed(std::string_view text) { return std::string(korv::text::trim_white_space(text)); }

// "a=1, b=2; c" gives a=1, b=2 and c with an empty value. Order and repeated keys are kept, as
// MQTT 5 allows for user properties.
void user_properties_into(mqtt::Properties& out, std::string_view text) {
  std::size_t start = 0;
  // `<=` lets the last piece run even when it is empty; start then becomes size + 1 and the loop
  // ends. Empty text or a trailing comma thus yields an empty piece, which is skipped.
  while (start <= text.size()) {
    std::size_t end = text.find_first_of("\n,;", start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view piece = korv::text::trim_white_space(text.substr(start, end - start));
    if (!piece.empty()) {
      // Splits at the first "=", so "x=1=2" has the key x and the value "1=2".
      const std::size_t eq = piece.find('=');
      if (eq == std::string_view::npos) out.push_back(MqttProperty::user(std::string(piece), ""));
      else out.push_back(MqttProperty::user(trimmed(piece.substr(0, eq)), trimmed(piece.substr(eq + 1))));
    }
    start = end + 1;
  }
}

}  // namespace

// " +60 " gives 60, while "-5", "1.5" and a lone "+" give none. 0 is returned as a number, and
// publish_properties leaves it out.
std::optional<std::uint32_t> expiry_seconds(std::string_view text) {
  std::string_view t = korv::text::trim_white_space(text);
  if (!t.empty() && t[0] == '+') t.remove_prefix(1);
  if (t.empty()) return std::nullopt;
  for (char c : t)
    if (c < '0' || c > '9') return std::nullopt;
  std::uint32_t value = 0;
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
  // All digits can still overflow: 4294967295 is the largest accepted value, and 4294967296 gives
  // none instead of wrapping.
  if (ec != std::errc() || end != t.data() + t.size()) return std::nullopt;
  return value;
}

mqtt::Properties publish_properties(const PublishDialogState& state, std::span<const std::uint8_t> payload, bool payload_json,
                                    bool mqtt5) {
  mqtt::Properties out;
  // MQTT 3.1.1 has no properties, and a clearing message goes out without them even if the fields
  // hold text.
  if (!mqtt5 || state.clear_retained) return out;
  const bool typed = !state.metric;
  const std::string_view text(reinterpret_cast<const char*>(payload.data()), payload.size());
  // The indicator 1 declares UTF-8 text, so it is set only for a typed, non-empty payload that
  // passes the check. A metric command's bytes are never declared as text, even if they happen to
  // be valid UTF-8.
  if (typed && !payload.empty() && korv::text::is_valid_utf8(text))
    out.push_back(MqttProperty::integer(PropertyKind::PayloadFormatIndicator, 1));
  if (const auto expiry = expiry_seconds(state.expiry_text); expiry && *expiry != 0)
    out.push_back(MqttProperty::integer(PropertyKind::MessageExpiryInterval, *expiry));
  // A typed content type wins; "application/json" is added only when the field is blank and the
  // payload parsed as JSON.
  if (std::string content = trimmed(state.content_type_text); !content.empty())
    out.push_back(MqttProperty::text(PropertyKind::ContentType, std::move(content)));
  else if (typed && payload_json)
    out.push_back(MqttProperty::text(PropertyKind::ContentType, "application/json"));
  if (std::string response = trimmed(state.response_topic_text); !response.empty())
    out.push_back(MqttProperty::text(PropertyKind::ResponseTopic, std::move(response)));
  user_properties_into(out, state.user_properties);
  return out;
}

std::string_view qos_note(std::uint8_t qos) {
  if (qos == 1) return "at least once: PUBACK, may arrive twice";
  if (qos == 2) return "exactly once: PUBREC, PUBREL, PUBCOMP";
  return "at most once: no packet id, no acknowledgement";
}

// The text continues note_box's title, hence the opening bracket. The metric case is tested first
// and is the only one marked as danger; "/cmd" is looked for anywhere, so plant/cmd/start counts
// as well as plant/line/cmd.
RetainedWarning retained_warning(const PublishDialogState& state) {
  std::string text = "(an empty retained message on the same topic). It outlives this session.";
  if (state.metric)
    return {text + " Sparkplug forbids retained NCMD and DCMD: a reconnecting edge node would execute it again.", true};
  if (state.topic.find("/cmd") != std::string::npos)
    return {text + " On a command topic every device that reconnects acts on it again.", false};
  return {std::move(text), false};
}

void qos_retain_block(const vantry::Palette& palette, std::uint8_t max_qos, bool retain_available, std::uint8_t& qos,
                      bool& retain, bool clear_retained) {
  std::array<vantry::SegItem<std::uint8_t>, 3> items{};
  for (std::uint8_t i = 0; i < 3; ++i) {
    items[i].label = fmt::format("{}", i);
    items[i].value = i;
    // With a maximum of 1, the choices 0 and 1 are enabled and 2 is faded.
    items[i].enabled = i <= max_qos;
  }
  ImGui::PushID("qos-retain");
  ImGui::BeginGroup();
  painted_text("QoS", vantry::proportional(12), palette[vantry::Role::text]);
  ImGui::SameLine(0, 6);
  segmented_choice(qos, items);
  ImGui::SameLine(0, 24);
  painted_text("Retain", vantry::proportional(12), palette[vantry::Role::text]);
  ImGui::SameLine(0, 6);
  ImGui::BeginGroup();
  // Without Retain Available the broker refuses a retained message: the switch is off and
  // faded, as a QoS above its maximum is.
  const bool refused = !retain_available && !clear_retained;
  // Writes to the dialog's state, so the next preparation sees RETAIN off and the message is made
  // again without it.
  if (refused) retain = false;
  const bool locked = clear_retained || refused;
  if (locked) ImGui::BeginDisabled();
  // The switch edits a copy that is written back only when unlocked, so a locked switch leaves the
  // caller's value alone.
  bool edited = retain;
  vantry::kit_switch(edited, retain ? "Retained" : "Not retained");
  if (locked) ImGui::EndDisabled();
  else retain = edited;
  ImGui::EndGroup();
  ImGui::EndGroup();
  // Under the row, wrapped within the dialog: beside the switch it ran past the dialog's edge.
  if (refused) note_caption("Retain Available 0: the broker keeps no retained messages", palette[vantry::Role::text_faint]);
  ImGui::PopID();
}

void note_caption(std::string_view text, vantry::Color colour) {
  vantry::TextJob job;
  job.add(text, vantry::proportional(12), colour);
  // At least 60 wide, so a very narrow dialog does not wrap the text to almost nothing.
  job.wrap_width = std::max(ImGui::GetContentRegionAvail().x, 60.0f);
  const vantry::Galley galley = vantry::kit_layout(std::move(job));
  // Painting alone does not move the layout; this reserves the space and gives the rectangle to
  // paint in.
  const vantry::Response r = vantry::kit_allocate({galley.size.x, std::max(galley.size.y, 14.0f)}, 0, vantry::Sense::hover);
  vantry::paint_galley(vantry::Painter::window(), r.rect.Min, galley);
}

void note_box(korv::Severity severity, vantry::Color colour, std::string_view title, std::string_view text) {
  const vantry::Palette pal = vantry::kit_theme();
  const float width = std::max(ImGui::GetContentRegionAvail().x, 80.0f);
  vantry::TextJob job;
  if (!title.empty()) job.add(title, vantry::proportional(12), pal[vantry::Role::text]);
  job.add(text, vantry::proportional(12), pal[vantry::Role::text_muted], title.empty() ? 0.0f : 4.0f);
  // What is left for text after a 12 inset, the 14 glyph, an 8 gap and an 8 right margin: a box
  // 400 wide wraps at 358. At the minimum width of 80 that would be 38, so the floor of 40
  // applies.
  job.wrap_width = std::max(width - 12 - 8 - 14 - 8, 40.0f);
  const vantry::Galley galley = vantry::kit_layout(std::move(job));
  const float height = std::max(galley.size.y, 14.0f) + 8;
  const vantry::Response r = vantry::kit_allocate({width, height}, 0, vantry::Sense::hover);
  const vantry::Painter p = vantry::Painter::window();
  // The background goes first, since later shapes are drawn over earlier ones.
  p.fill_rect(r.rect.Min, r.rect.Max, 6, vantry::kit_color_mix(colour, 0.09f, pal[vantry::Role::window]));
  vantry::kit_paint_glyph(p, {r.rect.Min.x + 12 + 7, r.rect.Min.y + 4 + 7}, vantry::severity_glyph(severity).view(), 14, colour);
  vantry::paint_galley(p, {r.rect.Min.x + 12 + 14 + 8, r.rect.Min.y + 4}, galley);
}

void properties_block(const vantry::Palette& palette, PublishDialogState& state, bool payload_json) {
  const vantry::Color caption = palette[vantry::Role::text];
  const auto pair = [&](const char* label, std::string& text, std::string_view hint) {
    painted_text(label, vantry::proportional(12), caption);
    ImGui::SameLine(0, 6);
    // The caption serves as the id scope, which keeps the four fields apart although two share the
    // hint "none".
    ImGui::PushID(label);
    vantry::kit_text_field(text, hint, false, 220);
    ImGui::PopID();
  };
  ImGui::PushID("v5-properties");
  pair("Message Expiry Interval", state.expiry_text, "none");
  ImGui::SameLine(0, 12);
  // The hint shows what publish_properties will send if the field stays blank.
  pair("Content Type", state.content_type_text, payload_json ? "application/json" : "none");
  pair("Response Topic", state.response_topic_text, "none");
  ImGui::SameLine(0, 12);
  pair("User Properties", state.user_properties, "key=value, key=value");
  ImGui::PopID();
}

}  // namespace mqtt::ui
