/*
 * Draws an inspector panel at the right of the host window's free space, or along its bottom when
 * the content area is 960 wide or less. The side panel's width sits in the kit's memory; during a
 * drag a second entry holds where the drag began, inspector_drag_width derives the live width from
 * it, and resize_handle stores the result at the end. The foot's height is known only after it is
 * drawn, so each frame uses the last measure and a changed one asks for a repaint.
 */
#include "vantry/detail_panel.hpp"

#include <cmath>

#include <imgui_internal.h>

#include "vantry/memory.hpp"
#include "vantry/models.hpp"
#include "vantry/repaint.hpp"

namespace vantry {
namespace {
// The width and pointer position at the start of a drag. The live width is worked out from these
// rather than summed from small moves, so a pointer that overshoots a limit has to come back to it
// before the panel moves again.
struct DragRecord {
  ImGuiID handle;
  float start_width;
  float start_x;
};
ImGuiID width_id() { return kit_global_id("vantry-ui-inspector-width"); }
ImGuiID drag_id() { return kit_global_id("vantry-ui-inspector-drag"); }
}  // namespace

std::optional<float> inspector_stored_width() { return kit_memory_get<float>(width_id()); }

void inspector_set_width(float width) {
  float w = inspector_clamp_width(width);
  if (w == inspector_stored_width().value_or(kInspectorDefault) && inspector_stored_width()) return;
  // With nothing stored, the default is not written either, so an empty optional goes on meaning
  // that the default is in use.
  if (!inspector_stored_width() && w == kInspectorDefault) return;
  kit_memory_set<float>(width_id(), w);
  kit_request_repaint_after(0);
}

// The panel hangs on its right edge, so a move to the left widens it: started at width 300 with
// the pointer at 900, a pointer at 860 gives 300 - (860 - 900) = 340 before clamping. Once the
// handle is no longer the active item, the stored width counts.
float inspector_drag_width() {
  auto d = kit_memory_get<DragRecord>(drag_id());
  ImGuiContext& g = *GImGui;
  if (d && g.ActiveId == d->handle && ImGui::IsMousePosValid())
    return inspector_clamp_width(d->start_width - (ImGui::GetIO().MousePos.x - d->start_x));
  return inspector_stored_width().value_or(kInspectorDefault);
}

}  // namespace vantry

#include <GLFW/glfw3.h>

#include <algorithm>

#include "backend/modal.hpp"
#include "vantry/buttons.hpp"
#include "vantry/events.hpp"
#include "vantry/paint.hpp"
#include "vantry/popups.hpp"
#include "vantry/text.hpp"
#include "vantry/toast.hpp"

namespace vantry {

// Takes 45% of the height, but no less than the foot and the 36 of header need: 600 with a foot of
// 50 gives 270, while 100 with a foot of 80 asks for 116 and is cut to 100.
float inspector_bottom_height(float avail, float foot) {
  return std::min(avail, std::max(std::round(avail * 0.45f), foot + 36));
}

namespace {

void resize_handle(ImRect rc, ImGuiID id) {
  Palette pal = kit_theme();
  Response r = kit_interact(id, rc, Sense::click_drag);
  ImGuiIO& io = ImGui::GetIO();
  bool dragging = r.dragging;
  if (r.hovered || dragging) ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeEW);
  float t = kit_animate_bool(id, r.hovered || dragging, 0.15f);
  float strength = r.focused ? 1.0f : 0.6f * t;
  if (strength > 0) Painter::window().fill_rect(rc.Min, rc.Max, 0, kit_color_scale(pal[Role::accent], strength));
  // The press position is taken, not the present one, so the distance moved before the press
  // counted as a drag is part of the width.
  if (r.drag_started && ImGui::IsMousePosValid())
    kit_memory_set<DragRecord>(drag_id(),
                               DragRecord{id, inspector_stored_width().value_or(kInspectorDefault), io.MouseClickedPos[0].x});
  auto d = kit_memory_get<DragRecord>(drag_id());
  // A record of this handle that is neither dragged nor held marks the end of the drag. The width
  // is stored here once; if the pointer's position is invalid by then, the record goes and the old
  // width stays.
  if (d && d->handle == id && !dragging && !(GImGui->ActiveId == id && ImGui::IsMouseDown(0))) {
    if (ImGui::IsMousePosValid()) inspector_set_width(d->start_width - (io.MousePos.x - d->start_x));
    kit_memory_remove(drag_id());
  }
  if (r.double_clicked) inspector_set_width(kInspectorDefault);
  if (r.focused && !dragging) {
    bool left = kit_events().key_pressed(GLFW_KEY_LEFT), right = kit_events().key_pressed(GLFW_KEY_RIGHT);
    if (left || right) {
      // Both arrows are taken, and ImGui's own move request dropped, so resizing by key does not
      // also move the focus. Pressed together they cancel out.
      kit_events().consume_key_press(GLFW_KEY_LEFT);
      kit_events().consume_key_press(GLFW_KEY_RIGHT);
      ImGui::NavMoveRequestCancel();
    }
    float stored = inspector_stored_width().value_or(kInspectorDefault);
    if (left && !right) inspector_set_width(stored + 16);
    if (right && !left) inspector_set_width(stored - 16);
  }
  kit_hover_tooltip(r, "Drag to resize - double-click to reset");
}

}  // namespace

bool inspector_compact() { return detail::content_rect().GetWidth() <= 960; }

// Call it before the host's own content: it cuts the host's work area back to the panel's edge and
// restores the cursor, so what follows is laid out beside or above the panel. Returns true only in
// the frame in which the copy button is clicked.
bool InspectorPanel::show(const char* panel_id, const InspectorHeader& header, const std::function<void()>& content,
                          const std::function<void()>& foot) {
  Palette pal = kit_theme();
  ImGuiWindow* host = ImGui::GetCurrentWindow();
  ImVec2 cursor = host->DC.CursorPos;
  ImVec2 avail = ImGui::GetContentRegionAvail();
  avail = {std::max(avail.x, 0.0f), std::max(avail.y, 0.0f)};
  const bool narrow = inspector_compact();
  const bool copyable = header.copy_text && !header.copy_text->empty();
  ImGuiID pid = host->GetID(panel_id);
  ImGuiID foot_id = ImHashStr("vantry-ui-inspector-foot", 0, pid);
  float foot_h = foot ? kit_memory_get<float>(foot_id).value_or(0.0f) : 0.0f;
  ImRect panel;
  float handle = 0;
  if (!narrow) {
    float w = std::min(avail.x, inspector_drag_width());
    panel = ImRect(cursor.x + avail.x - w, cursor.y, cursor.x + avail.x, cursor.y + avail.y);
    handle = 4;
    host->WorkRect.Max.x = host->ContentRegionRect.Max.x = panel.Min.x;
  } else {
    float h = inspector_bottom_height(avail.y, foot_h);
    panel = ImRect(cursor.x, cursor.y + avail.y - h, cursor.x + avail.x, cursor.y + avail.y);
    host->WorkRect.Max.y = host->ContentRegionRect.Max.y = panel.Min.y;
  }
  ImGui::SetCursorScreenPos({panel.Min.x - handle, panel.Min.y});
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
  ImGui::BeginChild(pid, {panel.GetWidth() + handle, panel.GetHeight()}, false,
                    ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoBackground);
  Painter p = Painter::window();
  float L = panel.Min.x, R = panel.Max.x, T = panel.Min.y, B = panel.Max.y;
  // Edge line.
  if (!narrow) p.vline(L + 0.5f, T, B, pal[Role::separator]);
  else p.hline(L, R, T + 0.5f, pal[Role::separator]);
  // Header.
  float hc = T + 18;
  p.hline(L, R, T + 36 - 0.5f, pal[Role::band]);
  float x = L + 12;
  Galley title = kit_layout_plain(header.title, kit_font(13), pal[Role::text]);
  paint_galley(p, {x, hc - title.size.y / 2}, title);
  x += title.size.x + 6;
  float right = copyable ? R - 6 - 24 - 12 : R - 12;
  if (header.note) {
    Galley ng = kit_layout_plain(*header.note, proportional(11), pal[Role::text_faint]);
    right -= ng.size.x;
    paint_galley(p, {right, hc - ng.size.y / 2}, ng);
    right -= 12;
  }
  if (header.second) {
    Galley sg = kit_layout_text(*header.second, header.second_mono ? monospace(11) : proportional(11), pal[Role::text_faint],
                                std::max(header.note ? right - x : R - 6 - x - 32, 0.0f));
    paint_galley(p, {x, hc - sg.size.y / 2}, sg);
  }
  bool copied = false;
  if (copyable) {
    ImGui::SetCursorScreenPos({R - 6 - 24, hc - 12});
    if (kit_icon_button(icon_glyph("copy"), 24, "Copy").clicked) {
      ImGui::SetClipboardText(header.copy_text->c_str());
      copied = true;
    }
  }
  // Foot, measured for the next frame.
  float content_bottom = B;
  if (foot) {
    // The foot's top never rises above the header; its content stands 12 in from the panel's
    // sides and 7 below that top, and its measure is the content's height plus 14.
    float fy = std::max(B - foot_h, T + 36);
    p.hline(L, R, fy + 0.5f, pal[Role::band]);
    ImGui::SetCursorScreenPos({L + 12, fy + 7});
    ImGui::BeginGroup();
    ImGuiWindow* cw = ImGui::GetCurrentWindow();
    float saved = cw->WorkRect.Max.x;
    cw->WorkRect.Max.x = std::max(R - 12, L + 12);
    foot();
    cw->WorkRect.Max.x = saved;
    ImGui::EndGroup();
    float measured = ImGui::GetItemRectSize().y + 14;
    kit_toast_keep_clear(ImRect(L, fy, R, B));
    if (std::fabs(measured - foot_h) > 0.5f) {
      kit_memory_set<float>(foot_id, measured);
      kit_request_repaint_after(0);  // laid out again with the new height ("inspector foot measured")
    }
    content_bottom = fy;
  }
  // Content.
  if (content_bottom - (T + 36) >= 16) {
    ImGui::SetCursorScreenPos({L + 1, T + 36});
    ImGui::BeginChild("##content", {R - L - 1, content_bottom - (T + 36)}, false, ImGuiWindowFlags_NoBackground);
    // The child has taken its zero padding by now, so the caller's content gets the usual spacing
    // back. The two pushes after it restore the count for the pop at the end.
    ImGui::PopStyleVar(2);
    if (content) content();
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
    ImGui::EndChild();
  }
  if (!narrow) resize_handle(ImRect(L - 4, T, L + 3, B), ImGui::GetID("##resize"));
  ImGui::EndChild();
  ImGui::PopStyleVar(2);
  host->DC.CursorPos = cursor;
  return copied;
}

}  // namespace vantry
