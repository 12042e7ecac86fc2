// The panels the connection views share: the empty state with an icon and the offline panel.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <imgui.h>

#include "views/common/empty_state.hpp"
#include "views/common/workspace.hpp"
#include "vantry/buttons.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/paint.hpp"
#include "vantry/response.hpp"
#include "vantry/text.hpp"

namespace mb::ui {

namespace {

// The text wrapped at `width` and centred on `cx` from `y`; returns its height.
float wrapped_text_block(std::string_view text, vantry::Color colour, float width, float cx, float y) {
  vantry::TextJob job;
  job.add(text, vantry::proportional(12), colour);
  job.wrap_width = width;
  job.halign = 0.5f;
  const auto galley = vantry::kit_layout(std::move(job));
  vantry::paint_galley(vantry::Painter::window(), {cx - galley.size.x / 2, y}, galley);
  return galley.size.y;
}

using Kind = engine::TransportProfile::Kind;

}  // namespace

void post_notice(ModbusViewContext& ctx, std::string title, std::string detail, std::string glyph) {
  ctx.requests.push_back(korv::request::Notice{std::move(title), std::move(detail), std::move(glyph), korv::ToastKind::neutral});
}

std::string connection_error_headline(engine::FailureKind failure, std::optional<std::string_view> endpoint) {
  using F = engine::FailureKind;
  std::string headline = failure == F::Refused        ? "Connection refused"
                         : failure == F::Timeout      ? "Connection timed out"
                         : failure == F::NoPermission ? "Permission denied"
                         : failure == F::NotFound     ? "Port not found"
                                                      : "Connection failed";
  if (endpoint) fmt::format_to(std::back_inserter(headline), " {}", *endpoint);
  return headline;
}

std::string attempt_age_text(std::uint64_t now_us, std::uint64_t then_us) {
  const std::uint64_t secs = now_us > then_us ? (now_us - then_us) / 1'000'000 : 0;
  if (secs < 60) return fmt::format("{} s ago", secs);
  if (secs < 3600) return fmt::format("{} min ago", secs / 60);
  return fmt::format("{} h ago", secs / 3600);
}

std::optional<std::string> connection_endpoint(const engine::TransportProfile& t) {
  switch (t.kind) {
    case Kind::Tcp:
    case Kind::RtuOverTcp: return fmt::format("{}:{}", t.host, t.port);
    case Kind::Simulator: return t.tcp_bind;
    case Kind::Rtu: return std::nullopt;
  }
  return std::nullopt;
}

std::string offline_explanation(const engine::ConnectionState& c, std::uint64_t now_us) {
  // The age counts from the latest attempt, which keeps moving while the link stays down.
  const std::uint64_t tried = c.last_try_us != 0 ? c.last_try_us : c.status.at_us;
  std::string text = fmt::format("The last connect failed {}: {}.", attempt_age_text(now_us, tried), c.status.message);
  const auto& t = c.profile.transport;
  if (c.status.hint) {
    fmt::format_to(std::back_inserter(text), " {}", *c.status.hint);
  } else if (t.kind == Kind::Tcp || (t.kind == Kind::Simulator && !t.sim_line)) {
    text += " Check that it is powered and that no other client holds its Modbus TCP slots.";
  }
  return text;
}

void empty_state_with_icon(std::string_view glyph, std::string_view title, std::string_view body) {
  const vantry::Palette pal = vantry::kit_theme();
  const auto [origin, avail] = take_empty_state_area("##mb-empty");
  // A block 40 pt narrower than the area (120..420 pt), 140 pt high with the icon when the
  // area is at least 180 pt high, else 104 pt without it; centred, at least 8 pt from the top.
  const float width = std::clamp(avail.x - 40, 120.0f, 420.0f);
  const bool icon = avail.y >= 180;
  const float height = icon ? 140 : 104;
  const float cx = origin.x + avail.x / 2;
  float y = std::max(origin.y + avail.y / 2 - height / 2, origin.y + 8);
  vantry::Painter p = vantry::Painter::window();
  // Clipped to the block, within the parent's clip area.
  p.list()->PushClipRect({cx - width / 2, y}, {cx + width / 2, y + height}, true);
  if (icon) {
    vantry::kit_paint_glyph(p, {cx, y + 14}, glyph, 28, pal[vantry::Role::text_faint]);
    y += 28 + 8;
  }
  const auto t = vantry::kit_layout_text(title, vantry::kit_font(13), pal[vantry::Role::text], width);
  vantry::paint_galley(p, {cx - t.size.x / 2, y}, t);
  y += t.size.y + 8;
  wrapped_text_block(body, pal[vantry::Role::text_faint], width, cx, y);
  p.list()->PopClipRect();
}

bool connection_offline_panel(ModbusViewContext& ctx, const engine::ConnectionState& c, bool& edit_request) {
  if (c.status.kind != engine::ConnectionStatus::Kind::Failed) return false;
  const vantry::Palette& pal = ctx.palette;
  const auto endpoint = connection_endpoint(c.profile.transport);
  const std::string headline = connection_error_headline(c.status.failure, endpoint);
  const std::string explanation = offline_explanation(c, ctx.now_us);
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const float width = std::clamp(avail.x - 40, 200.0f, 440.0f);
  const float left = std::round(origin.x + (avail.x - width) / 2);
  const float top = std::max(origin.y + avail.y / 2 - 100, origin.y + 8);
  vantry::Painter p = vantry::Painter::window();
  const float cx = left + width / 2;
  float y = top;
  vantry::kit_paint_glyph(p, {cx, y + 14}, vantry::icon_glyph("unplug").view(), 28, pal[vantry::Role::text_faint]);
  y += 36;
  const auto h = vantry::kit_layout_text(headline, vantry::kit_font(13), pal[vantry::Role::text], width);
  vantry::paint_galley(p, {cx - h.size.x / 2, y}, h);
  y += h.size.y + 8;
  y += wrapped_text_block(explanation, pal[vantry::Role::text_muted], width, cx, y) + 8;
  const float lead = std::max(0.0f, std::round((width - 190) / 2 * 32) / 32);
  ImGui::SetCursorScreenPos({left + lead, y});
  ImGui::PushID("mb-offline");
  vantry::KitButton retry;
  retry.label = "Retry";
  retry.glyph = std::string(vantry::icon_glyph("refresh-cw").view());
  retry.kind = vantry::ButtonKind::primary;
  if (vantry::kit_button(retry).clicked) ctx.commands.push_back(engine::cmd::ConnectConnection{c.profile.id});
  ImGui::SameLine(0, 6);
  vantry::KitButton edit;
  edit.label = "Edit connection";
  edit.glyph = std::string(vantry::icon_glyph("pencil").view());
  if (vantry::kit_button(edit).clicked) edit_request = true;
  ImGui::PopID();
  return true;
}

const engine::ConnectionState* connection_checks(ModbusViewContext& ctx, std::string_view id, bool& edit_request) {
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {0, 0});
  const auto* c = engine::find_connection_state(ctx.shared.connections, id);
  if (!c) {
    empty_state_with_icon(vantry::icon_glyph("unplug").view(), "No connection", "This tab's connection was removed.");
  } else if (connection_offline_panel(ctx, *c, edit_request)) {
    c = nullptr;
  }
  ImGui::PopStyleVar();
  return c;
}

}  // namespace mb::ui
