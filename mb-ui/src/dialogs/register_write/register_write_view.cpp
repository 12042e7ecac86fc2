// The register write dialog drawn: the rows of what will be written, the progress of the write
// once sent, the live-plant confirmation before, and Write, Cancel or Done.
#include "dialogs/register_write/register_write_view.hpp"

#include <algorithm>
#include <optional>

#include <GLFW/glfw3.h>
#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "views/common/draw_shared.hpp"
#include "explorer/labels.hpp"
#include "korv/text/hex_colour.hpp"
#include "views/common/glyph.hpp"
#include "vantry/buttons.hpp"
#include "vantry/dialog.hpp"
#include "vantry/events.hpp"
#include "vantry/inputs.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/paint.hpp"
#include "vantry/repaint.hpp"
#include "vantry/text.hpp"

namespace mb::ui {

namespace {

using vantry::Role;

// Draws the register write dialog for one frame and hands what the user did to the model.
// register_write_frame derives a view, and the dialog's body and button callbacks draw from it,
// noting clicks in a shared BodyFlags. Only after both have run are the clicks and keys gathered
// into one input for apply_register_write, so a queued write shows from the next frame on. The
// small item helpers paint at the cursor and then submit an empty item of the same size, which is
// what moves ImGui's layout along.
void text_item(std::string_view text, vantry::FontId font, vantry::Color colour) {
  const vantry::Galley g = vantry::kit_layout_plain(text, font, colour);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  vantry::paint_galley(vantry::Painter::window(), ImVec2(at.x, at.y + std::max(0.0f, (20 - g.size.y) / 2)), g);
  ImGui::Dummy({g.size.x, std::max(g.size.y, 20.0f)});
}

// The job is taken by value because the wrap width is set on it here. Unlike text_item, this does
// not centre the text: a frame of several lines starts level with its label.
void wrapped_item(vantry::TextJob job, float width) {
  job.wrap_width = width;
  const vantry::Galley g = vantry::kit_layout(std::move(job));
  const ImVec2 at = ImGui::GetCursorScreenPos();
  vantry::paint_galley(vantry::Painter::window(), at, g);
  ImGui::Dummy({g.size.x, std::max(g.size.y, 16.0f)});
}

// The label cell of a row, 84 pt wide, then the value beside it.
void row_label(const vantry::Palette& pal, std::string_view label) {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  text_item(label, vantry::proportional(12), pal[Role::text_muted]);
  ImGui::SameLine(0, 0);
  // The value starts 90 from the label's left edge (84 + 6) however wide the label is, so the
  // values of all rows line up.
  ImGui::SetCursorScreenPos({at.x + 84 + 6, at.y});
}

// One line of the progress panel: a 14-pt cell holding the glyph, or the spinner turning in the
// link colour, then the text 8 pt after it.
void step_line(const vantry::Palette& pal, std::string_view glyph, vantry::Color glyph_colour, std::string_view text,
               vantry::Color colour, bool spinning = false) {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  // The cell is claimed as an empty item and the glyph painted over its centre, so the text after
  // it starts at the same x for each glyph.
  ImGui::Dummy({14, 20});
  const ImVec2 centre{at.x + 7, at.y + 10};
  if (spinning) {
    // A spinning glyph takes the link colour, whatever glyph_colour says.
    vantry::kit_paint_glyph_turned(vantry::Painter::window(), centre, glyph, 14, pal[Role::link],
                                   vantry::kit_turn_angle(ImGui::GetTime()));
    // The angle comes from the clock but moves only when a frame is drawn, so the next frame is
    // asked for at once; without this the spinner could stand still until some input arrived.
    vantry::kit_request_repaint_after(0);
  } else {
    vantry::kit_paint_glyph(vantry::Painter::window(), centre, glyph, 14, glyph_colour);
  }
  ImGui::SameLine(0, 8);
  // The text wraps at the panel's inner edge, so a long failure is read whole.
  vantry::TextJob job;
  job.add(text, vantry::proportional(12), colour);
  job.wrap_width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  const vantry::Galley g = vantry::kit_layout(std::move(job));
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  // One line is centred in the 20-pt row. A wrapped text 45 high would give -12.5, which the
  // maximum turns into 0, so it starts at the top and the item grows to 45.
  vantry::paint_galley(vantry::Painter::window(), ImVec2(pos.x, pos.y + std::max(0.0f, (20 - g.size.y) / 2)), g);
  ImGui::Dummy({g.size.x, std::max(g.size.y, 20.0f)});
}

// The device row's square: the connection's colour read as #RGB, #RGBA, #RRGGBB or #RRGGBBAA,
// alpha premultiplied; none when it does not read.
std::optional<vantry::Color> square_colour(std::string_view text) {
  const auto c = korv::text::read_hex_colour(text, korv::text::HexColourForm::hash_short_or_long);
  if (!c) return std::nullopt;
  const korv::text::HexColour stored = c->premultiplied();
  return vantry::Color{stored.r, stored.g, stored.b, stored.a};
}

// The device row's 8-pt square, centred in the 20-pt row, then 6 pt.
void colour_square(const vantry::Palette& pal, std::string_view colour) {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImGui::Dummy({8, 20});
  // The square runs from 6 to 14 of the 20. A colour that does not read falls back to the faint
  // text colour, so the row keeps its shape.
  vantry::Painter::window().fill_rect({at.x, at.y + 6}, {at.x + 8, at.y + 14}, 2,
                                      square_colour(colour).value_or(pal[Role::text_faint]));
  ImGui::SameLine(0, 6);
}

// Filled while the dialog is drawn and read once afterwards. The confirmation response means
// something only when confirmation_drawn is set.
struct BodyFlags {
  bool dismiss = false;
  bool write_clicked = false;
  bool connect_clicked = false;
  bool confirmation_drawn = false;
  vantry::Response confirmation;
};

// One row per label. Pieces joined by SameLine with zero spacing read as one text in several
// fonts; the item without a SameLine after it ends the row.
void rows(RegisterWriteContext& ctx, const RegisterWriteState& state, const RegisterWriteView& v) {
  const vantry::Palette& pal = ctx.palette;
  const MapRegister& reg = v.reg;
  row_label(pal, "Device");
  colour_square(pal, v.connection_colour);
  text_item(fmt::format("{} · unit {} · {}", v.connection_name, state.unit, v.device_name), vantry::proportional(12),
            pal[Role::text]);

  row_label(pal, "Register");
  std::string address;
  push_register_address(address, reg, ctx.notation);
  text_item(address, vantry::monospace(12), pal[Role::text]);
  ImGui::SameLine(0, 0);
  text_item(fmt::format(" (protocol {}, {})", reg.address, modicon_reference(reg.kind, reg.address)), vantry::monospace(12),
            pal[Role::text_faint]);

  row_label(pal, "Value");
  // Both sides come from one call because they change form together: when the usual texts would
  // read alike, each switches to its exact one.
  const ValueChangeTexts change = write_value_change(reg, v.before_words, v.preview, state.value_text);
  text_item(change.before, vantry::monospace(12), pal[Role::value2]);
  ImGui::SameLine(0, 0);
  text_item(" → ", vantry::proportional(12), pal[Role::text_muted]);
  ImGui::SameLine(0, 0);
  text_item(change.after, vantry::kit_font_mono_medium(12), pal[Role::value2]);
  if (!reg.unit.empty()) {
    ImGui::SameLine(0, 0);
    text_item(" " + reg.unit, vantry::proportional(12), pal[Role::text_muted]);
  }

  row_label(pal, "Raw");
  if (v.preview) {
    text_item(write_raw_text(*v.preview), vantry::monospace(12), pal[Role::text]);
    row_label(pal, "Frame");
    // The same flag goes to both calls: the bytes are built with or without the MBAP header, and
    // the layout has to divide them in the same way.
    wrapped_item(hex_bytes_layout(sent_request_bytes(*v.preview, v.mbap), pal, 12, v.mbap), ImGui::GetContentRegionAvail().x);
  } else {
    // A refused value has no words to send, so its reason takes the Raw row and the Frame row is
    // left out.
    text_item(v.preview.error(), vantry::proportional(12), pal[Role::danger]);
  }
  row_label(pal, "Then");
  text_item(write_then_text(reg.kind, v.readback), vantry::proportional(12), pal[Role::text]);
}

// `right`: the x at which the panel's content ends, where the reconnect row's button stands.
void progress_lines(RegisterWriteContext& ctx, const RegisterWriteState& state, const RegisterWriteView& v, BodyFlags& flags,
                    float right) {
  const vantry::Palette& pal = ctx.palette;
  switch (v.result.kind) {
    case WriteRequestResult::Kind::None: break;
    case WriteRequestResult::Kind::Pending:
      // While Connect is offered, the line after the switch takes the spinner's place: nothing is
      // being sent over a link that is down.
      if (!v.offer_connect) {
        // The 6 is only for the text, in case the typed value no longer gives a preview.
        const std::uint8_t fc = v.preview ? v.preview->function_code : 6;
        step_line(pal, MB_GLYPH("loader-2"), pal[Role::link], fmt::format("Sending FC{:02} to unit {}…", fc, state.unit),
                  pal[Role::text], true);
      }
      break;
    case WriteRequestResult::Kind::Done:
      step_line(pal, MB_GLYPH("check-circle-2"), pal[Role::success],
                fmt::format("Unit {} echoed the request · {} ms", state.unit, v.result.ms), pal[Role::text]);
      // A read back is judged against the words of the preview; when either is absent, the echo
      // line stands alone.
      if (v.result.readback && v.preview) {
        const ReadbackLine line = readback_line(v.reg, v.preview->words, *v.result.readback);
        if (line.matches) {
          step_line(pal, MB_GLYPH("check-circle-2"), pal[Role::success], line.text, pal[Role::text]);
        } else {
          step_line(pal, MB_GLYPH("alert-triangle"), pal[Role::warning], line.text, pal[Role::warning]);
        }
      }
      break;
    case WriteRequestResult::Kind::Failed:
      step_line(pal, MB_GLYPH("circle-x"), pal[Role::danger], fmt::format("Write failed: {}", v.result.text),
                pal[Role::danger]);
      break;
  }
  // Outside the switch, since the offer can follow a pending write as well as one that failed with
  // the link down. In the second case it stands under the failure line.
  if (v.offer_connect) {
    step_line(pal, MB_GLYPH("unplug"), pal[Role::warning], "Not connected: connect first", pal[Role::text]);
    ImGui::SameLine(0, 8);
    vantry::KitButton connect;
    connect.label = "Connect";
    connect.glyph = MB_GLYPH("plug");
    connect.kind = vantry::ButtonKind::primary;
    connect.small = true;
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // The button ends at the panel's inner edge, unless the text reaches too far. With the edge at
    // 500 and a button of 90 it starts at 410, but at 430 if that is where the cursor already
    // stands.
    ImGui::SetCursorScreenPos({std::max(at.x, right - vantry::kit_button_width(connect)), at.y});
    if (vantry::kit_button(connect).clicked) flags.connect_clicked = true;
  }
}

// The progress panel: its lines 6 pt apart in a panel-coloured frame of the full width, 10 pt
// inside it, corner radius 6.
void progress_panel(RegisterWriteContext& ctx, const RegisterWriteState& state, const RegisterWriteView& v, BodyFlags& flags) {
  ImGui::Dummy({0, 6});
  const float width = ImGui::GetContentRegionAvail().x;
  ImDrawList* list = ImGui::GetWindowDrawList();
  ImDrawListSplitter split;
  // The background's height is known only after the lines are drawn, yet it must lie under them.
  // The lines go to channel 1 and the fill to channel 0, and merging puts channel 0 first.
  split.Split(list, 2);
  split.SetCurrentChannel(list, 1);
  const ImVec2 top = ImGui::GetCursorScreenPos();
  ImGui::SetCursorScreenPos({top.x + 10, top.y + 10});
  ImGuiWindow* w = ImGui::GetCurrentWindow();
  const float work = w->WorkRect.Max.x, region = w->ContentRegionRect.Max.x;
  // ImGui takes the available width from these rectangles, so pulling their right edges in by 10
  // makes step_line wrap inside the panel. Both must be put back after the group, or the rest of
  // the dialog would be narrowed too.
  w->WorkRect.Max.x = w->ContentRegionRect.Max.x = top.x + width - 10;
  ImGui::BeginGroup();
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {8, 6});
  progress_lines(ctx, state, v, flags, top.x + width - 10);
  ImGui::PopStyleVar();
  ImGui::EndGroup();
  w->WorkRect.Max.x = work;
  w->ContentRegionRect.Max.x = region;
  // EndGroup has just made the whole group the last item, so its rectangle gives the end of the
  // lowest line, however many lines there were and however they wrapped.
  const float bottom = ImGui::GetItemRectMax().y + 10;
  split.SetCurrentChannel(list, 0);
  vantry::Painter::window().fill_rect(top, {top.x + width, bottom}, 6, ctx.palette[Role::panel]);
  split.Merge(list);
  // The group covers the lines without the padding. One item from the panel's top over its full
  // size makes whatever follows start below the frame.
  ImGui::SetCursorScreenPos(top);
  ImGui::Dummy({width, bottom - top.y});
}

}  // namespace

// The same sentence as the plain title set in register_write_frame, with the register's name in a
// monospace font; a change to one belongs in the other.
vantry::TextJob write_title_job(std::string_view name, std::uint8_t unit, const vantry::Palette& pal) {
  vantry::TextJob job;
  job.add("Write ", vantry::kit_font(15), pal[Role::text]);
  job.add(name, vantry::kit_font_mono_medium(14), pal[Role::text]);
  job.add(fmt::format(" on unit {}?", unit), vantry::kit_font(15), pal[Role::text]);
  return job;
}

bool register_write_frame(RegisterWriteContext& ctx, RegisterWriteState& state) {
  const auto derived = derive_register_write(ctx.model, state);
  // Without a view there is nothing to draw or act on: the dialog closes, and neither the state
  // nor the command list is touched.
  if (!derived) return false;
  // The callbacks and the input handling all use this one view, so what is acted on is what was
  // drawn. Text typed into the confirmation during this frame counts from the next one, as
  // v.confirmed is already settled.
  const RegisterWriteView& v = *derived;
  const vantry::Palette& pal = ctx.palette;

  vantry::DialogSettings settings;
  settings.id = "mb-register-write";
  settings.title = fmt::format("Write {} on unit {}?", v.reg.name, state.unit);
  settings.title_job = write_title_job(v.reg.name, state.unit, pal);
  settings.glyph = vantry::DialogGlyph{MB_GLYPH("send"), v.live_plant ? pal[Role::danger] : pal[Role::link]};
  // At most 560, and 16 clear on each side when centred in a narrower window: a display 500 wide
  // gives 468.
  settings.width = std::min(560.0f, ImGui::GetIO().DisplaySize.x - 32);
  bool close_clicked = false;
  BodyFlags flags;
  const vantry::ModalResponse response = vantry::kit_dialog(
      settings, close_clicked,
      [&] {
        rows(ctx, state, v);
        // The progress takes the confirmation's place once the write is sent. After Connect has
        // cleared the request, a live plant shows the confirmation again.
        if (v.sent) {
          progress_panel(ctx, state, v, flags);
        } else if (v.live_plant) {
          ImGui::Dummy({0, 6});
          const std::string expected(confirmation_text(v.reg.name, v.connection_name));
          // The field takes the keys when first shown, and again while nothing is typed in it,
          // unless a button is being pressed. The badge lays out its sentence as an item of its
          // own before the field, so the focus goes one item further than the next.
          const bool pressing = ImGui::IsMouseDown(ImGuiMouseButton_Left) || ImGui::IsMouseReleased(ImGuiMouseButton_Left);
          if (!ImGui::IsAnyItemActive() && !pressing && (!state.focused || state.confirm_text.empty()))
            ImGui::SetKeyboardFocusHere(1);
          const auto badge = connection_identity_badge(v.connection_name, v.connection_colour, expected, state.confirm_text);
          flags.confirmation_drawn = true;
          flags.confirmation = badge.field;
          state.focused = true;
        }
      },
      [&] {
        // A final result leaves nothing to send or cancel, so Done stands alone; the return keeps
        // the other two buttons from being drawn.
        if (v.final_result) {
          vantry::KitButton done;
          done.label = "Done";
          done.kind = vantry::ButtonKind::primary;
          if (vantry::kit_button(done).clicked) flags.dismiss = true;
          return;
        }
        vantry::KitButton cancel;
        cancel.label = "Cancel";
        cancel.kind = vantry::ButtonKind::quiet;
        if (vantry::kit_button(cancel).clicked) flags.dismiss = true;
        ImGui::SameLine();
        vantry::KitButton write;
        write.label = fmt::format("Write {}", v.reg.name);
        write.glyph = MB_GLYPH("send");
        write.kind = v.live_plant ? vantry::ButtonKind::danger : vantry::ButtonKind::primary;
        // These mirror the tests apply_register_write makes before it queues, with v.sent standing
        // for the stored request. Enter does not pass through this button, so a new condition is
        // needed in both places.
        write.enabled = v.preview.has_value() && v.confirmed && !v.sent;
        if (vantry::kit_button(write).clicked) flags.write_clicked = true;
      });

  RegisterWriteInput input;
  input.close_clicked = close_clicked;
  input.should_close = vantry::dialog_should_close(response);
  input.dismiss = flags.dismiss;
  input.write_clicked = flags.write_clicked;
  input.connect_clicked = flags.connect_clicked;
  auto& events = vantry::kit_events();
  input.enter = events.consume_key_press(GLFW_KEY_ENTER, 0);
  // The call stands left of the || on purpose: the other way round, a press of the main Enter
  // would skip it and leave the keypad's press unconsumed.
  input.enter = events.consume_key_press(GLFW_KEY_KP_ENTER, 0) || input.enter;
  if (!state.shown) {
    // The keys have been consumed by now, so the press that opened the dialog is used up as well
    // as ignored.
    input.enter = false;
    state.shown = true;
  }
  // Enter ends the editing of a text field, so an Enter in the frame where the field lost the
  // focus is taken as typed there. Enter pressed elsewhere does not pull the focus back.
  const bool entered = input.enter && flags.confirmation_drawn && flags.confirmation.lost_focus;
  // The version passed is that of the model this view came from. It becomes revision_at_send,
  // against which later frames decide whether to offer Connect.
  const bool open = apply_register_write(state, v, input, ctx.model.version, ctx.commands, ctx.write_counter, ctx.notice);
  // Enter in the confirmation before it matches writes nothing: the field keeps the keys, those
  // typed right after Enter included, so a wrong name is corrected by typing on.
  if (open && entered && !state.request) vantry::kit_keep_editing(flags.confirmation);
  return open;
}

}  // namespace mb::ui
