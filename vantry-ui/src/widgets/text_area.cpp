#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "backend/glyph_demand.hpp"
#include "backend/kit_context.hpp"
#include "vantry/inputs.hpp"
#include "vantry/record.hpp"
#include "vantry/text.hpp"

namespace vantry {
namespace {

constexpr float pad_x = 10;
constexpr float pad_y = 6;

// What the area shows for the recording: the text, or the hint while it is empty.
void record_area_text(const std::string& text, std::string_view hint, FontId font, const ImRect& inner, ImGuiID id) {
  DrawRecord r;
  r.kind = DrawKind::text;
  r.min = inner.Min;
  r.max = inner.Max;
  r.color = kit_theme()[text.empty() ? Role::text_faint : Role::text];
  r.font = font;
  r.text = text.empty() ? std::string(hint) : text;
  if (r.text.empty()) return;
  detail::record_element(id, text.empty() ? "hint" : "field", inner);
  detail::record(std::move(r));
}

}  // namespace

Response kit_text_area(std::string& text, std::string_view hint, bool mono, int rows) {
  Palette pal = kit_theme();
  const FontId font = mono ? monospace(12.5f) : proportional(13);
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  const std::string label = "##text-area:" + std::string(hint);
  const ImGuiID eid = ImGui::GetID(label.c_str());
  ImFont* im_font = kit_im_font(font);
  const float scale = im_font && im_font->FontSize > 0 ? font.size / im_font->FontSize : 1.0f;
  const float line = (im_font ? im_font->FontSize : ImGui::GetFontSize()) * scale;
  const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  // Whole pixels, so the frame's bottom edge is one pixel row like its other three.
  const float height = std::ceil(line * static_cast<float>(std::max(rows, 1)) + 2 * pad_y);
  const ImVec2 pos = window->DC.CursorPos;
  const ImRect outer(pos, {pos.x + width, pos.y + height});
  const ImRect inner(outer.Min.x + pad_x, outer.Min.y + pad_y, outer.Max.x - pad_x, outer.Max.y - pad_y);

  // The area takes its place first; the editor then runs inside it and the cursor goes back
  // to where the area left it.
  ImGui::ItemSize(outer.GetSize());
  const ImVec2 after = window->DC.CursorPos;
  ImDrawList* list = ImGui::GetWindowDrawList();
  ImDrawListSplitter splitter;
  splitter.Split(list, 2);
  splitter.SetCurrentChannel(list, 1);
  auto& k = detail::kit();
  if (k.pending_editor_focus == eid) {
    ImGui::SetKeyboardFocusHere();
    k.pending_editor_focus = 0;
  }
  ImGui::PushFont(im_font);
  ImGui::SetWindowFontScale(scale);
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0);
  ImGui::PushStyleColor(ImGuiCol_FrameBg, ImVec4(0, 0, 0, 0));
  ImGui::PushStyleColor(ImGuiCol_Text, to_straight_vec4(pal[Role::text]));
  window->DC.CursorPos = inner.Min;
  const bool changed = ImGui::InputTextMultiline(label.c_str(), &text, inner.GetSize(), ImGuiInputTextFlags_None);
  detail::want_glyphs(im_font, text);
  Response r;
  r.id = eid;
  r.rect = outer;
  r.changed = changed;
  r.hovered = ImGui::IsItemHovered();
  r.focused = GImGui->ActiveId == eid;
  r.lost_focus = ImGui::IsItemDeactivated();
  ImGui::PopStyleColor(2);
  ImGui::PopStyleVar(2);
  ImGui::SetWindowFontScale(1.0f);
  ImGui::PopFont();
  if (text.empty() && !hint.empty()) {
    // Painted straight into the list: the recording names it a hint below, not a label.
    const std::string shown(hint);
    detail::want_glyphs(im_font, shown);
    list->AddText(im_font, line, inner.Min, ImGui::GetColorU32(to_straight_vec4(pal[Role::text_faint])), shown.c_str());
  }
  splitter.SetCurrentChannel(list, 0);
  kit_paint_field_frame({}, outer, pal, r.focused, false);
  splitter.Merge(list);
  kit_paint_field_outline(outer, pal, r.focused, false);
  window->DC.CursorPos = after;
  detail::register_focusable(eid, true);
  if (kit_recording()) record_area_text(text, hint, font, inner, eid);
  return r;
}

}  // namespace vantry
