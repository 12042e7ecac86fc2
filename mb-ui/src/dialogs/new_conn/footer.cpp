// The connection dialog's footer: "Test connection" with its status, then "Cancel", "Save" and
// "Save and connect" at the right end.
#include <imgui.h>

#include <algorithm>

#include "dialogs/new_conn/draw.hpp"
#include "dialogs/new_conn/save.hpp"
#include "dialogs/new_conn/test_workers.hpp"
#include "vantry/buttons.hpp"
#include "vantry/paint.hpp"
#include "vantry/popups.hpp"
#include "vantry/response.hpp"
#include "vantry/text.hpp"

namespace mb::ui {
namespace {

using vantry::Role;

// Fills the gap between the test button and the right-hand buttons. With no test to report, or no
// room, an empty item of the same height holds the place, so the SameLine call that follows still
// puts Cancel where it belongs.
void test_status(const ConnectionDialogState& state, vantry::Palette pal, float width) {
  if (width <= 0 || std::holds_alternative<TestIdle>(state.test)) {
    ImGui::Dummy({std::max(width, 0.0f), 28});
    return;
  }
  vantry::Response r = vantry::kit_allocate({width, 28}, ImGui::GetID("##test-status"), vantry::Sense::hover);
  vantry::Painter p = vantry::Painter::window();
  const float cy = r.rect.GetCenter().y;
  vantry::TextJob job;
  std::string whole;
  // TestIdle has already returned above, so a running test or a finished one is left to draw.
  if (const auto* running = std::get_if<TestRunning>(&state.test)) {
    // One full turn per second of the UI clock; the dialog asks for frames while a test runs.
    vantry::kit_paint_glyph_turned(p, {r.rect.Min.x + 7, cy}, vantry::icon_glyph("refresh-cw").view(), 14, pal[Role::text_muted],
                                   vantry::kit_turn_angle(ImGui::GetTime()));
    job.add(running->label, vantry::proportional(12), pal[Role::text_muted]);
    whole = running->label;
  } else if (const auto* done = std::get_if<TestOutcome>(&state.test)) {
    const vantry::Color tone = done->ok ? pal[Role::success] : pal[Role::danger];
    vantry::kit_paint_glyph(p, {r.rect.Min.x + 7, cy},
                            done->ok ? vantry::icon_glyph("check-circle-2").view() : vantry::icon_glyph("alert-circle").view(),
                            14, tone);
    job.add(done->title, vantry::kit_font_medium(12), tone);
    whole = done->title;
    if (!done->detail.empty()) {
      // The detail of a failure keeps the danger colour, while that of a success is muted so that
      // the title stands out.
      job.add("· " + done->detail, vantry::proportional(12), done->ok ? pal[Role::text_muted] : tone, 6);
      whole += " · " + done->detail;
    }
  }
  job.max_rows = 1;
  job.break_anywhere = true;
  // The text starts 20 to the right of the icon's edge and keeps 2 free at the end: a width of 300
  // leaves 278 for it. The floor of 1 keeps the wrap width positive in a very narrow row. What the
  // single row cuts off can still be read in the tooltip.
  job.wrap_width = std::max(width - 22, 1.0f);
  const vantry::Galley g = vantry::kit_layout(job);
  vantry::paint_galley(p, {r.rect.Min.x + 20, cy - g.size.y / 2}, g);
  vantry::kit_hover_tooltip(r, whole);
}

}  // namespace

// Draws the whole row first and acts on the clicks afterwards, so the status and the buttons of
// one frame show the same state.
bool form_footer(ModbusDialogContext& ctx, ConnectionDialogState& state, float width) {
  const vantry::Palette pal = ctx.theme;
  const ImVec2 start = ImGui::GetCursorScreenPos();
  vantry::KitButton test;
  test.label = "Test connection";
  test.glyph = std::string(vantry::icon_glyph("plug").view());
  test.enabled = !std::holds_alternative<TestRunning>(state.test);
  vantry::KitButton save_connect;
  save_connect.label = "Save and connect";
  save_connect.kind = vantry::ButtonKind::primary;
  vantry::KitButton save;
  save.label = "Save";
  vantry::KitButton cancel;
  cancel.label = "Cancel";
  cancel.kind = vantry::ButtonKind::quiet;
  // The 24 stands for the three gaps of 8 before Cancel, Save and Save and connect. All button
  // widths must be known here, because the status is drawn before them and takes what is left.
  const float actions = vantry::kit_button_width(save_connect) + vantry::kit_button_width(save) +
                        vantry::kit_button_width(cancel) + 24;
  const vantry::Response tested = vantry::kit_button(test);
  vantry::kit_hover_tooltip(tested, "Opens the port or socket and closes it again; nothing is sent");
  ImGui::SameLine(0, 8);
  // The cursor already lies past the test button and its gap. The last 8 stays free at the right
  // end of the row.
  const float status_width = width - (ImGui::GetCursorScreenPos().x - start.x) - actions - 8;
  test_status(state, pal, status_width);
  ImGui::SameLine(0, 8);
  const bool cancelled = vantry::kit_button(cancel).clicked;
  ImGui::SameLine(0, 8);
  const bool saved = vantry::kit_button(save).clicked;
  ImGui::SameLine(0, 8);
  const bool connect = vantry::kit_button(save_connect).clicked;
  // Uses the enabled state from before drawing, so a click while a test runs does not start a
  // second one.
  if (tested.clicked && test.enabled) start_connection_test(ctx, state);
  // A failed save falls through, and the dialog stays open with what was typed. Only a successful
  // save or Cancel returns false.
  if (connect && save_connection(ctx, state, true)) return false;
  if (saved && save_connection(ctx, state, false)) return false;
  return !cancelled;
}

}  // namespace mb::ui
