/*
 * Builds a notification, holds it in an optional slot owned by the caller, and draws it near the
 * lower right corner of the content area. Each frame the drawing call computes a resting place
 * clear of registered rectangles, then the elapsed time, then the phase, which decides whether to
 * draw or empty the slot. Rectangles must be registered before that call to affect its placement.
 */
#include "vantry/toast.hpp"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "backend/kit_context.hpp"
#include "backend/modal.hpp"
#include "vantry/models.hpp"
#include "vantry/paint.hpp"
#include "vantry/record.hpp"
#include "vantry/repaint.hpp"
#include "vantry/text.hpp"

namespace vantry {

Toast kit_toast_new(std::string title, std::string detail, std::string glyph, std::optional<Color> colour) {
  Toast t;
  t.title = std::move(title);
  t.detail = std::move(detail);
  t.glyph = std::move(glyph);
  t.colour = colour;
  // Reads ImGui's clock, so a current ImGui context must exist.
  t.started = ImGui::GetTime();
  return t;
}

void kit_toast_keep_clear(const ImRect& rect) { detail::kit().toast_keep_clear.push_back(rect); }

float toast_resting_bottom(const ImRect& content, float left, float height, std::span<const ImRect> keep_clear) {
  constexpr float gap = 12;
  const float standard = content.Max.y - 36;
  float bottom = standard;
  // Each rise ends above the rectangle that caused it, so every rectangle causes one at most.
  for (bool moved = true; moved;) {
    // Passes repeat because a rise may bring the toast onto a rectangle already checked.
    moved = false;
    for (const ImRect& r : keep_clear) {
      // Touching edges don't count as overlap. With bottom 764 and height 40, a rectangle spanning
      // 740 to 780 overlaps and lifts bottom to 728.
      if (r.Max.x <= left || r.Min.x >= left + 356 || r.Max.y <= bottom - height || r.Min.y >= bottom) continue;
      bottom = r.Min.y - gap;
      moved = true;
    }
  }
  // If rising pushes the top out of the content, the toast returns to its standard place and
  // overlaps instead.
  return bottom - height < content.Min.y ? standard : bottom;
}

void kit_toast_show(std::optional<Toast>& slot) {
  if (!slot) return;
  Toast& t = *slot;
  Palette pal = kit_theme();
  double now = ImGui::GetTime();
  // Place (the detail is laid out first).
  ImRect content = detail::content_rect();
  std::optional<Galley> detail;
  float offset = 0;
  if (!t.detail.empty()) {
    TextJob job;
    job.add(t.detail, proportional(11), pal[Role::text_muted]);
    job.wrap_width = 299;
    auto c = kit_layout_in_line_height(std::move(job), 15.95f);
    detail = std::move(c.galley);
    offset = round_point((15.95f - kit_font_row_height(proportional(11))) / 2);
  }
  float H = toast_height(detail ? std::optional<float>(detail->size.y) : std::nullopt);
  float x = content.Max.x - 16 - 356;
  float y = toast_resting_bottom(content, x, H, detail::kit().toast_keep_clear) - H;
  ImRect rest({x, y}, {x + 356, y + H});
  // Pause while the pointer is on the toast.
  ImVec2 mp = ImGui::GetIO().MousePos;
  // Tested by hand against the resting place, since the window takes no inputs and its sliding
  // position isn't known yet.
  bool on = ImGui::IsMousePosValid(&mp) && mp.x >= rest.Min.x && mp.x <= rest.Max.x && mp.y >= rest.Min.y &&
            mp.y <= rest.Max.y;
  if (on && !t.paused_since) t.paused_since = now;
  if (!on && t.paused_since) {
    // Shifts the start by the pause: started 10, paused 12, left at 15 gives 13, so elapsed time
    // resumes at 2.
    t.started += now - *t.paused_since;
    t.paused_since.reset();
  }
  double e = (t.paused_since ? *t.paused_since : now) - t.started;
  // Phase and progress.
  ToastFrame f = toast_progress(e);
  if (f.phase == ToastPhase::ended) {
    // This destroys what t refers to, so nothing below may run.
    slot.reset();
    kit_request_repaint_after(0);
    return;
  }
  if (f.phase == ToastPhase::shown) {
    // While paused the elapsed time stands still, so no timed repaint is requested.
    if (!on) request_repaint_after_animation(std::max(kToastVisible - e, 0.0));
  } else {
    kit_request_repaint_after(0);
  }
  float prog = static_cast<float>(std::clamp(f.progress, 0.0, 1.0));
  // The area, in front, rising from one toast height below.
  ImGui::SetNextWindowPos({x, y + H * (1 - prog)});
  ImGui::SetNextWindowSize({356, H});
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
  ImGui::Begin("##vantry-ui-toast", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav |
                   ImGuiWindowFlags_NoInputs);
  ImGuiWindow* w = ImGui::GetCurrentWindow();
  // Repeated every frame so that windows raised since don't cover the toast.
  ImGui::BringWindowToDisplayFront(w);
  Painter p = Painter(w->DrawList, prog);
  ImVec2 a = w->Pos, b{a.x + 356, a.y + H};
  ImGui::ItemSize(ImVec2(356, H));
  detail::record_element(ImGui::GetID("##toast"), "toast", ImRect(a, b));
  // 5-6. Texts and paint.
  Galley title = kit_layout_text(t.title, proportional(13), pal[Role::text], 299);
  // The shadow reaches outside the window, whose own clip would cut it off.
  ImGui::PushClipRect({0, 0}, ImGui::GetIO().DisplaySize, false);
  p.shadow(a, b, 8, pal[Role::shadow], {0, 12}, 48);
  ImGui::PopClipRect();
  p.fill_rect(a, b, 8, pal[Role::surface]);
  p.stroke_rect_inside(a, b, 8, 1, pal[Role::separator]);
  kit_paint_glyph(p, {a.x + 20, (a.y + b.y) / 2}, t.glyph, 16, t.colour.value_or(pal[Role::success]));
  // 9.425 is half the 18.85 title line, centring the title in it; the detail starts 2 below that
  // line.
  paint_galley(p, {a.x + 42, round_point(a.y + 11 + 9.425f - title.size.y / 2)}, title);
  if (detail) paint_galley(p, {a.x + 42, a.y + 11 + 18.85f + 2 + offset}, *detail);
  ImGui::End();
  ImGui::PopStyleVar(2);
}

}  // namespace vantry
