/*
 * Draws modal dialogs over a backdrop, either with a header, body and footer or as a bare frame,
 * and reports through ModalResponse what dialog_should_close needs to decide. The full form can
 * measure its content only by drawing it, so each frame is laid out from the DialogMeasure of an
 * earlier one, and the dialog stays hidden until that measure settles or the limit of hidden
 * frames is reached. Both forms end in finish_dialog, which also picks up the close request that
 * kit_dialog_request_close leaves in the kit's memory.
 */
#include "vantry/dialog.hpp"

#include <GLFW/glfw3.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include "backend/kit_context.hpp"
#include "backend/modal.hpp"
#include "vantry/buttons.hpp"
#include "vantry/events.hpp"
#include "vantry/memory.hpp"
#include "vantry/paint.hpp"
#include "vantry/repaint.hpp"
#include "vantry/text.hpp"

namespace vantry {
namespace {

constexpr float kHeader = 48, kFooter = 56, kBodyX = 22, kBodyY = 18, kBorder = 1;

// What one frame learned for the next, stored under an id derived from the dialog's own. A top of
// -1 means that no place has been settled yet.
struct DialogMeasure {
  float body = 0, footer = 0;
  float top = -1;  // kept once the body was measured, so growing content never moves the title
  int unplaced = 0;  // frames drawn hidden while the measure was still moving
};

// A body whose size keeps changing is shown after this many hidden frames all the same.
constexpr int kMostHiddenFrames = 4;

ImGuiID close_request_id() { return kit_global_id("vantry-ui-dialog-close-request"); }

}  // namespace

// Centres the dialog and leaves at least 16 on each side: a setting of 480 in 1000 gives edges at
// 260 and 740, and in 400 the width shrinks to 368, from 16 to 384. Below 32 of room the width is
// zero, not negative.
DialogEdges dialog_edges(float usable, float setting) {
  float w = std::max(std::min(setting, usable - 32), 0.0f);
  DialogEdges e;
  e.left = round_to_32nd((usable - w) / 2);
  e.right = round_to_32nd(e.left + w);
  return e;
}

// The next finish_dialog to run takes the request and removes it, so one made in a body or footer
// reaches a single dialog, in the same frame.
void kit_dialog_request_close() { kit_memory_set<bool>(close_request_id(), true); }

// The order matters: Escape is consumed only when nothing else has closed the dialog already. It
// counts for the topmost dialog alone, so stacked ones close one at a time, and not while a popup
// is open, so the key that closes the popup leaves the dialog.
bool dialog_should_close(const ModalResponse& r) {
  if (r.backdrop.clicked) return true;
  if (r.close_requested) return true;
  return r.topmost && !r.popup_open && kit_events().consume_key_press(GLFW_KEY_ESCAPE);
}

namespace {

// The end of a dialog's frame, for both faces: the content's response, the window closed, and
// a close that the body asked for.
ModalResponse finish_dialog(ModalResponse out, ImGuiID did, ImRect rect, bool popup_before) {
  out.content.id = did;
  out.content.rect = rect;
  // Asked before End, while the dialog is still the current window.
  out.content.hovered = ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows);
  out.content.clicked = out.content.hovered && ImGui::IsMouseReleased(ImGuiMouseButton_Left);
  out.popup_open = popup_before || GImGui->OpenPopupStack.Size > 0;
  ImGui::End();
  ImGui::PopStyleVar(2);
  if (auto req = kit_memory_get<bool>(close_request_id()); req && *req) {
    out.close_requested = true;
    kit_memory_remove(close_request_id());
  }
  return out;
}

// The bare form: the frame around the caller's content, which fills it.
ModalResponse bare_dialog(const DialogSettings& s, float height, const std::function<void()>& body) {
  Palette pal = kit_theme();
  ModalResponse out;
  const bool popup_before = detail::kit().popup_open_at_feed || GImGui->OpenPopupStack.Size > 0;
  ImGuiID did = ImHashStr(s.id.c_str(), s.id.size(), 0);
  // Counts as newly opened when modals_prev lacks its id. The focus is asked for only then, so a
  // dialog that stays open does not take it back each frame.
  const bool newly = std::find(detail::kit().modals_prev.begin(), detail::kit().modals_prev.end(), did) ==
                     detail::kit().modals_prev.end();
  out.topmost = detail::modal_register(did);
  std::string backdrop_name = "##backdrop-" + s.id;
  out.backdrop = detail::modal_backdrop(backdrop_name.c_str(), pal);
  ImRect content = detail::content_rect();
  DialogEdges edges = dialog_edges(content.GetWidth(), s.width);
  height = std::max(height, 0.0f);
  const float top = round_point(std::max((content.GetHeight() - height) / 2, 16.0f));
  ImGui::SetNextWindowPos({std::floor(edges.left), top});
  ImGui::SetNextWindowSize({std::ceil(edges.right) - std::floor(edges.left), height});
  if (newly) ImGui::SetNextWindowFocus();
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
  ImGui::Begin(s.id.c_str(), nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoScrollWithMouse |
                   ImGuiWindowFlags_NoScrollbar);
  detail::modal_raise_current();
  detail::modal_frame_current();
  ImGuiWindow* w = ImGui::GetCurrentWindow();
  const float L = edges.left, T = w->Pos.y, R = edges.right, B = T + w->Size.y;
  Painter p(w->DrawList);
  // The shadow falls outside the window, whose own clip rectangle would cut it off.
  ImGui::PushClipRect({0, 0}, ImGui::GetIO().DisplaySize, false);
  p.window_shadow({L, T}, {R, B}, 10, pal);
  ImGui::PopClipRect();
  p.fill_rect({L, T}, {R, B}, 10, pal[Role::window]);
  ImGui::SetCursorScreenPos({L, T});
  if (body) body();
  // The border last, over whatever the content painted at its edges.
  Painter(w->DrawList).stroke_rect_inside({L, T}, {R, B}, 10, 1, pal[Role::separator]);
  return finish_dialog(std::move(out), did, ImRect(L, T, R, B), popup_before);
}

}  // namespace

// Sets close_clicked to true when the header's button is clicked and never sets it to false, so
// the caller has to clear it. The bare form uses neither close_clicked nor footer.
ModalResponse kit_dialog(const DialogSettings& s, bool& close_clicked, const std::function<void()>& body,
                         const std::function<void()>& footer) {
  if (s.bare) return bare_dialog(s, *s.bare, body);
  Palette pal = kit_theme();
  ModalResponse out;
  // A popup that a key of this frame closes (ImGui's own Escape, or the body) still counts as open.
  const bool popup_before = detail::kit().popup_open_at_feed || GImGui->OpenPopupStack.Size > 0;
  ImGuiID did = ImHashStr(s.id.c_str(), s.id.size(), 0);
  bool newly = std::find(detail::kit().modals_prev.begin(), detail::kit().modals_prev.end(), did) ==
               detail::kit().modals_prev.end();
  out.topmost = detail::modal_register(did);
  std::string backdrop_name = "##backdrop-" + s.id;
  out.backdrop = detail::modal_backdrop(backdrop_name.c_str(), pal);

  ImRect content = detail::content_rect();
  DialogEdges edges = dialog_edges(content.GetWidth(), s.width);
  ImGuiID mid = ImHashStr("vantry-ui-dialog-measure", 0, did);
  const std::optional<DialogMeasure> measured = kit_memory_get<DialogMeasure>(mid);
  DialogMeasure m = measured.value_or(DialogMeasure{});
  if (newly) m.unplaced = 0;
  float total = kHeader + kBodyY + m.body + kBodyY + kFooter;
  float top = round_point(std::max((content.GetHeight() - total) / 2, 16.0f));
  // An open dialog keeps its top and moves up only when it would come nearer than 16 to the
  // bottom. In a height of 800, a body of 100 makes a total of 240 and a top of 280; if the body
  // grows to 460 the total is 600 and the top becomes 184, where it stays even if the body shrinks
  // again.
  if (m.top >= 0 && !newly) top = round_point(std::max(std::min(m.top, content.GetHeight() - 16 - total), 16.0f));
  // ImGui keeps windows on whole points; the frame is painted on its exact edges inside.
  ImGui::SetNextWindowPos({std::floor(edges.left), top});
  ImGui::SetNextWindowSize({std::ceil(edges.right) - std::floor(edges.left), total});
  if (newly) ImGui::SetNextWindowFocus();
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
  ImGui::Begin(s.id.c_str(), nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoScrollWithMouse);
  detail::modal_raise_current();
  detail::modal_frame_current();
  ImGuiWindow* w = ImGui::GetCurrentWindow();
  // Marks where this dialog's own records start, so that hiding it leaves earlier ones, the
  // backdrop's included, as they are.
  const std::size_t records_before = detail::kit().records.size();
  float L = edges.left, T = w->Pos.y, R = edges.right, B = T + w->Size.y;
  Painter p(w->DrawList);
  ImGui::PushClipRect({0, 0}, ImGui::GetIO().DisplaySize, false);
  p.window_shadow({L, T}, {R, B}, 10, pal);
  ImGui::PopClipRect();
  p.fill_rect({L, T}, {R, B}, 10, pal[Role::window]);
  p.stroke_rect_inside({L, T}, {R, B}, 10, 1, pal[Role::separator]);

  // Header.
  p.hline(L, R, T + kHeader - 0.5f, pal[Role::separator]);
  float hc = T + (kHeader - 1) / 2;
  float x = L + 18;
  if (s.glyph) {
    kit_paint_glyph(p, {x + 8, hc}, s.glyph->glyph, 16, s.glyph->colour);
    x += 16 + 8;
  }
  const float title_width = std::max(R - 10 - 28 - 8 - x, 0.0f);
  Galley title;
  if (s.title_job) {
    TextJob job = *s.title_job;
    job.wrap_width = title_width;
    title = kit_layout(std::move(job));
  } else {
    title = kit_layout_text(s.title, kit_font(15), pal[Role::text], title_width);
  }
  paint_galley(p, {x, hc - title.size.y / 2}, title);
  ImGui::SetCursorScreenPos({R - 10 - 28, hc - 14});
  if (kit_icon_button(icon_glyph("x"), 28, "Close").clicked) close_clicked = true;

  // Body.
  const float body_x = kBodyX + (s.margins_inside_border ? kBorder : 0);
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, 12));
  float body_top = T + kHeader + kBodyY;
  ImGui::SetCursorScreenPos({L + body_x, body_top});
  ImGui::Indent(body_x);
  // Text wrapping and item widths are taken from these edges, so they are pulled in to the body's
  // margin. They are put back only after the footer.
  float saved_work = w->WorkRect.Max.x, saved_region = w->ContentRegionRect.Max.x;
  w->WorkRect.Max.x = w->ContentRegionRect.Max.x = R - body_x;
  ImGui::PushItemWidth(R - body_x - (L + body_x));
  ImGui::BeginGroup();
  if (body) body();
  ImGui::EndGroup();
  float body_h = std::max(ImGui::GetItemRectMax().y - body_top, 0.0f);
  if (!body) body_h = 0;
  ImGui::PopItemWidth();
  ImGui::Unindent(body_x);
  ImGui::PopStyleVar();

  // Footer.
  float fy = T + kHeader + kBodyY + m.body + kBodyY;
  p.hline(L, R, fy + 0.5f, pal[Role::separator]);
  float footer_w = 0;
  if (footer) {
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, 0));
    // A footer on the right needs its width before it is drawn, so the last measure sets its
    // start.
    float fx = s.footer_left_to_right ? L + 18 : R - 14 - m.footer;
    float fc = fy + 1 + (kFooter - 1) / 2;
    ImGui::SetCursorScreenPos({fx, fc - 14});
    ImGui::BeginGroup();
    footer();
    ImGui::EndGroup();
    footer_w = ImGui::GetItemRectSize().x;
    ImGui::PopStyleVar();
  }
  w->WorkRect.Max.x = saved_work;
  w->ContentRegionRect.Max.x = saved_region;
  // The place is taken from a measure that held for a whole frame; until then the dialog is
  // drawn hidden (nothing reaches the screen or the trace, nothing is under the pointer), so it
  // first shows where it stays and where it opens again.
  const bool steady =
      measured && std::fabs(body_h - m.body) <= 0.5f && std::fabs(footer_w - m.footer) <= 0.5f;
  // A dialog with a settled place is not hidden again. On a first opening nothing is measured, so
  // frame one is hidden and stores its sizes; if frame two measures the same, it is shown and its
  // top kept. Reopened with a stored measure that still fits, it shows in its first frame, centred
  // afresh. If the sizes never settle, four frames are hidden and the fifth is shown.
  const bool placed = !newly && m.top >= 0;
  const bool hide = !placed && !steady && m.unplaced < kMostHiddenFrames;
  const float kept_top = hide ? -1 : top;
  const int unplaced = hide ? m.unplaced + 1 : 0;
  // Written only when something changed, so a settled dialog stops asking for repaints.
  if (std::fabs(body_h - m.body) > 0.5f || std::fabs(footer_w - m.footer) > 0.5f || kept_top != m.top ||
      unplaced != m.unplaced || !measured) {
    kit_memory_set<DialogMeasure>(mid, DialogMeasure{body_h, footer_w, kept_top, unplaced});
    kit_request_repaint_after(0);
  }
  if (hide) {
    // Set after the whole layout has run, so the sizes measured in a hidden frame are real ones.
    w->Hidden = true;
    auto& records = detail::kit().records;
    for (std::size_t i = records_before; i < records.size(); ++i) records[i].unshown = true;
  }

  return finish_dialog(std::move(out), did, ImRect(L, T, R, B), popup_before);
}

}  // namespace vantry
