// The write and call confirmations: the phases of a write, the typed live-plant name, the
// hand-off of a call, and their windows.
#include <imgui.h>

#include "korv/text/unicode.hpp"
#include "dialogs/dialog_frame.hpp"
#include "dialogs/write_confirm/write_confirm.hpp"
#include "views/node/call_view.hpp"
#include "vantry/dialog.hpp"
#include "vantry/inputs.hpp"
#include "vantry/kit_fonts.hpp"
#include "dialogs/write_confirm/rows.hpp"

namespace opc::ui {

WriteState write_phase(const WriteRecord& record) { return record.state; }

// A record without a parsed value can't be sent. For a live plant the typed text must also match
// the node's display name.
bool write_confirmable(const WriteRecord& record, const WriteConfirmView& view) {
  if (record.state != WriteState::Waiting || !record.value) return false;
  return !view.party.live_plant || vantry::confirm_typed_name(view.typed, record.display_name);
}

// Encodes again only when the value differs from the one last encoded, so drawing each frame is
// cheap. The reference points into the view and shows the new block after the next change.
const VariantBlock& confirm_variant(WriteConfirmView& view, const VariantValue& value) {
  if (view.variant_of != value) {
    view.variant = variant_block_of(value);
    view.variant_of = value;
  }
  return view.variant;
}

// Returns whether the window stays open. While the write is Confirmed or InFlight, close and
// cancel are ignored, so the user sees how it ends; Done closes in any state.
bool step_write_confirm(WriteRecord& record, const WriteConfirmView& view, const ConfirmClicks& clicks) {
  const bool busy = record.state == WriteState::Confirmed || record.state == WriteState::InFlight;
  // With InFlight and a close click, the first part is true through `busy` and the others hold, so
  // the window stays. With Waiting the same click makes the first part false.
  const bool stays = (!clicks.close || busy) && !clicks.done && !(clicks.cancel && !busy);
  // A close in the same frame wins over send. Send is checked again here, so it does not rest on
  // the button having been disabled; only the state changes, and the write itself is not started
  // here.
  if (stays && clicks.send && write_confirmable(record, view)) record.state = WriteState::Confirmed;
  return stays;
}

// Without a form no running call is known, and only the live-plant rule applies. With one, a call
// that is calling, queued or in flight blocks a second.
bool call_confirmable(const CallConfirm& call, const CallForm* form) {
  if (form && (form->calling || form->queued || form->in_flight)) return false;
  return !call.party.live_plant || vantry::confirm_typed_name(call.typed, call.method_name);
}

// Gives nothing unless the object is known, the method's target is Ready, a form exists and its
// inputs parse. The result holds its own parsed values, so later typing in the form does not
// change the call being confirmed.
std::optional<CallConfirm> call_confirm_of(const WriteCallState& state, const PendingCallConfirmation& pending,
                                           const LiveConnection& connection, ConfirmParty party) {
  if (!pending.object) return std::nullopt;
  const TargetKey key{pending.connection, pending.method};
  const auto target = state.method_targets.find(key);
  const auto form = state.call_forms.find(key);
  if (target == state.method_targets.end() || form == state.call_forms.end()) return std::nullopt;
  const auto* ready = std::get_if<MethodTargetReady>(&target->second);
  if (ready == nullptr) return std::nullopt;
  const std::vector<std::string>& texts = form->second.input_texts;
  ParsedInputs parsed = parse_call_inputs(ready->inputs, texts);
  // There must be one value per declared input, because values and arguments are matched by
  // position.
  if (!parsed.valid || parsed.values.size() != ready->inputs.size()) return std::nullopt;
  CallConfirm call;
  call.party = std::move(party);
  call.connection = pending.connection;
  call.object = *pending.object;
  call.object_name = node_display_name(connection, call.object, std::nullopt);
  call.method = pending.method;
  call.method_name = node_display_name(connection, call.method, std::nullopt);
  call.inputs = std::move(parsed.values);
  // Shows the text as typed, trimmed, beside the argument's name and type; the parsed values are
  // what gets queued.
  for (std::size_t i = 0; i < ready->inputs.size(); ++i)
    call.shown_inputs.push_back({ready->inputs[i].argument.name, std::string(korv::text::trim_white_space(texts[i])),
                                 argument_type_text(ready->inputs[i])});
  return call;
}

// Hands over the stored values, then marks the pending confirmation Queued, but only if it is for
// the same connection and method. Another method's confirmation is left as it is.
void queue_method_call(WriteCallState& state, const CallConfirm& call) {
  queue_method_call(state, TargetKey{call.connection, call.method}, call.object, call.inputs, call.method_name,
                    call.party.name);
  if (state.pending_call && state.pending_call->connection == call.connection && state.pending_call->method == call.method)
    state.pending_call->state = CallConfirmState::Queued;
}

// Close and cancel come before send, so a frame with both queues nothing. A send that is not
// allowed keeps the window open.
bool step_call_confirm(WriteCallState& state, const CallConfirm& call, const ConfirmClicks& clicks) {
  if (clicks.close || clicks.cancel) return false;
  if (!clicks.send) return true;
  // Looked up at the click, so a call started from the form in the meantime still blocks this one.
  const auto form = state.call_forms.find(TargetKey{call.connection, call.method});
  if (!call_confirmable(call, form == state.call_forms.end() ? nullptr : &form->second)) return true;
  queue_method_call(state, call);
  return false;
}

// Draws first and acts last: the buttons only fill `clicks`, and step_write_confirm applies them
// once the dialog is drawn. A state change therefore shows from the next frame, as `phase` was
// read at the start.
bool write_confirm_window(WriteRecord& record, WriteConfirmView& view) {
  const vantry::Palette pal = vantry::kit_theme();
  const WriteState phase = write_phase(record);
  // Must come before the rows are drawn, since draw_write_rows paints view.variant without
  // checking that it belongs to this value.
  if (record.value) confirm_variant(view, *record.value);
  vantry::DialogSettings settings = dialog_frame_settings(
      "write-confirm", "Write " + record.display_name + "?", vantry::icon_glyph("send").view(),
      view.party.live_plant ? pal[vantry::Role::danger] : pal[vantry::Role::text_muted], 520);
  settings.title_job = confirm_title_job("Write ", record.display_name, "?", pal[vantry::Role::text]);
  ConfirmClicks clicks;
  const vantry::ModalResponse response = vantry::kit_dialog(
      settings, clicks.close,
      [&] {
        draw_write_rows(record, view);
        draw_confirm_notes(write_notes(record, view.warning));
        if (view.party.live_plant && phase == WriteState::Waiting)
          vantry::kit_confirm_by_typing(view.party.color, view.party.initials, view.party.name, "is a live plant",
                                        record.display_name, view.typed);
      },
      [&] {
        // A finished write offers only Done; returning early leaves send and cancel false.
        if (phase == WriteState::Finished) {
          clicks.done = vantry::kit_button(footer_button("Done", vantry::ButtonKind::primary)).clicked;
          return;
        }
        const bool busy = phase == WriteState::Confirmed || phase == WriteState::InFlight;
        vantry::KitButton send = footer_button("Write " + record.display_name,
                                               view.party.live_plant ? vantry::ButtonKind::danger : vantry::ButtonKind::primary,
                                               write_confirmable(record, view));
        send.glyph = std::string(vantry::icon_glyph("send").view());
        // Cancel is offered only while the write has not been confirmed, matching the rule in
        // step_write_confirm.
        const FooterClicks f = primary_and_cancel(send, !busy);
        clicks.send = f.primary;
        clicks.cancel = f.cancel;
      });
  const bool busy = phase == WriteState::Confirmed || phase == WriteState::InFlight;
  // While busy the closing rule is not asked, so Escape stays with the window.
  if (!busy && vantry::dialog_should_close(response)) clicks.close = true;
  return step_write_confirm(record, view, clicks);
}

// Unlike a write, a call has no busy phase here: the window closes once the call is queued, and
// its progress is not shown in it.
bool call_confirm_window(WriteCallState& state, CallConfirm& call) {
  const vantry::Palette pal = vantry::kit_theme();
  vantry::DialogSettings settings =
      dialog_frame_settings("call-confirm", "Call " + call.method_name + " on " + call.object_name + "?",
                        vantry::icon_glyph("function-square").view(), pal[vantry::Role::danger], 520);
  settings.title_job = confirm_title_job("Call ", call.method_name, " on " + call.object_name + "?", pal[vantry::Role::text]);
  const auto form = state.call_forms.find(TargetKey{call.connection, call.method});
  // Worked out before the body is drawn, so a name completed in this frame enables the button in
  // the next one.
  const bool ready = call_confirmable(call, form == state.call_forms.end() ? nullptr : &form->second);
  ConfirmClicks clicks;
  const vantry::ModalResponse response = vantry::kit_dialog(
      settings, clicks.close,
      [&] {
        draw_call_rows(call);
        if (call.party.live_plant)
          vantry::kit_confirm_by_typing(call.party.color, call.party.initials, call.party.name, "is a live plant",
                                        call.method_name, call.typed);
      },
      [&] {
        vantry::KitButton send = footer_button("Call " + call.method_name, vantry::ButtonKind::danger, ready);
        send.glyph = std::string(vantry::icon_glyph("play").view());
        const FooterClicks f = primary_and_cancel(send);
        clicks.send = f.primary;
        clicks.cancel = f.cancel;
      });
  if (vantry::dialog_should_close(response)) clicks.close = true;
  // Checks the form and the typed name again before queueing, whatever `ready` said.
  return step_call_confirm(state, call, clicks);
}

}  // namespace opc::ui
