/*
 * Draws one of four blocks below a topic's details and turns clicks into dialog requests on
 * `ctx.actions`. Control enters at `publish_section`, which asks the model for the form on each
 * call and hands over to one drawing function. The state that outlives a frame is `state.forms`, a
 * draft per topic name; the Command boxes rebuild their text from the parsed topic each time. The
 * profile's safety level acts twice: it helps pick the form, and at the live level it turns the
 * main button to the danger style.
 */
#include "views/topics/publish_section.hpp"

#include <array>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_stdlib.h>

#include "mqtt/engine/sparkplug.hpp"
#include "vantry/buttons.hpp"
#include "vantry/choices.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/want_glyphs.hpp"
#include "vantry/rows.hpp"
#include "vantry/text.hpp"
#include "views/common/draw.hpp"
#include "views/topics/details_panes.hpp"
#include "views/topics/publish_model.hpp"

namespace mqtt::ui {
namespace {

using vantry::Role;

vantry::KitButton action_button(std::string_view glyph, std::string label, vantry::ButtonKind kind) {
  return icon_button_of(glyph, std::move(label), kind, true);
}

// Looks up the topic's draft, lets the widgets edit it in place through a reference, and copies it
// into a request on a click. The indent, style and font pushes must each be undone before the
// function ends, since ImGui carries them over to whatever is drawn next.
void publish_box(MqttViewContext& ctx, TopicsPageState& state, const mqtt::engine::TopicEntry& topic, bool live) {
  static constexpr auto send = vantry::icon_glyph("send");
  static constexpr auto alert = vantry::icon_glyph("alert-circle");
  const vantry::Palette pal = vantry::kit_theme();
  auto it = state.forms.find(topic.name);
  // The draft is seeded once, on the first draw of the topic. Later messages leave it alone, so a
  // payload being typed is not replaced when new data arrives.
  if (it == state.forms.end()) it = state.forms.emplace(topic.name, initial_publish_form(topic)).first;
  PublishForm& form = it->second;
  vantry::kit_section_bar("Publish", "to this topic", false);
  ImGui::Indent(12);
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {8, 6});
  // The 12 taken off matches the left indent. The floor of 40 keeps the editor usable in a very
  // narrow panel: 30 units available would give 18, so 40 is used.
  const float width = std::max(ImGui::GetContentRegionAvail().x - 12, 40.0f);
  ImFont* mono = vantry::kit_im_font(vantry::monospace(12.5f));
  // The font may be null, so the push is conditional and the pop below tests the same pointer; an
  // unmatched pop would break ImGui's font stack.
  if (mono) ImGui::PushFont(mono);
  // The topic name is part of the widget id, so ImGui keeps a separate cursor and edit state per
  // topic. The leading "##" hides the label.
  const std::string editor = fmt::format("##publish-payload{}", topic.name);
  ImGui::InputTextMultiline(editor.c_str(), &form.payload, {width, ImGui::GetTextLineHeight() * 3 + 8});
  vantry::kit_want_glyphs(form.payload);
  if (mono) ImGui::PopFont();
  // Taken after the editor has run, so the line describes the text as edited in this frame.
  const PayloadLine line = payload_line(form.payload);
  if (line.invalid_json) icon_label(alert.view(), line.text, pal[Role::danger]);
  else sized_text_label(line.text, vantry::proportional(11), pal[Role::text_faint]);

  const std::array<vantry::SegItem<std::uint8_t>, 3> qos{{
      {std::nullopt, std::nullopt, std::nullopt, std::nullopt, "QoS 0", 0, true},
      {std::nullopt, std::nullopt, std::nullopt, std::nullopt, "QoS 1", 1, true},
      {std::nullopt, std::nullopt, std::nullopt, std::nullopt, "QoS 2", 2, true},
  }};
  segmented_choice("publish-qos", form.qos, qos);
  ImGui::SameLine();
  // The switch takes the width it is given: a child as wide as its track and label.
  bool retain = form.retain != 0;
  // Measured from the label, so the width follows the font: a label 40 wide gives a child 92 wide.
  const float switch_width =
      52 + vantry::kit_layout_plain("Retain", vantry::proportional(13), pal[Role::text]).size.x;
  ImGui::BeginChild(ImGui::GetID("publish-retain"), {switch_width, 28}, false,
                    ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoScrollWithMouse);
  // The form stores the flag as a number, so the switch works on a local bool that is written back
  // only on a change.
  if (vantry::kit_switch(retain, "Retain").changed) form.retain = retain ? 1 : 0;
  // ImGui needs this call whatever `BeginChild` returned.
  ImGui::EndChild();
  ImGui::SameLine();
  const bool clicked =
      vantry::kit_button(action_button(send.view(), "Publish\u2026", live ? vantry::ButtonKind::danger : vantry::ButtonKind::primary))
          .clicked;
  ImGui::PopStyleVar();
  ImGui::Unindent(12);
  ImGui::Dummy({0, 8});
  // The request is built from the draft at the moment of the click, after the style and indent are
  // restored. The draft stays in `state.forms`, so it is still there after the dialog closes.
  if (clicked) ctx.actions.emplace_back(ui_request::OpenPublishDialog{publish_from_form(ctx.profile.id, topic.name, form)});
}

// Joins three runs so that the topic alone stands out in monospace. The QoS and retain wording is
// fixed text here, while the request comes from `command_publish`; a change to one needs the
// other.
vantry::TextJob command_note(std::string_view first, std::string_view command_topic, const vantry::Palette& pal) {
  vantry::TextJob job;
  job.add(fmt::format("{} Commands go to ", first), vantry::proportional(12), pal[Role::text_muted]);
  job.add(command_topic, vantry::monospace(12), pal[Role::text]);
  job.add(", QoS 0, never retained.", vantry::proportional(12), pal[Role::text_muted]);
  return job;
}

void command_box(MqttViewContext& ctx, const mqtt::engine::MqttSessionRecord& session, const mqtt::sparkplug::SparkplugTopic& sp,
                 bool live) {
  static constexpr auto info = vantry::icon_glyph("info");
  static constexpr auto send = vantry::icon_glyph("send");
  static constexpr auto repeat = vantry::icon_glyph("repeat");
  const vantry::Palette pal = vantry::kit_theme();
  // Computed once for both the note and the request, so the topic shown is the topic the dialog
  // opens with.
  const std::string target = command_topic(sp);
  vantry::kit_section_bar("Command", std::nullopt, false);
  mqtt_icon_note(info.view(),
                 command_note(fmt::format("This topic belongs to {}; publishing here would impersonate it.", sp.edge_node),
                              target, pal),
                 false);
  // A rebirth is offered only for a node the session already has a record of; the plain command
  // button does not depend on it.
  const bool known = mqtt::engine::find_sparkplug_node(session.sparkplug, sp.group, sp.edge_node) != nullptr;
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + 12);
  const bool command = vantry::kit_button(action_button(send.view(), fmt::format("{}\u2026", command_type(sp)),
                                                        live ? vantry::ButtonKind::danger : vantry::ButtonKind::primary))
                           .clicked;
  // Stays false when the node is unknown and its button is not drawn, so the test further down
  // needs no second check.
  bool rebirth = false;
  if (known) {
    ImGui::SameLine(0, 6);
    rebirth = vantry::kit_button(action_button(repeat.view(), fmt::format("Rebirth {}\u2026", sp.edge_node),
                                               vantry::ButtonKind::secondary))
                  .clicked;
  }
  ImGui::Dummy({0, 8});
  // The edge node comes before the group here, the reverse of the order in `find_sparkplug_node`
  // above.
  if (rebirth) ctx.actions.emplace_back(ui_request::OpenRebirthDialog{ctx.profile.id, sp.edge_node, sp.group});
  if (command) ctx.actions.emplace_back(ui_request::OpenPublishDialog{command_publish(ctx.profile.id, target)});
}

// Has no button and so takes no context: nothing can be queued from a STATE topic.
void state_box() {
  static constexpr auto info = vantry::icon_glyph("info");
  const vantry::Palette pal = vantry::kit_theme();
  vantry::kit_section_bar("Command", std::nullopt, false);
  vantry::TextJob job;
  job.add("STATE belongs to the host application. Only that host publishes its birth and death here.",
          vantry::proportional(12), pal[Role::text_muted]);
  mqtt_icon_note(info.view(), std::move(job), false);
}

void read_only_note(const MqttProfile& profile) {
  static constexpr auto eye = vantry::icon_glyph("eye");
  const vantry::Palette pal = vantry::kit_theme();
  vantry::kit_section_bar("Publish", std::nullopt, false);
  vantry::TextJob job;
  job.add(fmt::format("{} is read-only.", profile.name), vantry::kit_font(12), pal[Role::text]);
  job.add(" Publishing is hidden for this connection. Change it under Edit connection \u203a Safety.",
          vantry::proportional(12), pal[Role::text_muted]);
  mqtt_icon_note(eye.view(), std::move(job), false);
}

}  // namespace

void publish_section(MqttViewContext& ctx, TopicsPageState& state, const mqtt::engine::MqttSessionRecord& session,
                     const mqtt::engine::TopicEntry& topic) {
  const bool live = ctx.profile.safety == SafetyLevel::live;
  // There is no default case, so a form added to the enum draws nothing until it gets a case here.
  switch (publish_section_form(ctx.profile.safety, topic.name)) {
    case PublishSectionForm::read_only: read_only_note(ctx.profile); return;
    case PublishSectionForm::publish: publish_box(ctx, state, topic, live); return;
    case PublishSectionForm::state: state_box(); return;
    case PublishSectionForm::command:
      // The parse yields an optional, and a name that does not parse draws no box. `sp` lives only
      // for this statement, which is enough because the request gets its own strings.
      if (const auto sp = mqtt::sparkplug::parse_sparkplug_topic(topic.name)) command_box(ctx, session, *sp, live);
      return;
  }
}

}  // namespace mqtt::ui
