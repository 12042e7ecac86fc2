// The Acknowledge or Confirm prompt of a live plant: what will be sent, and the source name to
// type before it goes.
#include "dialogs/alarm_prompt/alarm_prompt.hpp"

#include <imgui.h>

#include <optional>

#include <fmt/format.h>

#include "korv/text/unicode.hpp"
#include "dialogs/dialog_context.hpp"
#include "dialogs/dialog_frame.hpp"
#include "dialogs/fields.hpp"
#include "vantry/inputs.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/paint.hpp"
#include "vantry/response.hpp"
#include "vantry/rows.hpp"

namespace opc::ui {

std::string_view alarm_verb(const ConditionMethodRequest& call) { return call.confirm ? "Confirm" : "Acknowledge"; }

std::string alarm_prompt_title(const AlarmPrompt& prompt) {
  return fmt::format("{} {} on {}?", alarm_verb(prompt.call), prompt.call.name, prompt.connection_name);
}

std::string alarm_sends_text(const ConditionMethodRequest& call) {
  // The verb and the method's NodeId follow the same flag, so the text can't pair Confirm with the
  // Acknowledge method.
  std::string out = fmt::format("{} {} \xC2\xB7 EventId ", alarm_verb(call), call.confirm ? "i=9113" : "i=9111");
  // Two digits for each byte, zero-padded: without the padding 0a would shrink to "a" and the id
  // could not be read back byte by byte.
  for (std::uint8_t b : call.event_id) out += fmt::format("{:02x}", b);
  return out;
}

// Only a zero-length comment reads "none"; one made of spaces is shown as those spaces between
// quotes.
std::string alarm_comment_text(std::string_view comment) {
  return comment.empty() ? std::string("none") : fmt::format("\"{}\"", comment);
}

// Asked twice in a frame: to enable the send button, and again before the action is queued,
// because Enter does not go through the button.
bool alarm_prompt_ready(const AlarmPrompt& prompt) { return vantry::confirm_typed_name(prompt.typed, prompt.call.source_name); }

OpcUiAction alarm_send_action(const AlarmPrompt& prompt) {
  // Confirmed: the dispatcher sends it without asking again.
  return action::ConditionMethod{prompt.call.conn, prompt.call, true};
}

namespace {

// Draws one value as an item at least 20 high, with the text centred in it: a 14-high text starts
// 3 down, and a 34-high one takes 34 and starts at the top. A wrap of 0 means a single unwrapped
// layout.
void text_value(std::string_view text, vantry::FontId font, vantry::Color color, float wrap = 0) {
  const vantry::Galley g = wrap > 0 ? vantry::kit_layout_wrapped(text, font, color, wrap)
                                    : vantry::kit_layout_plain(text, font, color);
  const vantry::Response r = vantry::kit_allocate({std::max(g.size.x, 1.0f), std::max(g.size.y, 20.0f)},
                                                  ImGui::GetID(("##value:" + std::string(text)).c_str()), vantry::Sense::hover);
  vantry::paint_galley(vantry::Painter::window(), {r.rect.Min.x, r.rect.Min.y + std::max(20 - g.size.y, 0.0f) / 2}, g);
}

}  // namespace

bool alarm_prompt_frame(AlarmPrompt& prompt, DialogContext& context) {
  const vantry::Palette pal = vantry::kit_theme();
  const bool confirm = prompt.call.confirm;
  const vantry::DialogSettings settings = dialog_frame_settings(
      "acknowledge", alarm_prompt_title(prompt), vantry::icon_glyph("alert-triangle").view(), pal[vantry::Role::danger], 480);
  bool close_clicked = false;
  std::optional<vantry::Response> entered;  // the typing field, when Enter in it asked to send
  FooterClicks clicks;
  const vantry::ModalResponse response = vantry::kit_dialog(
      settings, close_clicked,
      [&] {
        // Only the horizontal spacing becomes 6; the vertical one is passed on unchanged. The push
        // must be matched by the pop below, before the confirm box is laid out.
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(6, ImGui::GetStyle().ItemSpacing.y));
        detail_row_caption("Server");
        {
          const vantry::Response badge =
              vantry::kit_allocate({14, 20}, ImGui::GetID("##prompt-badge"), vantry::Sense::hover);
          // The 14-high badge sits 3 below the top of its 20-high item, which centres it beside
          // the name that text_value draws on the same line.
          const ImVec2 at{badge.rect.Min.x, badge.rect.Min.y + 3};
          vantry::kit_badge(vantry::Painter::window(), ImRect(at, {at.x + 14, at.y + 14}), prompt.color, prompt.initials, 1);
          ImGui::SameLine(0, 6);
          text_value(prompt.connection_name, vantry::kit_font_medium(12), pal[vantry::Role::text]);
        }
        detail_row_caption("Condition");
        text_value(prompt.call.name, vantry::kit_font_medium(12), pal[vantry::Role::text]);
        ImGui::SameLine(0, 6);
        text_value(prompt.call.source_name, vantry::monospace(12), pal[vantry::Role::text_faint]);
        detail_row_caption("Message");
        // The message is the one value that wraps. The width is held at 1 or more because
        // text_value takes 0 as "do not wrap".
        text_value(prompt.call.message, vantry::proportional(12), pal[vantry::Role::text_muted],
                   std::max(ImGui::GetContentRegionAvail().x, 1.0f));
        detail_row_caption("Sends");
        text_value(alarm_sends_text(prompt.call), vantry::monospace(11), pal[vantry::Role::text_muted]);
        detail_row_caption("Comment");
        text_value(alarm_comment_text(prompt.call.comment), vantry::proportional(12), pal[vantry::Role::text_muted]);
        ImGui::PopStyleVar();
        // The confirm box lays out its sentence as an item of its own before the typing field,
        // so the focus goes one item further than the next.
        if (prompt.focus_pending) {
          ImGui::SetKeyboardFocusHere(1);
          prompt.focus_pending = false;
        }
        const vantry::ConfirmResult typed = vantry::kit_confirm_by_typing(
            prompt.color, prompt.initials, prompt.connection_name, "is a live plant", prompt.call.source_name, prompt.typed);
        // Losing the focus alone could be a click elsewhere or Tab, so Enter is needed as well.
        // The response is copied out of the lambda, since the code after the dialog needs it to
        // give the field its keys back.
        if (typed.response.lost_focus && enter_pressed()) entered = typed.response;
      },
      [&] {
        vantry::KitButton send = footer_button(std::string(alarm_verb(prompt.call)), vantry::ButtonKind::danger,
                                               alarm_prompt_ready(prompt));
        send.glyph = std::string(confirm ? vantry::icon_glyph("check-check").view() : vantry::icon_glyph("check").view());
        clicks = primary_and_cancel(send);
      });
  // Closing wins over sending when both happen in one frame: the function returns before anything
  // is queued.
  if (close_clicked || clicks.cancel || vantry::dialog_should_close(response)) return false;
  // The disabled button holds back clicks, but not Enter, so the typed name is checked again for
  // both.
  if ((clicks.primary || entered) && alarm_prompt_ready(prompt)) {
    context.actions.push_back(alarm_send_action(prompt));
    return false;
  }
  // Enter before the typed name matches sends nothing, and the field keeps the keys: those
  // typed right after Enter go on into it.
  if (entered) vantry::kit_keep_editing(*entered);
  return true;
}

}  // namespace opc::ui
