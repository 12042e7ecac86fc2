#include "vantry/palette.hpp"

#include <GLFW/glfw3.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cmath>

#include "backend/glyph_demand.hpp"
#include "backend/kit_context.hpp"
#include "backend/modal.hpp"
#include "vantry/buttons.hpp"
#include "vantry/events.hpp"
#include "vantry/frame_budget.hpp"
#include "vantry/memory.hpp"
#include "vantry/paint.hpp"
#include "vantry/record.hpp"
#include "vantry/repaint.hpp"
#include "vantry/rows.hpp"
#include "vantry/text.hpp"

namespace vantry {
namespace {

// A source's walk: entries a step.
constexpr std::size_t kSourceStep = 1024;

constexpr float kHeader = 46, kRow = 32, kHeading = 27.95f, kListMax = 420, kMargin = 6;

bool in_list(const std::vector<std::string>& list, const std::string& v) {
  return std::find(list.begin(), list.end(), v) != list.end();
}

// The label's text job: the first occurrence of the query split out in the highlight font.
TextJob label_job(const PaletteState& s, const PaletteItem& it, Palette pal) {
  FontId font = it.monospace ? monospace(12.5f) : proportional(13);
  FontId bold = it.monospace ? kit_font_mono_medium(12.5f) : kit_font(13);
  TextJob job;
  const std::size_t at = palette_highlight_at(it.label, s.norm_query);
  if (at == std::string::npos) {
    job.add(it.label, font, pal[Role::text]);
  } else {
    std::size_t n = s.norm_query.size();
    if (at > 0) job.add(std::string_view(it.label).substr(0, at), font, pal[Role::text]);
    job.add(std::string_view(it.label).substr(at, n), bold, pal[Role::link]);
    if (at + n < it.label.size()) job.add(std::string_view(it.label).substr(at + n), font, pal[Role::text]);
  }
  if (in_list(s.inline_detail_groups, it.group) && !it.detail.empty())
    job.add(it.detail, proportional(12), pal[Role::text_faint], 8);
  return job;
}

// The entries the palette lists: the owner's built ones and its source's.
struct Entries {
  const std::vector<PaletteItem>& items;
  const PaletteSource* source;
  const PaletteItem& at(const PaletteState& s, std::size_t index) const {
    return palette_entry(s, items, source, index);
  }
};

float list_content_height(const PaletteState& s, const Entries& items) {
  if (s.matches.empty()) return 65.4f;
  float h = 0;
  const std::string* prev = nullptr;
  for (std::size_t k = 0; k < s.matches.size(); ++k) {
    const auto& g = items.at(s, s.matches[k].first).group;
    if (prev == nullptr || *prev != g) h += (prev == nullptr ? 4.0f : 8.0f) + kHeading;
    prev = &g;
    h += kRow;
  }
  return h + 4;
}

// The palette's keys, taken from this frame's events so no other widget sees them.
PaletteKeys take_keys(EventList& ev) {
  PaletteKeys keys;
  keys.down = ev.take_claimed_press(GLFW_KEY_DOWN);
  keys.down = ev.take_claimed_press(GLFW_KEY_J, kModCtrl) || keys.down;
  keys.up = ev.take_claimed_press(GLFW_KEY_UP);
  keys.home = ev.take_claimed_press(GLFW_KEY_HOME);
  keys.end = ev.take_claimed_press(GLFW_KEY_END);
  keys.enter = ev.take_claimed_press(GLFW_KEY_ENTER);
  keys.enter = ev.take_claimed_press(GLFW_KEY_KP_ENTER) || keys.enter;
  return keys;
}

// The inner edges of the open box: left, top and right, and the list's width and height.
struct BoxEdges {
  float left, top, right, width, list_h;
};

// Opens the box's window centred near the top of the content, with its shadow, fill and border.
BoxEdges begin_box(const PaletteState& s, const Entries& items, Palette pal) {
  ImRect content = detail::content_rect();
  float W = palette_width(content.GetWidth());
  float list_h = std::min(list_content_height(s, items) + 2 * kMargin, kListMax);
  ImVec2 size{W + 2, kHeader + list_h + 2};
  ImVec2 pos{std::round((content.Min.x + content.Max.x) / 2 - size.x / 2), content.Min.y + 72};
  ImGui::SetNextWindowPos(pos);
  ImGui::SetNextWindowSize(size);
  if (s.focus_request) ImGui::SetNextWindowFocus();
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
  ImGui::Begin("##vantry-ui-palette", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoScrollWithMouse);
  detail::modal_raise_current();
  detail::modal_frame_current();
  ImGuiWindow* win = ImGui::GetCurrentWindow();
  Painter p(win->DrawList);
  ImVec2 a = win->Pos, b{win->Pos.x + win->Size.x, win->Pos.y + win->Size.y};
  ImGui::PushClipRect({0, 0}, ImGui::GetIO().DisplaySize, false);
  p.window_shadow(a, b, 10, pal);
  ImGui::PopClipRect();
  p.fill_rect(a, b, 10, pal[Role::surface]);
  p.stroke_rect_inside(a, b, 10, 1, pal[Role::separator]);
  return {a.x + 1, a.y + 1, a.x + 1 + W, W, list_h};
}

// The header's rule, search icon and Esc key cap; gives the x where the query line starts.
float paint_header(Painter& p, const BoxEdges& box, float cy, Palette pal) {
  p.hline(box.left, box.right, box.top + kHeader - 0.5f, pal[Role::separator]);
  float x = box.left + 14;
  kit_paint_glyph(p, {x + 8, cy}, icon_glyph("search"), 16, kit_color_mix(pal[Role::text], 0.5f, pal[Role::surface]));
  x += 16 + 10;
  Galley esc = kit_layout_plain("Esc", kit_font_medium(10.5f), pal[Role::text_muted]);
  float cap_w = esc.size.x + 12;
  ImRect cap({box.right - 14 - cap_w, round_point(cy - 9)}, {box.right - 14, round_point(cy - 9) + 18});
  kit_paint_keycap(p, cap, esc, pal[Role::window], pal[Role::separator], pal[Role::text_muted]);
  return x;
}

// The query line from x on the header's centre line; a typed change selects the first match.
// Gives whether it took the focus asked for this frame.
bool query_editor(PaletteState& s, float x, float cy, float right, Palette pal) {
  FontId qf = proportional(14);
  ImFont* font = kit_im_font(qf);
  float scale = font && font->FontSize > 0 ? qf.size / font->FontSize : 1.0f;
  ImGui::PushFont(font);
  ImGui::SetWindowFontScale(scale);
  float line = ImGui::GetFontSize();
  // The room left of the inner right edge less 40, which holds the key cap.
  float editor_w = std::max(right - 14 - x - 40, 10.0f);
  ImGui::SetCursorScreenPos({x, cy - line / 2});
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0);
  ImGui::PushStyleColor(ImGuiCol_FrameBg, ImVec4(0, 0, 0, 0));
  ImGui::PushStyleColor(ImGuiCol_Text, to_straight_vec4(pal[Role::text]));
  ImGui::PushStyleColor(ImGuiCol_TextDisabled, to_straight_vec4(pal[Role::text_faint]));
  ImGui::SetNextItemWidth(editor_w);
  bool serve_focus = s.focus_request;
  if (serve_focus) {
    ImGui::SetKeyboardFocusHere();
    s.focus_request = false;
  }
  if (ImGui::InputTextWithHint("##query", s.placeholder.c_str(), &s.query)) s.selected = 0;
  detail::want_glyphs(font, s.query);
  detail::want_glyphs(font, s.placeholder);
  if (kit_recording()) {
    // ImGui paints the editor's text itself; the recording gets the query or the hint here.
    const ImRect field(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
    DrawRecord r;
    r.kind = DrawKind::text;
    r.min = field.Min;
    r.max = field.Max;
    r.color = pal[s.query.empty() ? Role::text_faint : Role::text];
    r.font = qf;
    r.text = s.query.empty() ? s.placeholder : s.query;
    if (!r.text.empty()) {
      detail::record_element(ImGui::GetItemID(), s.query.empty() ? "hint" : "field", field);
      detail::record(std::move(r));
    }
  }
  ImGui::PopStyleColor(3);
  ImGui::PopStyleVar(2);
  ImGui::SetWindowFontScale(1.0f);
  ImGui::PopFont();
  return serve_focus;
}

// The n-th match's row: the selection fill, its badge or glyph, shortcut, detail and label.
// The pointer moving over it selects it; the keys moving the selection onto it scroll it into
// view; a click chooses it.
void show_row(PaletteState& s, const Entries& items, std::size_t n, float rw, bool moved,
              bool pointer_moved, std::optional<std::size_t>& chosen, Palette pal) {
  ImGuiWindow* lw = ImGui::GetCurrentWindow();
  Painter lp(lw->DrawList);
  std::size_t idx = s.matches[n].first;
  const PaletteItem& it = items.at(s, idx);
  ImGui::PushID(static_cast<int>(idx));
  Response row = kit_allocate({rw, kRow}, ImGui::GetID("##row"), Sense::click);
  ImGui::PopID();
  if (row.hovered && pointer_moved) s.selected = n;
  if (row.clicked) chosen = idx;
  bool sel = n == s.selected;
  float rl = row.rect.Min.x, rr = row.rect.Max.x, rc = row.rect.GetCenter().y;
  if (sel) {
    if (moved) ImGui::ScrollToRect(lw, ImRect(rl, row.rect.Min.y - 4, rr, row.rect.Max.y + 4));
    lp.fill_rect({rl + 4, row.rect.Min.y}, {rr - 4, row.rect.Max.y}, 6, pal[Role::selection]);
  }
  float label_x;
  if (it.badge) {
    kit_badge(lp, ImRect({rl + 12, rc - 7}, {rl + 26, rc + 7}), it.badge->first, it.badge->second, 1);
    label_x = rl + 34;
  } else {
    kit_paint_glyph(lp, {rl + 20, rc}, it.glyph, 16, pal[Role::text_muted]);
    label_x = rl + 36;
  }
  float right = rr - 12;
  if (it.shortcut) {
    Galley sg = kit_layout_plain(*it.shortcut, proportional(11), sel ? pal[Role::text_muted] : pal[Role::text_faint]);
    right -= sg.size.x;
    paint_galley(lp, {right, rc - sg.size.y / 2}, sg);
    right -= 16;
  }
  if (!in_list(s.inline_detail_groups, it.group) && !it.detail.empty()) {
    Galley dg = kit_layout_plain(it.detail, proportional(12), pal[Role::text_faint]);
    right -= dg.size.x;
    paint_galley(lp, {right, rc - dg.size.y / 2}, dg);
    if (it.status) lp.fill_rect({right - 14, rc - 4}, {right - 6, rc + 4}, 2, *it.status);
    right -= 12;
  }
  TextJob job = label_job(s, it, pal);
  job.wrap_width = std::max(right - label_x, 0.0f);
  job.max_rows = 1;
  job.break_anywhere = true;
  Galley lg = kit_layout(std::move(job));
  paint_galley(lp, {label_x, rc - lg.size.y / 2}, lg);
}

// The list under the header: the no-match text, or the matches under their group headings.
void show_list(PaletteState& s, const Entries& items, const BoxEdges& box, bool serve_focus,
               bool moved, std::optional<std::size_t>& chosen, Palette pal) {
  ImGui::SetCursorScreenPos({box.left, box.top + kHeader});
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(kMargin, kMargin));
  ImGui::BeginChild("##list", {box.width, box.list_h}, false,
                    ImGuiWindowFlags_AlwaysUseWindowPadding | ImGuiWindowFlags_NoBackground);
  if (serve_focus) ImGui::SetScrollY(0);
  ImGuiWindow* lw = ImGui::GetCurrentWindow();
  Painter lp(lw->DrawList);
  float rw = box.width - 2 * kMargin;
  if (s.matches.empty()) {
    // While a source's walk is under way nothing is known to match yet.
    const bool walking = items.source != nullptr && palette_source_walking(s);
    Response area = kit_allocate({rw, 65.4f}, lw->GetID("##nomatch"), Sense::hover);
    Galley t =
        kit_layout_plain(palette_no_match_text(s.no_match_text, s.query), proportional(12), pal[Role::text_faint]);
    ImVec2 c = area.rect.GetCenter();
    if (!walking) paint_galley(lp, {c.x - t.size.x / 2, c.y - t.size.y / 2}, t);
  }
  const std::string* prev_group = nullptr;
  bool pointer_moved = ImGui::GetIO().MouseDelta.x != 0 || ImGui::GetIO().MouseDelta.y != 0;
  for (std::size_t n = 0; n < s.matches.size(); ++n) {
    const PaletteItem& it = items.at(s, s.matches[n].first);
    if (prev_group == nullptr || *prev_group != it.group) {
      ImGui::Dummy({rw, prev_group == nullptr ? 4.0f : 8.0f});
      Response h = kit_allocate({rw, kHeading}, lw->GetID(it.group.c_str()), Sense::hover);
      Galley hg = kit_layout_plain(it.group, kit_font_medium(11), pal[Role::text_faint]);
      paint_galley(lp, {h.rect.Min.x + 12, round_point(h.rect.GetCenter().y - hg.size.y / 2)}, hg);
    }
    prev_group = &it.group;
    show_row(s, items, n, rw, moved, pointer_moved, chosen, pal);
  }
  if (!s.matches.empty()) ImGui::Dummy({rw, 4});
  ImGui::EndChild();
  ImGui::PopStyleVar();
}

}  // namespace

std::optional<std::size_t> kit_palette_show(PaletteState& s, const std::vector<PaletteItem>& built,
                                            const PaletteSource* source) {
  if (!s.open) return std::nullopt;
  auto& k = detail::kit();
  k.palette_shown = true;
  Palette pal = kit_theme();
  auto& ev = kit_events();

  // 1-3. Matching, ordering and the per-group limit; a source is gone over for a few
  // milliseconds a frame at most, its last matches standing until the walk ends.
  const Entries items{built, source};
  palette_match(s, s.query, built, source);
  if (source != nullptr && palette_source_walking(s)) {
    if (kit_steps_within_frame([&] { return palette_source_step(s, *source, kSourceStep); }))
      palette_match(s, s.query, built, source);
    else kit_request_repaint_after(0);
  }
  const PaletteKeys keys = take_keys(ev);
  std::optional<std::size_t> chosen = palette_keys(s, keys);
  bool moved = keys.down || keys.up || keys.home || keys.end;

  // The backdrop and the box.
  ImGuiID modal_id = kit_global_id("vantry-ui-palette");
  detail::modal_register(modal_id);
  Response backdrop = detail::modal_backdrop("##vantry-ui-palette-backdrop", pal);
  const BoxEdges box = begin_box(s, items, pal);
  Painter p(ImGui::GetCurrentWindow()->DrawList);
  float cy = box.top + (kHeader - 1) / 2;
  float x = paint_header(p, box, cy, pal);
  bool serve_focus = query_editor(s, x, cy, box.right, pal);
  show_list(s, items, box, serve_focus, moved, chosen, pal);
  ImGui::End();
  ImGui::PopStyleVar(3);

  // Closing.
  bool escape = GImGui->OpenPopupStack.Size == 0 && ev.take_claimed_press(GLFW_KEY_ESCAPE);
  if (escape || backdrop.clicked) s.open = false;
  if (chosen) s.open = false;
  return chosen;
}

}  // namespace vantry
