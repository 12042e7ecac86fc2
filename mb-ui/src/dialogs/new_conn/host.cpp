// The Modbus dialog host and the connection dialog's frame: the per-frame polls of the port
// scan, the key-file dialog and the connection test; the window, the section list, the body and
// the footer; and the front end's slot that draws the open dialog each frame (the transfer
// dialog goes to its own drawer).
#include "dialogs/new_conn/host.hpp"

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

#include "dialogs/new_conn/draw.hpp"
#include "dialogs/new_conn/form_model.hpp"
#include "dialogs/new_conn/port_picker.hpp"
#include "dialogs/new_conn/ports.hpp"
#include "dialogs/new_conn/test_workers.hpp"
#include "dialogs/new_conn/widgets.hpp"
#include "dialogs/register_write/register_write_view.hpp"
#include "dialogs/transfer/transfer.hpp"
#include "views/common/file_choice.hpp"
#include "views/common/glyph.hpp"
#include "vantry/buttons.hpp"
#include "vantry/dialog.hpp"
#include "vantry/dialog_footer.hpp"
#include "vantry/events.hpp"
#include "vantry/memory.hpp"
#include "vantry/paint.hpp"
#include "vantry/repaint.hpp"
#include "vantry/text.hpp"
#include "vantry/theme.hpp"

namespace mb::ui {
namespace {

using vantry::Role;

constexpr float nav_width = 196;

// Takes the answer of the key-file dialog once it is there. The answer has three layers: none yet,
// then an error or a result, then a chosen path or nothing. An empty result changes neither the
// form nor the notice.
void poll_key_file(ConnectionDialogState& state, ModbusDialogContext& ctx) {
  if (!state.key_file_job) return;
  auto answer = take_file_choice(*state.key_file_job);
  if (!answer) return;
  // The job is dropped before the answer is used, so one answer is handled in one frame only.
  state.key_file_job.reset();
  if (!*answer) {
    ctx.notice = ops_notice("Could not open a file dialog", answer->error(), MB_GLYPH("circle-x"));
  } else if (**answer) {
    state.form->ssh.key_path = std::move(***answer);
    drop_messages(state, FieldTag::SshKey);
    // An earlier test result says nothing about the new key, so it goes together with the key
    // field's messages.
    state.test = TestIdle{};
  }
}

// A row the pointer selects but Tab passes by: of the section list only the current row takes
// the keyboard focus.
vantry::Response pointer_only_row(ImVec2 size, ImGuiID id) {
  ImGuiWindow* w = ImGui::GetCurrentWindow();
  const ImVec2 pos = w->DC.CursorPos;
  vantry::Response r;
  r.id = id;
  r.rect = ImRect(pos, {pos.x + size.x, pos.y + size.y});
  ImGui::ItemSize(size);
  ImGui::KeepAliveID(id);
  // NoNav keeps the row out of keyboard navigation, and NoNavFocus below keeps a press from moving
  // the focus by itself. section_list sets the focus after a full click.
  r.visible = ImGui::ItemAdd(r.rect, id, nullptr, ImGuiItemFlags_NoNav);
  bool hovered = false, held = false;
  const int flags = static_cast<int>(ImGuiButtonFlags_MouseButtonLeft) | static_cast<int>(ImGuiButtonFlags_PressedOnClickRelease) |
                    static_cast<int>(ImGuiButtonFlags_NoNavFocus);
  r.clicked = ImGui::ButtonBehavior(r.rect, id, &hovered, &held, flags);
  r.hovered = hovered;
  r.held = held;
  return r;
}

// The section list; the selection is written after every row is drawn.
void section_list(ConnectionDialogState& state, vantry::Palette pal, float height) {
  const std::vector<SectionRow> rows = section_rows(state);
  // A change of transport can remove the selected section, such as SSH after a switch to serial.
  // Without this no row would be current, and so none could take the keyboard.
  if (std::none_of(rows.begin(), rows.end(), [&](const SectionRow& r) { return r.section == state.section; }))
    state.section = FormSection::General;
  // The choice is held apart until the loop ends, so all rows of this frame are compared with the
  // same selection and two are never drawn as current.
  FormSection chosen = state.section;
  ImGui::BeginChild("##nc-nav", {nav_width, height}, false, ImGuiWindowFlags_NoScrollbar);
  vantry::Painter p = vantry::Painter::window();
  const ImVec2 origin = ImGui::GetWindowPos();
  const ImGuiID focus_flag = ImGui::GetID("##nc-nav-focus");
  // Set by a navigation key in an earlier frame. The row chosen then had been drawn as not
  // current, so it takes the focus now that it is. The flag is removed at once, or it would pull
  // the focus back in each frame.
  const bool move_focus = vantry::kit_memory_get<bool>(focus_flag).value_or(false);
  vantry::kit_memory_remove(focus_flag);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const SectionRow& row = rows[i];
    const bool current = row.section == state.section;
    // Rows are placed by index, 32 apart after a margin of 10: the third one starts 74 below the
    // top.
    ImGui::SetCursorScreenPos({origin.x + 8, origin.y + 10 + 32.0f * static_cast<float>(i)});
    // The id depends on the row's position and not on which of the two functions draws it. A focus
    // set by a click therefore still belongs to the row when it is drawn as current in the next
    // frame.
    const ImGuiID id = ImHashStr("nc-nav", 0, static_cast<ImGuiID>(i + 1));
    vantry::Response r = current ? vantry::kit_allocate({nav_width - 16, 32}, id, vantry::Sense::click)
                                 : pointer_only_row({nav_width - 16, 32}, id);
    if (current && move_focus) ImGui::SetFocusID(id, ImGui::GetCurrentWindow());
    if (current) p.fill_rect(r.rect.Min, r.rect.Max, 6, pal[Role::selection]);
    else if (r.hovered) p.fill_rect(r.rect.Min, r.rect.Max, 6, pal[Role::hover]);
    const float cy = r.rect.GetCenter().y;
    const vantry::Color ink = current || r.hovered ? pal[Role::text] : pal[Role::text_muted];
    vantry::kit_paint_glyph(p, {r.rect.Min.x + 17, cy}, row.glyph, 14, ink);
    vantry::paint_galley(p, {r.rect.Min.x + 34, cy - 8}, vantry::kit_layout_plain(row.label, vantry::proportional(13), ink));
    if (!row.summary.empty()) {
      const vantry::Galley s = vantry::kit_layout_plain(row.summary, vantry::proportional(11), pal[Role::text_faint]);
      vantry::paint_galley(p, {r.rect.Max.x - 10 - s.size.x, cy - s.size.y / 2}, s);
    }
    if (row.has_error) p.circle({r.rect.Min.x + 23, cy - 6}, 3, pal[Role::danger]);
    // The ring appears just while the focus is to be shown, not merely because a row was clicked.
    if (r.focused && vantry::kit_focus_visible().value_or(false))
      p.stroke_rect_outside(r.rect.Min, r.rect.Max, 6, 2, pal[Role::accent]);
    if (r.clicked) {
      // The clicked row becomes the current one, with the focus.
      chosen = row.section;
      ImGui::SetFocusID(id, ImGui::GetCurrentWindow());
    }
    // Keys are consumed by the focused current row alone, so the arrows, Home and End stay
    // available to the fields of the body when one of them has the focus.
    if (r.focused && current) {
      std::optional<NavKey> key;
      auto& events = vantry::kit_events();
      if (events.consume_key_press(GLFW_KEY_DOWN)) key = NavKey::Down;
      else if (events.consume_key_press(GLFW_KEY_UP)) key = NavKey::Up;
      else if (events.consume_key_press(GLFW_KEY_HOME)) key = NavKey::Home;
      else if (events.consume_key_press(GLFW_KEY_END)) key = NavKey::End;
      if (key) {
        chosen = navigate_sections(rows, state.section, *key);
        vantry::kit_memory_set<bool>(focus_flag, true);
      }
    }
  }
  ImGui::EndChild();
  state.section = chosen;
}

}  // namespace

// Polls the background work first and draws afterwards, so an answer that has arrived shows in the
// same frame. Returns false when the dialog is to close.
bool connection_dialog_frame(ModbusDialogContext& ctx, ConnectionDialogState& state) {
  ConnectionForm& f = *state.form;
  // 1-5: the automatic scan and the polls of what runs in the background.
  if (f.transport == TransportKind::Rtu && state.section == FormSection::Transport && !state.ports_requested) start_port_scan(state, ctx);
  const bool scan_pending = poll_port_scan(state, ctx);
  poll_key_file(state, ctx);
  // Both polls store their result before they are combined. Written directly into the condition
  // below, a pending scan would skip the poll of the test.
  const bool test_pending = poll_connection_test(state);
  // Asks for the next frame while work is pending, so that its answer is picked up without user
  // input and the test's icon keeps turning.
  if (scan_pending || test_pending) vantry::kit_request_repaint_after(0);

  const vantry::Palette pal = ctx.theme;
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  // The window is 640 high at most and leaves 32 of the display free: a display of 600 gives 568.
  const float wanted = std::min(640.0f, display.y - 32);
  bool open = true;
  bool close_clicked = false;
  bool footer_open = true;
  vantry::DialogSettings settings;
  settings.id = "mb-new-conn";
  settings.title = dialog_title(f);
  settings.width = 780;
  settings.footer_left_to_right = true;
  // Filled in by the body callback and read by the footer callback, so the body has to run first;
  // otherwise the footer would get a width of 0.
  float body_width = 0;
  const vantry::ModalResponse response = vantry::kit_dialog(
      settings, close_clicked,
      [&] {
        // The section list and the body fill the window between header and footer.
        ImGuiWindow* w = ImGui::GetCurrentWindow();
        const float left = w->Pos.x;
        const float top = w->Pos.y + 48;
        // With a wanted height of 640 the area starts at 48 and is 518 high, so it ends at 566, 18
        // above the panel's lower edge at 584. The floor of 40 keeps the height positive on a very
        // small display.
        const float height = std::max(wanted - 122, 40.0f);
        body_width = w->Size.x;
        vantry::Painter p(w->DrawList);
        p.fill_rect({left + 1, top}, {left + nav_width, w->Pos.y + wanted - 56}, 0, pal[Role::panel]);
        p.vline(left + nav_width + 0.5f, top, w->Pos.y + wanted - 56, pal[Role::separator]);
        ImGui::SetCursorScreenPos({left, top});
        section_list(state, pal, height);
        ImGui::SetCursorScreenPos({left + nav_width + 1, top});
        // section_list has just stored the selection, so the body shows the new section in the
        // same frame. The section's number in the id gives each section its own child window, and
        // so its own scroll position.
        ImGui::PushID(static_cast<int>(state.section));
        ImGui::BeginChild("##nc-body", {w->Size.x - nav_width - 2, height}, false);
        form_body(ctx, state, open);
        ImGui::EndChild();
        ImGui::PopID();
      },
      [&] { footer_open = form_footer(ctx, state, std::max(body_width - 32, 0.0f)); });
  // Tested after drawing, so a save made in the footer or a hand-over to another protocol's form
  // is complete before the dialog closes.
  if (close_clicked || !footer_open || !open) return false;
  // A click beside the form is easily made by mistake and would drop what was typed: only
  // Escape, Close and Cancel close it.
  if (!response.backdrop.clicked && vantry::dialog_should_close(response)) return false;
  return true;
}

bool confirm_dialog_frame(ModbusDialogContext& ctx, ConfirmDialog& confirm) {
  bool close_clicked = false;
  bool confirmed = false;
  bool cancelled = false;
  vantry::DialogSettings settings;
  // The title is part of the id, so confirmations with different titles do not share one window's
  // state.
  settings.id = "mb-confirm" + confirm.title;
  settings.title = confirm.title;
  settings.glyph = vantry::DialogGlyph{MB_GLYPH("alert-triangle"), ctx.theme[Role::danger]};
  settings.width = 448;
  const vantry::ModalResponse response = vantry::kit_dialog(
      settings, close_clicked,
      [&] { vantry::kit_paragraph(confirm.message, vantry::proportional(13), ctx.theme[Role::text_muted]); },
      [&] {
        const vantry::CancelSubmitPress press =
            vantry::kit_cancel_submit({confirm.button, vantry::ButtonKind::danger, true, vantry::ButtonKind::secondary});
        cancelled = press.cancel;
        confirmed = press.submit;
      });
  if (confirmed) {
    // The event is moved out, so the dialog must not be drawn again after this; returning false
    // sees to that. Without an event list the dialog just closes.
    if (ctx.ui_events) ctx.ui_events->push_back(std::move(confirm.confirm));
    return false;
  }
  if (cancelled || close_clicked) return false;
  // Unlike in the connection form, a click on the backdrop is not held back here: nothing typed
  // could be lost.
  return !vantry::dialog_should_close(response);
}

// Exactly one drawer runs for the kind of dialog held. A kind without a drawer here gives false,
// the same answer as a dialog that closes.
bool mb_connection_dialog(ModbusDialogContext& ctx, ModbusDialog& dialog) {
  if (auto* confirm = std::get_if<ConfirmDialog>(&dialog)) return confirm_dialog_frame(ctx, *confirm);
  if (auto* form = std::get_if<ConnectionDialogState>(&dialog)) return connection_dialog_frame(ctx, *form);
  if (auto* maps = std::get_if<MapChoiceDialog>(&dialog)) return map_choice_frame(ctx, *maps);
  return false;
}

}  // namespace mb::ui
