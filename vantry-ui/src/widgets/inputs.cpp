#include "vantry/inputs.hpp"

#include <GLFW/glfw3.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cmath>

#include "backend/glyph_demand.hpp"
#include "backend/kit_context.hpp"
#include "korv/text/unicode.hpp"
#include "vantry/events.hpp"
#include "vantry/record.hpp"
#include "vantry/rows.hpp"
#include "vantry/text.hpp"
#include "widgets/editor.hpp"

namespace vantry {

using detail::EditorSpec;

namespace {

float width_or_avail(float width) {
  return std::isfinite(width) ? width : std::max(ImGui::GetContentRegionAvail().x, 0.0f);
}

// ImGui paints the editor's text itself, so the recording gets it here: what the field shows
// (a password as one mask character per character, never its content), or the hint while the
// field is empty.
void record_editor_text(const std::string& text, const EditorSpec& spec, const ImRect& inner, ImGuiID id) {
  DrawRecord r;
  r.kind = DrawKind::text;
  r.min = inner.Min;
  r.max = inner.Max;
  r.color = kit_theme()[text.empty() ? Role::text_faint : spec.text];
  r.font = spec.font;
  if (!text.empty()) r.text = spec.password ? std::string(korv::text::count_chars(text), '*') : text;
  else r.text = std::string(spec.hint);
  if (r.text.empty()) return;
  detail::record_element(id, text.empty() ? "hint" : (spec.password ? "password" : "field"), inner);
  detail::record(std::move(r));
}

}  // namespace

Response detail::place_editor(std::string& text, const EditorSpec& spec, ImRect inner, const char* label) {
  Palette pal = kit_theme();
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  // The editor lays itself out inside a frame that has its place already: the line it ends
  // must not become the frame's, or an item on the same line after the field would start
  // inside it, lower by the inset.
  const ImVec2 prev_line = window->DC.CursorPosPrevLine, curr_size = window->DC.CurrLineSize,
               prev_size = window->DC.PrevLineSize;
  const float curr_base = window->DC.CurrLineTextBaseOffset, prev_base = window->DC.PrevLineTextBaseOffset;
  ImVec2 saved = window->DC.CursorPos;
  ImFont* font = kit_im_font(spec.font);
  float scale = font && font->FontSize > 0 ? spec.font.size / font->FontSize : 1.0f;
  ImGui::PushFont(font);
  ImGui::SetWindowFontScale(scale);
  float line = ImGui::GetFontSize();
  float pad_y = std::max((inner.GetHeight() - line) / 2, 0.0f);
  float text_w = ImGui::CalcTextSize(text.c_str()).x;
  float pad_x = spec.pad;
  ImGuiID eid = ImGui::GetID(label);
  auto& k = detail::kit();
  if (k.pending_editor_focus == eid) {
    ImGui::SetKeyboardFocusHere();
    k.pending_editor_focus = 0;
  }
  bool active_before = GImGui->ActiveId == eid;
  // While typing, the text's width is the one of the frame before: a keystroke shows where it
  // lands one frame later.
  if (spec.right_align && (!active_before || spec.right_while_editing)) pad_x = std::max(inner.GetWidth() - text_w - std::max(spec.pad, 2.0f), spec.pad);
  window->DC.CursorPos = {inner.Min.x, inner.Min.y};
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(pad_x, pad_y));
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0);
  ImGui::PushStyleColor(ImGuiCol_FrameBg, ImVec4(0, 0, 0, 0));
  ImGui::PushStyleColor(ImGuiCol_Text, to_straight_vec4(pal[spec.not_edited ? Role::text_faint : spec.text]));
  ImGui::PushStyleColor(ImGuiCol_TextDisabled, to_straight_vec4(pal[Role::text_faint]));
  ImGui::SetNextItemWidth(inner.GetWidth());
  ImGuiInputTextFlags flags = spec.password ? ImGuiInputTextFlags_Password : 0;
  std::string hint(spec.hint);
  bool changed = ImGui::InputTextWithHint(label, hint.c_str(), &text, flags);
  if (!spec.password) detail::want_glyphs(ImGui::GetFont(), text);
  detail::want_glyphs(ImGui::GetFont(), hint);
  ImGui::PopStyleColor(3);
  ImGui::PopStyleVar(2);
  ImGui::SetWindowFontScale(1.0f);
  ImGui::PopFont();
  window->DC.CursorPos = saved;
  window->DC.CursorPosPrevLine = prev_line;
  window->DC.CurrLineSize = curr_size;
  window->DC.PrevLineSize = prev_size;
  window->DC.CurrLineTextBaseOffset = curr_base;
  window->DC.PrevLineTextBaseOffset = prev_base;
  detail::register_focusable(eid, true);
  if (kit_recording()) record_editor_text(text, spec, inner, eid);
  Response r;
  r.id = eid;
  r.rect = inner;
  r.changed = changed;
  r.hovered = ImGui::IsItemHovered();
  r.focused = GImGui->ActiveId == eid;
  r.lost_focus = ImGui::IsItemDeactivated();
  return r;
}

PaintSlot kit_reserve_paint_slot() {
  ImDrawList* list = ImGui::GetWindowDrawList();
  PaintSlot s;
  s.list = list;
  s.index = list->_Splitter._Count;
  return s;
}

void kit_paint_field_frame(PaintSlot slot, ImRect rc, Palette pal, bool focused, bool invalid,
                           std::optional<float> strength) {
  (void)slot;
  Painter p(ImGui::GetWindowDrawList());
  if (focused) {
    const Color base = invalid ? pal[Role::danger] : pal[Role::accent];
    const Color halo = kit_color_scale(base, strength.value_or(invalid ? 0.25f : 0.30f));
    p.fill_rect({rc.Min.x - 2, rc.Min.y - 2}, {rc.Max.x + 2, rc.Max.y + 2}, 8, halo);
  }
  p.fill_rect(rc.Min, rc.Max, 6, pal[Role::input]);
}

void kit_paint_field_outline(ImRect rc, Palette pal, bool focused, bool invalid) {
  Color frame = invalid ? pal[Role::danger] : (focused ? pal[Role::accent] : pal[Role::border]);
  Painter(ImGui::GetWindowDrawList()).stroke_rect_inside(rc.Min, rc.Max, 6, 1, frame);
}

// The frame lies under the editor's text although it is decided after it: the editor is
// drawn into a second channel of the window's draw list.
static Response framed(float height, float width, ImRect inner_insets, const EditorSpec& spec, std::string& text,
                       bool invalid, const char* label, const std::function<void(const ImRect&)>& extra = {}) {
  Palette pal = kit_theme();
  float w = width_or_avail(width);
  ImGuiID fid = ImGui::GetID(label);
  // The editor does the interaction; the frame only takes its place in the layout.
  (void)fid;
  Response outer;
  {
    ImGuiWindow* win = ImGui::GetCurrentWindow();
    ImVec2 pos = win->DC.CursorPos;
    outer.rect = ImRect(pos, {pos.x + w, pos.y + height});
    ImGui::ItemSize(ImVec2(w, height));
  }
  ImDrawList* list = ImGui::GetWindowDrawList();
  ImDrawListSplitter splitter;
  splitter.Split(list, 2);
  splitter.SetCurrentChannel(list, 1);
  if (extra) extra(outer.rect);
  ImRect inner(outer.rect.Min.x + inner_insets.Min.x, outer.rect.Min.y + inner_insets.Min.y,
               outer.rect.Max.x - inner_insets.Max.x, outer.rect.Max.y - inner_insets.Max.y);
  Response r = detail::place_editor(text, spec, inner, label);
  splitter.SetCurrentChannel(list, 0);
  kit_paint_field_frame({}, outer.rect, pal, r.focused, invalid, spec.halo);
  if (spec.not_edited)
    Painter(list).fill_rect(outer.rect.Min, outer.rect.Max, 6, kit_color_mix(pal[Role::window], 0.5f, pal[Role::panel]));
  splitter.Merge(list);
  kit_paint_field_outline(outer.rect, pal, r.focused, invalid);
  r.rect = outer.rect;
  return r;
}

// An editor's label: hidden ("##"), its kind and its own hint or caption, so two fields of one
// form are two widgets (one id shared would make typing into one write both).
static std::string editor_label(std::string_view kind, std::string_view key) {
  std::string label("##");
  label += kind;
  label += ':';
  label += key;
  return label;
}

Response kit_text_field(std::string& text, std::string_view hint, bool mono, float width, bool password, bool invalid) {
  return kit_text_field(text, hint, mono, width, password, invalid, TextFieldSize{});
}

Response kit_text_field(std::string& text, std::string_view hint, bool mono, float width, bool password, bool invalid,
                        TextFieldSize size) {
  EditorSpec spec{mono ? monospace(12.5f) : proportional(13), hint, password, false, size.not_edited, size.halo};
  return framed(size.height, width, ImRect(size.inset, 1, size.inset, 1), spec, text, invalid,
                editor_label("text-field", hint).c_str());
}

void kit_keep_editing(const Response& field) {
  ImGuiContext& g = *GImGui;
  if (field.id == 0 || g.ActiveId != 0 || g.ActiveIdPreviousFrame != field.id) return;
  ImGuiInputTextState* state = ImGui::GetInputTextState(field.id);
  ImGuiWindow* window = g.ActiveIdPreviousFrameWindow;
  if (state == nullptr || window == nullptr) return;
  // The editor keeps its state while inactive, and an active editor that is not newly
  // activated takes the next frame's keys: so no focus request, which would wait a frame.
  ImGui::SetActiveID(field.id, window);
  if (g.NavId != field.id) ImGui::SetFocusID(field.id, window);
  // What the single-line editor claims for itself when it activates.
  g.ActiveIdUsingNavDirMask |= (1 << ImGuiDir_Left) | (1 << ImGuiDir_Right);
  g.ActiveIdUsingNavInputMask |= (1 << ImGuiNavInput_Cancel);
  g.ActiveIdUsingKeyInputMask |= (ImU64(1) << ImGuiKey_Home) | (ImU64(1) << ImGuiKey_End);
  // Escape goes back to the text Enter took, as after a new activation. ImGui gives back the
  // whole copy, so it holds the text and its terminator, not the editor's larger buffer.
  if (state->TextAIsValid) {
    const int length = std::clamp(state->CurLenA, 0, std::max(state->TextA.Size - 1, 0));
    state->InitialTextA.resize(length + 1);
    std::copy_n(state->TextA.Data, length, state->InitialTextA.Data);
    state->InitialTextA[length] = '\0';
  }
}

Response kit_lookup_field(std::string& text, std::string_view hint, float width) {
  Palette pal = kit_theme();
  EditorSpec spec{proportional(13), hint};
  const std::string label = editor_label("lookup-field", hint);
  return framed(28, width, ImRect(28, 1, 8, 1), spec, text, false, label.c_str(), [&](const ImRect& rc) {
    kit_paint_glyph(Painter::window(), {rc.Min.x + 15, rc.GetCenter().y}, icon_glyph("search"), 14,
                    pal[Role::text_faint]);
  });
}

Response kit_search_box(std::string& text, std::string_view hint) {
  ImGui::Dummy({0, 0});
  ImGui::SameLine(0, 8);
  float w = std::max(ImGui::GetContentRegionAvail().x - 8, 0.0f);
  ImGuiID eid = ImGui::GetID(editor_label("lookup-field", hint).c_str());
  bool focused_before = GImGui->ActiveId == eid;
  bool escape = focused_before && kit_events().key_pressed(GLFW_KEY_ESCAPE);
  Response r = kit_lookup_field(text, hint, w);
  if (escape) {
    kit_events().consume_key_press(GLFW_KEY_ESCAPE);
    text.clear();
    // ImGui reverts the buffer on Escape from its own copy; clear that copy too.
    if (ImGuiInputTextState* st = ImGui::GetInputTextState(eid)) {
      st->InitialTextA.clear();
      st->InitialTextA.push_back(0);
      st->TextW.clear();
      st->TextW.push_back(0);
      st->TextA.clear();
      st->TextA.push_back(0);
      st->CurLenA = st->CurLenW = 0;
      st->Stb.cursor = st->Stb.select_start = st->Stb.select_end = 0;
    }
    r.changed = true;
  }
  ImGui::Dummy({0, 8 - ImGui::GetStyle().ItemSpacing.y});
  return r;
}

Response kit_form_row(std::string_view caption, std::string& text, float width, bool right_align) {
  Palette pal = kit_theme();
  Galley cap = kit_layout_plain(caption, kit_font_medium(11), pal[Role::text_faint]);
  float cw = caption.empty() ? 0.0f : cap.size.x;
  EditorSpec spec{monospace(12.5f), "", false, right_align};
  const std::string label = editor_label("form-row", caption);
  return framed(30, width, ImRect(10 + cw + 8, 1, 8, 1), spec, text, false, label.c_str(), [&](const ImRect& rc) {
    if (!caption.empty())
      paint_galley(Painter::window(), {rc.Min.x + 10, (rc.Min.y + rc.Max.y) / 2 - cap.size.y / 2}, cap);
  });
}

bool confirm_typed_name(std::string_view typed, std::string_view name) {
  std::string_view t = korv::text::trim_white_space(typed);
  if (t.empty()) return false;
  return t == name;
}

ConfirmResult kit_confirm_by_typing(Color badge_color, std::string_view badge_text, std::string_view subject,
                                    std::string_view reason, std::string_view name_to_type, std::string& typed) {
  Palette pal = kit_theme();
  ImVec2 start = ImGui::GetCursorScreenPos();
  float w = std::max(ImGui::GetContentRegionAvail().x, 0.0f);
  ImDrawList* list = ImGui::GetWindowDrawList();
  ImDrawListSplitter split;
  split.Split(list, 2);
  split.SetCurrentChannel(list, 1);
  ImGui::BeginGroup();
  // Inside the box the items stand 6 pt apart, 10 pt in from its edges.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(6, 6));
  ImGui::Dummy({0, 10 - 6});
  ImGui::Indent(10);
  TextJob job;
  job.add(subject, kit_font_medium(12), pal[Role::text]);
  job.add(std::string(" ") + std::string(reason) + ". Type ", proportional(12), pal[Role::text_muted]);
  job.add(name_to_type, kit_font_mono_medium(12.5f), pal[Role::text]);
  job.add(" to confirm.", proportional(12), pal[Role::text_muted]);
  job.wrap_width = std::max(w - 20 - 20, 1.0f);
  Galley g = kit_layout(std::move(job));
  Response msg = kit_allocate({w - 20, std::max(g.size.y, 14.0f)}, ImGui::GetID("##confirm-msg"), Sense::hover);
  Painter p = Painter::window();
  kit_badge(p, ImRect(msg.rect.Min, {msg.rect.Min.x + 14, msg.rect.Min.y + 14}), badge_color, badge_text, 1);
  paint_galley(p, {msg.rect.Min.x + 20, msg.rect.Min.y}, g);
  ImGui::PushItemWidth(w - 20);
  ImGui::BeginGroup();
  ImGuiWindow* win = ImGui::GetCurrentWindow();
  float saved_max = win->WorkRect.Max.x;
  win->WorkRect.Max.x = start.x + w - 10;
  win->ContentRegionRect.Max.x = start.x + w - 10;
  Response field = kit_text_field(typed, "", true, w - 20);
  win->WorkRect.Max.x = saved_max;
  ImGui::EndGroup();
  ImGui::PopItemWidth();
  ImGui::Unindent(10);
  ImGui::Dummy({0, 10 - 6});
  ImGui::PopStyleVar();
  ImGui::EndGroup();
  split.SetCurrentChannel(list, 0);
  ImVec2 end{start.x + w, ImGui::GetItemRectMax().y};
  Painter(list).fill_rect(start, end, 6, kit_color_scale(pal[Role::danger], 0.08f));
  split.Merge(list);
  return {confirm_typed_name(typed, name_to_type), field};
}

}  // namespace vantry
