/*
 * Draws the session page from the context it is given each frame. Without a session or a CONNACK
 * it paints a notice and stops; otherwise it derives the session's values once and shares them
 * between the tiles, the notes and the timeline. The tiles stay above the scrolling child, and the
 * timeline step goes on to draw the negotiation section itself. A click on a note's button is
 * queued on the context's action list.
 */
#include "views/session/session_view.hpp"

#include <fmt/format.h>
#include <imgui.h>

#include "vantry/buttons.hpp"
#include "vantry/metrics_strip.hpp"
#include "views/common/disconnected.hpp"
#include "views/common/draw.hpp"
#include "views/session/session_parts.hpp"

namespace mqtt::ui {

namespace {

void session_notes_step(MqttViewContext& ctx, const SessionDerived& derived) {
  const vantry::Palette pal = vantry::kit_theme();
  const std::vector<SessionNote> notes = session_notes(*ctx.session, derived, ctx.client_certs, ctx.now_ms);
  for (std::size_t i = 0; i < notes.size(); ++i) {
    const SessionNote& n = notes[i];
    // Several notes can carry the same "Certificates" label, so the index keeps their ImGui ids
    // apart.
    ImGui::PushID(static_cast<int>(i));
    std::optional<vantry::KitButton> button;
    if (n.certificates_button) {
      vantry::KitButton b;
      b.label = "Certificates";
      b.small = true;
      button = std::move(b);
    }
    // The banner call must stand first in the condition: it does the drawing, so with the operands
    // swapped a note without a button would not appear.
    if (status_banner(n.severity, pal[n.colour], n.title, n.body, n.tinted, button) && n.certificates_button)
      ctx.actions.push_back(ui_request::WorkbenchByte{korv::SideView::certificates});
    ImGui::PopID();
  }
}

}  // namespace

void session_status_panel(MqttViewContext& ctx) {
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {0, 0});
  if (!ctx.session || !ctx.session->connack) {
    disconnected_notice(ctx.profile, ctx.session);
    ImGui::PopStyleVar();
    return;
  }
  const auto& session = *ctx.session;
  const SessionDerived derived = session_derived(session, ctx.profile);
  const std::array<SessionTile, 6> tiles = session_tiles(session, derived, ctx.now_ms);
  const vantry::Palette pal = vantry::kit_theme();
  std::array<vantry::MetricTile, 6> shown;
  for (std::size_t i = 0; i < tiles.size(); ++i) {
    const SessionTile& t = tiles[i];
    shown[i].value_colour = t.colour ? std::optional(pal[*t.colour]) : std::nullopt;
    shown[i].label = t.title;
    shown[i].value = t.value;
    shown[i].sub = t.sub;
    shown[i].icon = t.glyph;
  }
  // The profile id is part of the salt, so each connection has its own ids for the tiles and the
  // scroll area.
  const std::string salt = fmt::format("mq-session{}", ctx.profile.id);
  ImGui::PushID(salt.c_str());
  vantry::metrics_strip(ImGui::GetID("tiles"), shown);
  // ImGui reads the padding while BeginChild sets up the child, so it is popped right after and
  // the content inside keeps the normal value.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
  const bool open = ImGui::BeginChild(ImGui::GetID("scroll"), {0, 0}, false);
  ImGui::PopStyleVar();
  if (open) {
    session_notes_step(ctx, derived);
    const PaneInputs in{session, ctx.profile, ctx.client_certs, ctx.now_ms, ctx.secrets_kind};
    session_timeline(in, derived);
  }
  // ImGui wants EndChild even when BeginChild returned false, which is why it stands outside the
  // if.
  ImGui::EndChild();
  ImGui::PopID();
  ImGui::PopStyleVar();
}

}  // namespace mqtt::ui
