/*
 * Draws the connection editor afresh in each frame and turns clicks and keys into requests.
 * connection_editor_window places header, section list, page and footer by coordinates within the
 * given size; a footer button only leaves its EditorAction in work.action and doesn't carry it
 * out. The section list is drawn before the page, so a section picked there shows its page in the
 * same frame. The footer is measured before the body, since the room left between its buttons
 * decides whether the status takes a band from the page. Title, list rows, button states and
 * status text are worked out from the form and the work without changing either.
 */
#include "dialogs/new_conn/window.hpp"

#include <algorithm>
#include <cmath>

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "dialogs/new_conn/sections.hpp"
#include "vantry/buttons.hpp"
#include "vantry/events.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/paint.hpp"
#include "vantry/popups.hpp"
#include "vantry/repaint.hpp"
#include "vantry/rows.hpp"
#include "vantry/text.hpp"

namespace opc::ui {
namespace {

using vantry::Role;

constexpr float header_height = 48, footer_height = 56, nav_width = 196;
// Below this width between "Test connection" and the buttons the status line takes a band of its
// own above the footer, across the editor, so a narrow screen still shows what the test said.
constexpr float status_min_width = 200, status_band_height = 44;
// Named constants and not temporaries, because section_rows and status_line keep views of them
// beyond the expression that asks for them.
constexpr auto glyph_general = vantry::icon_glyph("settings");
constexpr auto glyph_endpoint = vantry::icon_glyph("globe");
constexpr auto glyph_identity = vantry::icon_glyph("user-2");
constexpr auto glyph_safety = vantry::icon_glyph("shield");
constexpr auto glyph_advanced = vantry::icon_glyph("sliders-horizontal");
constexpr auto glyph_busy = vantry::icon_glyph("refresh-cw");
constexpr auto glyph_ok = vantry::icon_glyph("check-circle-2");
constexpr auto glyph_failed = vantry::icon_glyph("alert-circle");

// Draws the glyph and up to two rows of text around centre_y, or nothing when there is no status.
// Only the horizontal part of the position is used. Busy texts are muted; a message takes its
// colour from ok.
void status_line(const StatusLine& status, ImVec2 at, float width, float centre_y, const vantry::Palette& pal) {
  if (std::holds_alternative<std::monostate>(status)) return;
  vantry::Painter p = vantry::Painter::window();
  vantry::TextJob job;
  std::string_view glyph;
  vantry::Color glyph_colour;
  if (const auto* busy = std::get_if<StatusBusy>(&status)) {
    glyph = glyph_busy.view();
    glyph_colour = pal[Role::text_muted];
    job.add(busy->text, vantry::proportional(12), pal[Role::text_muted]);
  } else {
    const auto& m = std::get<StatusMessage>(status);
    glyph = m.ok ? glyph_ok.view() : glyph_failed.view();
    glyph_colour = m.ok ? pal[Role::success] : pal[Role::danger];
    job.add(m.title, vantry::proportional(12), glyph_colour);
    if (!m.detail.empty())
      job.add("\xC2\xB7 " + m.detail, vantry::proportional(12), m.ok ? pal[Role::text_muted] : pal[Role::danger], 7);
  }
  if (std::holds_alternative<StatusBusy>(status)) {
    // One full turn per second of the UI clock, so the next frame is asked for while busy.
    vantry::kit_paint_glyph_turned(p, {at.x + 11, centre_y}, glyph, 14, glyph_colour,
                                   vantry::kit_turn_angle(ImGui::GetTime()));
    vantry::kit_request_repaint_after(0);
  } else {
    vantry::kit_paint_glyph(p, {at.x + 11, centre_y}, glyph, 14, glyph_colour);
  }
  job.wrap_width = std::max(width - 21, 1.0f);
  job.max_rows = 2;
  const vantry::Galley g = vantry::kit_layout(std::move(job));
  // Centred by the measured height, so one row and two rows both sit level with the glyph.
  const ImVec2 text_at{at.x + 25, centre_y - g.size.y / 2};
  ImGui::SetCursorScreenPos(text_at);
  const vantry::Response area = vantry::kit_allocate({std::max(width - 25, 1.0f), g.size.y}, ImGui::GetID("nc-status"),
                                                     vantry::Sense::hover);
  vantry::paint_galley(p, text_at, g);
  // Two rows may cut a long cause; the tooltip holds the whole text, wrapped.
  vantry::TooltipOptions tip;
  tip.max_width = 480;
  vantry::kit_hover_tooltip(area, status_text(status), tip);
}

// Draws the sections as a list with a single Tab stop. A click or key is only noted during the
// loop and applied after it, so all rows are drawn against the same selection; changed midway, two
// rows could show as selected in one frame.
void section_list(ConnectionEditor& editor, const std::vector<FormError>& errors, ImVec2 origin, float height,
                  const vantry::Palette& pal) {
  vantry::Painter p = vantry::Painter::window();
  p.fill_rect(origin, {origin.x + nav_width, origin.y + height}, 0, pal[Role::panel]);
  p.vline(std::floor(origin.x + nav_width) - 0.5f, origin.y, origin.y + height, pal[Role::separator]);
  std::optional<EditorSection> picked;
  float y = origin.y + 10;
  ImGui::PushID("nc-nav");
  // After an arrow key the newly selected row takes the keyboard focus in the next frame.
  ImGuiStorage* storage = ImGui::GetStateStorage();
  // Kept in the window's storage because it has to last into the next frame: by then the new
  // section is selected and its row can take the focus.
  const ImGuiID focus_pending = ImGui::GetID("focus-pending");
  bool keyed = false;
  for (const SectionRow& row : section_rows(*editor.form, errors)) {
    const ImVec2 a{origin.x + 8, y}, b{origin.x + nav_width - 8, y + 32};
    ImGui::SetCursorScreenPos(a);
    const bool selected = editor.section == row.section;
    // Only the selected row takes the keyboard focus, so Tab enters the list at it; the others
    // answer the pointer alone.
    const ImGuiID id = ImGui::GetID(row.label.data(), row.label.data() + row.label.size());
    if (selected && storage->GetBool(focus_pending)) {
      ImGui::SetFocusID(id, ImGui::GetCurrentWindow());
      storage->SetBool(focus_pending, false);
    }
    const vantry::Response r = vantry::kit_allocate({b.x - a.x, 32}, id, selected ? vantry::Sense::click : vantry::Sense::hover);
    // A row that senses only hover reports no click of its own, so the mouse button is read
    // directly. Such a row therefore reacts to the press.
    const bool clicked = selected ? r.clicked : r.hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Left);
    if (selected) p.fill_rect(a, b, 6, pal[Role::selection]);
    else if (r.hovered) p.fill_rect(a, b, 6, pal[Role::hover]);
    const float cy = y + 16;
    vantry::kit_paint_glyph(p, {a.x + 17, cy}, row.glyph, 14, pal[Role::text]);
    const vantry::Galley label = vantry::kit_layout_plain(row.label, vantry::proportional(13), pal[Role::text]);
    vantry::paint_galley(p, {a.x + 34, cy - label.size.y / 2}, label);
    if (!row.summary.empty()) {
      const vantry::Galley s = vantry::kit_layout_plain(row.summary, vantry::proportional(11), pal[Role::text_faint]);
      vantry::paint_galley(p, {b.x - 10 - s.size.x, cy - s.size.y / 2}, s);
    }
    // The dot sits 6 right of and 6 above the glyph's centre, so it stays visible next to the
    // glyph on selected rows too.
    if (row.error) p.circle({a.x + 23, cy - 6}, 3, pal[Role::danger]);
    if (selected && r.focused && vantry::kit_focus_visible().value_or(false))
      vantry::kit_focus_ring(p, r.rect, 6, pal[Role::accent]);
    if (clicked) picked = row.section;
    // Keys are consumed only while the selected row has the focus, so arrows, Home and End stay
    // available to the page's fields. The chain stops at the first match, which leaves other
    // pressed keys in the queue.
    if (selected && r.focused) {
      vantry::EventList& events = vantry::kit_events();
      const auto step = events.consume_key_press(GLFW_KEY_UP, 0)     ? std::optional(NavKey::Up)
                        : events.consume_key_press(GLFW_KEY_DOWN, 0) ? std::optional(NavKey::Down)
                        : events.consume_key_press(GLFW_KEY_HOME, 0) ? std::optional(NavKey::Home)
                        : events.consume_key_press(GLFW_KEY_END, 0)  ? std::optional(NavKey::End)
                                                                     : std::nullopt;
      if (step) {
        picked = section_after_key(row.section, *step);
        keyed = true;
      }
    }
    y += 32 + 2;
  }
  // Set for keys alone. A section picked with the mouse doesn't pull the keyboard focus to the
  // list.
  if (keyed) storage->SetBool(focus_pending, true);
  ImGui::PopID();
  if (picked) editor.section = *picked;
}

}  // namespace

// Leaves 16 points free on each side and caps the size. A display of 1280 by 720 gives 780 by 640,
// one of 800 by 600 gives 768 by 568.
EditorSize editor_size(float display_width, float display_height) {
  return {std::min(display_width - 32, 780.0f), std::min(display_height - 32, 640.0f)};
}

// Uses the name the connection was opened with, so the title stays put while a new name is typed.
std::string editor_title(const ConnectionForm& form) {
  return form.opened_from ? "Edit " + form.opened_from->name : std::string("New connection");
}

// Builds the list in display order, with a short summary of the form and an error mark for each
// section that a finding belongs to. Safety consists of switches and passes no error. The
// summaries are views of literals, so the rows don't depend on the form afterwards.
std::array<SectionRow, 5> section_rows(const ConnectionForm& form, const std::vector<FormError>& errors) {
  const auto has_error = [&](EditorSection s) {
    return std::any_of(errors.begin(), errors.end(), [&](const FormError& e) { return field_section(e.field) == s; });
  };
  std::string_view endpoint = "None";
  // The policy decides first: with policy "None" the summary says None, whatever mode the form
  // still holds.
  if (form.policy != "None") endpoint = form.mode == SecurityMode::None ? "None" : form.mode == SecurityMode::Sign ? "Sign" : "Encrypt";
  const std::string_view identity = form.login_kind == LoginKind::Anonymous  ? "anonymous"
                                    : form.login_kind == LoginKind::UserName ? "username"
                                                                             : "certificate";
  // Read-only comes first, so it is the one named should a form hold both guards.
  const std::string_view safety = form.safety.read_only ? "read-only" : form.safety.live_plant ? "live plant" : "standard";
  return {{
      {EditorSection::General, "General", glyph_general.view(), "", has_error(EditorSection::General)},
      {EditorSection::Endpoint, "Endpoint", glyph_endpoint.view(), endpoint, has_error(EditorSection::Endpoint)},
      {EditorSection::Identity, "Identity", glyph_identity.view(), identity, has_error(EditorSection::Identity)},
      {EditorSection::Safety, "Safety", glyph_safety.view(), safety, false},
      {EditorSection::Advanced, "Advanced", glyph_advanced.view(), "", has_error(EditorSection::Advanced)},
  }};
}

// Steps around the ring of five. It relies on the sections being numbered 0 to 4 in list order.
// Going up adds 4 and not -1, because the remainder of a negative number would be negative in C++:
// from 0, (0 + 4) % 5 is 4, the last section. Down from 4 gives 0.
EditorSection section_after_key(EditorSection section, NavKey key) {
  const int n = static_cast<int>(section);
  switch (key) {
    case NavKey::Up: return static_cast<EditorSection>((n + 4) % 5);
    case NavKey::Down: return static_cast<EditorSection>((n + 1) % 5);
    case NavKey::Home: return EditorSection::General;
    default: return EditorSection::Advanced;
  }
}

// A test has to wait for endpoints, a secret read or another test, the same conditions
// test_connection depends on. Saving is held back only by a save under way, so it stays possible
// during a test.
FooterState footer_state(const EditorWork& work) {
  FooterState f;
  f.test_enabled = !work.endpoint_request && !work.secret_read && std::holds_alternative<TestIdle>(work.test);
  f.save_enabled = !work.save_job;
  return f;
}

// Joins title and detail for the tooltip; a message without detail gets no separator, and an empty
// status gives an empty text.
std::string status_text(const StatusLine& status) {
  if (const auto* busy = std::get_if<StatusBusy>(&status)) return busy->text;
  if (const auto* m = std::get_if<StatusMessage>(&status)) return m->detail.empty() ? m->title : m->title + " \xC2\xB7 " + m->detail;
  return {};
}

// Draws the whole editor from the cursor position. The 2 points taken off leave a border of 1 on
// each side. Spacing is set to 0 because the parts are placed by coordinates; the page sets its
// own spacing within.
void connection_editor_window(EditorSize size, ConnectionEditor& editor, EditorWork& work, bool& close,
                              const EditorContext& context) {
  const vantry::Palette pal = vantry::kit_theme();
  vantry::Painter p = vantry::Painter::window();
  const ImVec2 o = ImGui::GetCursorScreenPos();
  const float w = size.width - 2, h = size.height - 2;
  const float L = o.x + 1, T = o.y + 1, R = L + w, B = T + h;
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
  // Header.
  const vantry::Galley title = vantry::kit_layout_plain(editor_title(*editor.form), vantry::kit_font(15), pal[Role::text]);
  vantry::paint_galley(p, {L + 18, T + (header_height - title.size.y) / 2}, title);
  ImGui::SetCursorScreenPos({R - 10 - 28, T + 10});
  if (vantry::kit_icon_button(vantry::icon_glyph("x").view(), 28, "Close").clicked) close = true;
  p.hline(L, R, std::floor(T + header_height) - 0.5f, pal[Role::separator]);

  // The footer's buttons are measured first: they tell whether the status line fits between them.
  const FooterState state = footer_state(work);
  vantry::KitButton test;
  test.glyph = std::string(vantry::icon_glyph("plug").view());
  test.label = "Test connection";
  test.enabled = state.test_enabled;
  vantry::KitButton cancel, save, save_connect;
  cancel.label = "Cancel";
  cancel.kind = vantry::ButtonKind::quiet;
  save.label = "Save";
  save_connect.label = "Save and connect";
  save_connect.kind = vantry::ButtonKind::primary;
  // Cancel is held back together with the two save buttons, so the editor can't be cancelled from
  // the footer while a save job is pending.
  cancel.enabled = save.enabled = save_connect.enabled = state.save_enabled;
  const float test_right = L + 18 + vantry::kit_button_width(test);
  const float group = vantry::kit_button_width(cancel) + vantry::kit_button_width(save) +
                      vantry::kit_button_width(save_connect) + 24;
  const float group_left = std::max(R - 14 - group, test_right + 8);
  // Measured between the test button and the button group. With w at 778, a test button of 150 and
  // a group of 300 it is 464 - 176 - 12 = 276 and the status stays in the footer. With w at 600 it
  // is 286 - 176 - 12 = 98, below 200, and the band is used.
  const float status_width = group_left - (test_right + 8) - 12;
  // With nothing to say the band isn't taken, so on a narrow screen the page grows and shrinks as
  // messages come and go.
  const bool status_band = status_width < status_min_width && !std::holds_alternative<std::monostate>(work.status);
  const float band = status_band ? status_band_height : 0;

  // Body: the section list and the page of the selected section.
  const float body_top = T + header_height, body_height = h - header_height - footer_height - band;
  section_list(editor, work.errors, {L, body_top}, body_height, pal);
  ImGui::SetCursorScreenPos({L + nav_width, body_top});
  // The section's number is part of the child's id, so each page keeps its own scroll position
  // when the user moves between sections.
  const std::string page_id = "nc-page-" + std::to_string(static_cast<int>(editor.section));
  // EndChild is called whether or not BeginChild returned true, as ImGui requires; only the
  // content is skipped.
  if (ImGui::BeginChild(page_id.c_str(), {R - L - nav_width, body_height}, false)) {
    ImGui::SetCursorPos({22, 18});
    ImGui::BeginGroup();
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, 16));
    // What the page takes as available ends 22 points before the panel's right edge too, so a
    // row that fills the width (a field with its button, a notice) keeps the page's margin.
    const float page_width = R - L - nav_width - 44;
    ImGuiWindow* page = ImGui::GetCurrentWindow();
    // The old edges are put back after the pages have drawn, as they belong to the child window.
    // Because of the minimum, a scroll bar that already narrows the page still counts.
    const float saved_work = page->WorkRect.Max.x, saved_region = page->ContentRegionRect.Max.x;
    const float page_right = ImGui::GetCursorScreenPos().x + page_width;
    page->WorkRect.Max.x = std::min(saved_work, page_right);
    page->ContentRegionRect.Max.x = std::min(saved_region, page_right);
    section_pages(editor, work, context, page_width, close);
    page->WorkRect.Max.x = saved_work;
    page->ContentRegionRect.Max.x = saved_region;
    ImGui::PopStyleVar();
    ImGui::EndGroup();
    // An empty item below the content, so that scrolling to the end shows a margin there as well.
    ImGui::Dummy({1, 22});
  }
  ImGui::EndChild();

  // Footer.
  const float fy = B - footer_height;
  p.hline(L, R, std::floor(fy) + 0.5f, pal[Role::separator]);
  // The middle of the footer below its one-point line: fy + 1 + 27.5. Taking 14 off gives the top
  // of the buttons, and the status line shares the same centre.
  const float fc = fy + 1 + (footer_height - 1) / 2;
  ImGui::SetCursorScreenPos({L + 18, fc - 14});
  const vantry::Response test_r = vantry::kit_button(test);
  vantry::kit_hover_tooltip(test_r, "Connects with these values and closes the session; nothing is saved");
  if (test_r.clicked) work.action = EditorAction::TestConnection;
  float x = R - 14;
  // Works from right to left: x is first moved by the button's width, then the button is drawn,
  // then 8 points are left free. The calls below therefore run in the reverse of the order on
  // screen, where Cancel comes first and "Save and connect" last.
  const auto place = [&](const vantry::KitButton& b, EditorAction a) {
    x -= vantry::kit_button_width(b);
    ImGui::SetCursorScreenPos({x, fc - 14});
    if (vantry::kit_button(b).clicked) work.action = a;
    x -= 8;
  };
  place(save_connect, EditorAction::SaveAndConnect);
  place(save, EditorAction::Save);
  place(cancel, EditorAction::Cancel);
  // Uses the same band height that was taken from the body above, so the strip lies exactly
  // between page and footer. Here the status gets the full width less 14 on each side.
  if (status_band) {
    const float by = fy - band;
    p.hline(L, R, std::floor(by) + 0.5f, pal[Role::separator]);
    status_line(work.status, {L + 14, by}, w - 14 - 14, by + 1 + (band - 1) / 2, pal);
  } else {
    status_line(work.status, {test_right + 8, fy}, status_width, fc, pal);
  }
  ImGui::PopStyleVar();
}

}  // namespace opc::ui
