// Preparing the publish dialog's message each frame, and drawing its form.
#include "dialogs/publish/publish_form.hpp"

#include <algorithm>
#include <any>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_stdlib.h>
#include <nlohmann/json.hpp>

#include "dialogs/publish/metric_command.hpp"
#include "dialogs/publish/publish_properties.hpp"
#include "dialogs/rows.hpp"
#include "korv/text/unicode.hpp"
#include "mqtt/encode.hpp"
#include "mqtt/payload.hpp"
#include "mqtt/topic.hpp"
#include "mqtt/engine/queries.hpp"
#include "vantry/inputs.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/want_glyphs.hpp"
#include "vantry/memory.hpp"
#include "vantry/text.hpp"
#include "views/common/draw.hpp"
#include "views/packets/field_spans.hpp"
#include "views/session/negotiation_model.hpp"

namespace mqtt::ui {
namespace {

// Turns the publish dialog's editable state into a checked, encoded message and draws the form
// that edits it. kept_publish returns the kept result while its inputs are equal; otherwise
// prepare_publish builds the payload, the properties and the preview packet in that order, since
// each needs the one before. publish_form shows that result and writes edits to the state, so an
// edit reaches the checks and the preview when the message is next prepared. Broker limits come
// from CONNACK properties: no session, no CONNACK and an absent property all give none, and the
// callers supply the defaults.
std::optional<std::uint32_t> connack_number(const mqtt::engine::MqttSessionRecord* session, mqtt::PropertyKind kind) {
  if (!session || !session->connack) return std::nullopt;
  for (const auto& p : session->connack->properties)
    if (p.kind == kind) return p.number();
  return std::nullopt;
}

}  // namespace

std::string subscription_label(const mqtt::engine::SubscriptionRow& row) {
  // A subscription without an identifier (every one under 3.1.1) is its filter alone.
  return row.identifier ? optional_number_text(row.identifier) + " " + row.filter : row.filter;
}

// The order decides which text the user sees: "$a/+" is reported for its wildcard, not for its
// "$". Trimming serves the empty test alone; the topic itself goes out as typed, outer spaces
// included.
std::optional<std::string> publish_topic_problem(std::string_view topic) {
  if (korv::text::trim_white_space(topic).empty()) return "The topic is empty";
  if (topic.find_first_of("+#") != std::string_view::npos)
    return "Wildcards + and # are for subscriptions, not for a topic name";
  if (topic.starts_with('$')) return "Topics starting with $ belong to the broker";
  if (auto checked = mqtt::validate_topic_name(topic); !checked) return checked.error().text();
  return std::nullopt;
}

// The result is a view into `topic` and lives no longer than it. "plant/line/cmd" gives "cmd";
// "plant/line/" gives an empty view.
std::string_view topic_last_level(std::string_view topic) {
  const std::size_t slash = topic.rfind('/');
  return slash == std::string_view::npos ? topic : topic.substr(slash + 1);
}

std::string_view confirm_target(std::string_view topic) {
  const std::string_view last = topic_last_level(topic);
  return last.empty() ? topic : last;
}

std::uint8_t effective_qos(std::uint8_t qos) { return qos <= 2 ? qos : 0; }

// `json` is the caller's verdict and wins over the UTF-8 test. The four bytes {"a" do not parse,
// so they read as "4 bytes · UTF-8 text".
std::string payload_kind_line(std::span<const std::uint8_t> payload, bool json) {
  const std::string_view text(reinterpret_cast<const char*>(payload.data()), payload.size());
  const char* kind = json ? "JSON" : korv::text::is_valid_utf8(text) ? "UTF-8 text" : "binary";
  return fmt::format("{} bytes \u00b7 {}", payload.size(), kind);
}

std::string preview_line(const PublishPrepared& prepared, std::uint8_t qos) {
  // The first byte of a PUBLISH holds the packet type 3 in its high half and DUP, QoS and RETAIN
  // in its low half: QoS 1 with RETAIN shows 0x33. A message that did not encode shows 0 bytes and
  // 0x00.
  const std::uint8_t first = prepared.packet.empty() ? 0 : prepared.packet.front();
  return fmt::format("  {} bytes \u00b7 {}flags 0x{:02X}", prepared.packet.size(),
                     qos > 0 ? "packet id: the session's next \u00b7 " : "", first);
}

std::uint8_t broker_max_qos(const mqtt::engine::MqttSessionRecord* session) {
  const auto q = connack_number(session, mqtt::PropertyKind::MaximumQos);
  // Clamped before it is narrowed to a byte: 256 would otherwise wrap to 0 and switch off QoS 1
  // and 2, where the clamp gives 2.
  return q ? static_cast<std::uint8_t>(std::min<std::uint32_t>(*q, 2)) : 2;
}

bool broker_retain_available(const mqtt::engine::MqttSessionRecord* session) {
  const auto r = connack_number(session, mqtt::PropertyKind::RetainAvailable);
  // Only an explicit 0 means that retained messages are refused; without a session or the property
  // the answer is yes.
  return !r || *r != 0;
}

std::optional<std::uint32_t> broker_max_packet_size(const mqtt::engine::MqttSessionRecord* session) {
  return connack_number(session, mqtt::PropertyKind::MaximumPacketSize);
}

std::optional<std::string> read_back_note(const mqtt::engine::MqttSessionRecord* session, std::string_view topic) {
  if (!session) return std::nullopt;
  const auto matching = mqtt::engine::matching_subscriptions(session->subscription_rows, topic);
  if (matching.empty()) return "No subscription of this session matches; there will be nothing to read back.";
  std::string labels;
  // One message can match several overlapping subscriptions, so all of them are named, separated
  // by commas.
  for (const auto* row : matching) {
    if (!labels.empty()) labels += ", ";
    labels += subscription_label(*row);
  }
  return fmt::format("Matches subscription {}: the message comes back as a read-back.", labels);
}

// Problems are recorded in the result instead of ending the work, so the form still gets a
// payload, a kind line and a preview for whatever could be built. `now_ms` matters only to a
// metric command.
PublishPrepared prepare_publish(const PublishDialogState& state, const MqttProfile& profile,
                                const mqtt::engine::MqttSessionRecord* session, std::int64_t now_ms) {
  PublishPrepared out;
  out.mqtt5 = profile.version == mqtt::MqttVersion::V5;
  out.max_qos = broker_max_qos(session);
  out.retain_available = broker_retain_available(session);
  out.topic_problem = publish_topic_problem(state.topic);
  out.last_level = std::string(topic_last_level(state.topic));
  // Clearing wins over the metric and the typed text: the payload stays empty, which with RETAIN
  // set is what makes a broker drop its kept message.
  if (!state.clear_retained) {
    if (state.metric) {
      auto payload = metric_command_payload(*state.metric, now_ms);
      if (payload) out.payload = std::move(*payload);
      else out.metric_problem = payload.error();
    } else {
      out.payload.assign(state.payload.begin(), state.payload.end());
      // json::accept parses without throwing, so half-typed JSON simply counts as text. A metric
      // command never gets here, and its payload_json stays false.
      out.payload_json = mqtt::looks_like_json(out.payload) && nlohmann::json::accept(state.payload);
    }
  }
  // Must follow the payload step: the format indicator and the default content type are derived
  // from the finished payload and its JSON flag.
  out.properties = publish_properties(state, out.payload, out.payload_json, out.mqtt5);

  const std::uint8_t qos = effective_qos(state.qos);
  mqtt::Publish publish;
  publish.qos = static_cast<mqtt::QoS>(qos);
  // Clearing needs RETAIN whatever the switch says; state.retain itself is left as the user set
  // it.
  publish.retain = state.retain || state.clear_retained;
  publish.topic = state.topic;
  // The real id is not known yet, and the preview needs only the right length: a packet id takes
  // two bytes whatever its value, must not be 0, and is absent at QoS 0.
  publish.pid = qos > 0 ? 1 : 0;
  publish.props = out.properties;
  publish.payload = out.payload;
  // When encoding fails, packet, fields and colours stay empty, and the size check below cannot
  // fire on 0 bytes.
  if (auto encoded = mqtt::encode_packet(mqtt::MqttPacket{publish}, out.mqtt5 ? mqtt::MqttVersion::V5 : mqtt::MqttVersion::V311,
                                         true)) {
    out.packet = std::move(encoded->bytes);
    out.fields = std::move(encoded->fields);
    out.colours = field_colour_map(out.fields, out.packet.size());
  }
  out.kind_line = payload_kind_line(out.payload, out.payload_json);
  // A packet exactly at the limit passes: with a limit of 100, 100 bytes are fine and 101 set
  // over_limit.
  if (const auto limit = broker_max_packet_size(session); limit && out.packet.size() > *limit) out.over_limit = *limit;

  // The engine's message takes the same topic, payload, QoS, RETAIN and properties as the preview,
  // so what is shown and what is handed over agree. It carries no packet id.
  out.outgoing.topic = state.topic;
  out.outgoing.payload = out.payload;
  out.outgoing.qos = qos;
  out.outgoing.retain = publish.retain;
  out.outgoing.props = out.properties;
  return out;
}

namespace {

// What prepare_publish reads, apart from a metric command's clock.
struct PublishInputs {
  // Whatever prepare_publish newly reads must be added here, in same_inputs and in the initialiser
  // in kept_publish, which follows this declaration order; otherwise an edit would leave a stale
  // preview. The confirmation text is absent because preparing does not read it.
  std::string topic, payload, expiry_text, content_type_text, response_topic_text, user_properties;
  std::uint8_t qos = 0;
  bool retain = false, clear_retained = false;
  std::optional<mqtt::MqttVersion> version;  // none in a cleared copy, which matches no profile
  std::uint8_t max_qos = 2;
  bool retain_available = true;
  std::optional<std::uint32_t> max_packet_size;
  friend bool operator==(const PublishInputs&, const PublishInputs&) = default;
};

// Compares the broker's limits by value, not the session pointer, so a record that changes
// elsewhere does not cause a new encoding. The payload comes last because && stops at the first
// difference, which spares comparing a large text.
bool same_inputs(const PublishInputs& kept, const PublishDialogState& state, const MqttProfile& profile,
                 const mqtt::engine::MqttSessionRecord* session) {
  return kept.qos == state.qos && kept.retain == state.retain && kept.clear_retained == state.clear_retained &&
         kept.version == profile.version && kept.max_qos == broker_max_qos(session) &&
         kept.retain_available == broker_retain_available(session) &&
         kept.max_packet_size == broker_max_packet_size(session) && kept.topic == state.topic &&
         kept.expiry_text == state.expiry_text && kept.content_type_text == state.content_type_text &&
         kept.response_topic_text == state.response_topic_text && kept.user_properties == state.user_properties &&
         kept.payload == state.payload;
}

// Held in a std::any, so it must stay copyable.
struct KeptPublish {
  PublishInputs inputs;
  PublishPrepared prepared;
};

}  // namespace

const PublishPrepared& kept_publish(ImGuiID id, const PublishDialogState& state, const MqttProfile& profile,
                                    const mqtt::engine::MqttSessionRecord* session, std::int64_t now_ms) {
  std::any* slot = vantry::detail::memory_slot(id);
  // The pointer form of any_cast gives null instead of throwing when the slot is empty or holds
  // another type; both cases lead to a fresh preparation.
  auto* kept = slot ? std::any_cast<KeptPublish>(slot) : nullptr;
  if (kept && !state.metric && same_inputs(kept->inputs, state, profile, session)) return kept->prepared;
  KeptPublish fresh{{state.topic, state.payload, state.expiry_text, state.content_type_text, state.response_topic_text,
                     state.user_properties, state.qos, state.retain, state.clear_retained, profile.version,
                     broker_max_qos(session), broker_retain_available(session), broker_max_packet_size(session)},
                    prepare_publish(state, profile, session, now_ms)};
  // Also covers leaving metric mode: the first typed frame finds no version in the kept inputs,
  // cannot match, and so never shows the metric's payload.
  if (state.metric) fresh.inputs = {};  // never matched: a metric command is made afresh
  vantry::kit_memory_set(id, std::move(fresh));
  // Read back from the slot because `fresh` is a local that has been moved from; a reference to it
  // would dangle.
  return std::any_cast<KeptPublish>(vantry::detail::memory_slot(id))->prepared;
}

void publish_form(const vantry::Palette& palette, PublishDialogState& state, const PublishPrepared& prepared,
                  const MqttProfile& profile, const mqtt::engine::MqttSessionRecord* session) {
  const vantry::Color faint = palette[vantry::Role::text_faint];
  const vantry::Color danger = palette[vantry::Role::danger];
  const bool sent = state.sent.has_value();

  broker_line(profile, palette);

  painted_text("Topic", vantry::proportional(12), palette[vantry::Role::text]);
  // Clearing is tied to the topic it was opened for, so the field is locked then as well as after
  // sending.
  const bool topic_locked = sent || state.clear_retained;
  if (topic_locked) ImGui::BeginDisabled();
  vantry::kit_text_field(state.topic, "plant/line/cmd", true, full_width);
  if (topic_locked) ImGui::EndDisabled();
  if (prepared.topic_problem) note_caption(*prepared.topic_problem, danger);
  else if (auto note = read_back_note(session, state.topic)) note_caption(*note, faint);

  if (state.clear_retained) {
    note_box(korv::Severity::error, danger, "A zero-length PUBLISH with RETAIN 1.",
             "The broker deletes the message it kept on this topic; subscribers that are online also receive the empty "
             "message. Nothing else changes.");
  } else if (state.metric) {
    metric_command_block(palette, *state.metric);
    if (prepared.metric_problem) note_caption(*prepared.metric_problem, danger);
  } else {
    painted_text("Payload", vantry::proportional(12), palette[vantry::Role::text]);
    if (sent) ImGui::BeginDisabled();
    // The font can be null. Push and pop test the same pointer, which keeps ImGui's font stack
    // balanced.
    ImFont* mono = vantry::kit_im_font(vantry::monospace(12.5f));
    if (mono) ImGui::PushFont(mono);
    ImGui::InputTextMultiline("##payload", &state.payload, {ImGui::GetContentRegionAvail().x, 96});
    vantry::kit_want_glyphs(state.payload);
    if (mono) ImGui::PopFont();
    if (sent) ImGui::EndDisabled();
    note_caption(prepared.kind_line, faint);
  }

  qos_retain_block(palette, prepared.max_qos, prepared.retain_available, state.qos, state.retain, state.clear_retained);
  // Drawn after the block that edits state.qos, so the note already follows a choice made in this
  // frame.
  note_caption(qos_note(effective_qos(state.qos)), faint);
  if (state.retain && !state.clear_retained) {
    const RetainedWarning warning = retained_warning(state);
    note_box(warning.danger ? korv::Severity::error : korv::Severity::warning, warning.danger ? danger : palette[vantry::Role::warning],
             "Retained: the broker keeps it and hands it to every new subscriber until it is cleared", warning.text);
  }

  if (prepared.mqtt5) {
    // ImGuiCond_Once applies props_open only the first time; after that the user's own folding
    // stands.
    ImGui::SetNextItemOpen(state.props_open, ImGuiCond_Once);
    vantry::TextJob header;
    header.add("v5 properties ", vantry::proportional(12), palette[vantry::Role::text_muted]);
    header.add(fmt::format("{}", prepared.properties.size()), vantry::proportional(12), faint);
    const vantry::Galley header_galley = vantry::kit_layout(header);
    // The node's label is hidden by "##" and the two-coloured header is painted over it, so the
    // position must be taken before the node moves the cursor.
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const bool open = ImGui::TreeNodeEx("##v5-properties", ImGuiTreeNodeFlags_SpanAvailWidth);
    vantry::paint_galley(vantry::Painter::window(), {at.x + ImGui::GetTreeNodeToLabelSpacing(), at.y + 2}, header_galley);
    if (open) {
      properties_block(palette, state, prepared.payload_json);
      ImGui::TreePop();
    }
  }

  ImGui::BeginGroup();
  painted_text("PUBLISH", vantry::kit_font_medium(12), palette[vantry::Role::text]);
  ImGui::SameLine(0, 0);
  painted_text(preview_line(prepared, effective_qos(state.qos)), vantry::proportional(12), faint);
  if (prepared.over_limit) {
    ImGui::SameLine(0, 0);
    painted_text(" \u00b7 over the broker's Maximum Packet Size " + byte_size_text(*prepared.over_limit),
                 vantry::proportional(12), danger);
  }
  ImGui::EndGroup();
  packet_bytes_panel("mq-pub-hex", prepared.packet, prepared.fields, palette[vantry::Role::band], prepared.colours);

  check_list(state.outcome_lines, palette);

  // The confirmation is asked for only on a live plant and only while the message is unsent and
  // free of the problems found in preparing. Since an empty topic is a problem, confirm_target
  // never yields an empty text here.
  const bool confirm_due = profile.safety == SafetyLevel::live && !sent && !state.settled && !prepared.topic_problem &&
                           !prepared.metric_problem && !prepared.over_limit;
  if (confirm_due) live_plant_confirmation(profile, confirm_target(state.topic), state.confirm_text);
}

}  // namespace mqtt::ui
