// The new-subscription and modify-subscription dialog: three checked values, one action.
#include "dialogs/subscription/subscription_dialog.hpp"

#include <imgui.h>

#include <optional>

#include "korv/text/unicode.hpp"
#include "dialogs/dialog_context.hpp"
#include "dialogs/dialog_frame.hpp"
#include "dialogs/fields.hpp"
#include "dialogs/markup.hpp"
#include "vantry/inputs.hpp"
#include "vantry/kit_fonts.hpp"

namespace opc::ui {

// In Modify mode the title is built from the same string that the name field edits, so it follows
// the typing from one frame to the next.
std::string subscription_dialog_title(const SubscriptionDialog& dialog) {
  return dialog.mode == SubscriptionDialogMode::Create ? "New subscription on " + dialog.server_name
                                                       : "Modify " + dialog.name;
}

// Checks the name, then the publishing interval, then the sampling interval, and stops at the
// first failure, so one message is shown at a time. The dialog itself is not changed: the trimmed
// name goes into the action while the field keeps its text.
std::expected<OpcUiAction, std::string> check_subscription_dialog(const SubscriptionDialog& dialog) {
  const std::string name(korv::text::trim_white_space(dialog.name));
  if (name.empty()) return std::unexpected(std::string("Give the subscription a name."));
  const auto publishing = parse_publishing_interval(dialog.publishing_text);
  if (!publishing) return std::unexpected(std::string(publishing_interval_message));
  const auto sampling = parse_sampling_interval(dialog.sampling_text);
  if (!sampling) return std::unexpected(std::string(sampling_interval_message));
  const bool create = dialog.mode == SubscriptionDialogMode::Create;
  // Both intervals can be dereferenced here because the returns above have ruled out failed
  // parses. A new subscription takes the connection and the items to monitor; a modification takes
  // the subscription's number instead, and the items are not sent.
  if (create) return action::CreateSubscription{dialog.connection, name, *publishing, *sampling, dialog.items};
  return action::SaveSubscriptionSettings{dialog.connection, dialog.subscription, name, *publishing, *sampling};
}

// Collects the clicks and Enter while drawing, then validates after the dialog is drawn. A true
// result keeps the dialog open; false closes it, either cancelled or with its action queued.
bool subscription_dialog_frame(SubscriptionDialog& dialog, DialogContext& context) {
  const vantry::Palette pal = vantry::kit_theme();
  const bool create = dialog.mode == SubscriptionDialogMode::Create;
  const vantry::DialogSettings settings =
      dialog_frame_settings("new-subscription", subscription_dialog_title(dialog),
                        create ? vantry::icon_glyph("plus").view() : vantry::icon_glyph("sliders-horizontal").view(),
                        pal[vantry::Role::text_muted], 480);
  bool close_clicked = false;
  std::optional<vantry::Response> entered;  // the name field, when Enter in it asked to submit
  FooterClicks clicks;
  const vantry::ModalResponse response = vantry::kit_dialog(
      settings, close_clicked,
      [&] {
        dialog_field_label("Name", vantry::kit_font_medium(12), pal[vantry::Role::text]);
        // Asks for focus just before the name field is drawn, as ImGui gives it to the next
        // widget, and only once; asking in each frame would pull the keys back from the interval
        // fields.
        if (dialog.focus_pending) {
          ImGui::SetKeyboardFocusHere();
          dialog.focus_pending = false;
        }
        const vantry::Response field =
            vantry::kit_text_field(dialog.name, "Line 3 pumps", false, ImGui::GetContentRegionAvail().x);
        // Typing in the name removes the last refusal, so the hint returns until the next
        // submission.
        if (field.changed) dialog.error.reset();
        if (field.lost_focus && enter_pressed()) entered = field;
        // Drawn before the error is read below, and given the error as well, so the message shown
        // is the one that stands after these fields have run.
        subscription_interval_fields(dialog.publishing_text, dialog.sampling_text, dialog.error);
        if (dialog.error)
          dialog_error_hint(*dialog.error);
        else if (create)
          dialog_hint(vantry::icon_glyph("info").view(),
                      "CreateSubscription with the connection's keep-alive and lifetime counts; the server may revise "
                      "the interval. The sampling interval is what the items added to it ask for; `-1` follows the "
                      "publishing interval.",
                      std::nullopt);
        else
          dialog_hint(vantry::icon_glyph("info").view(),
                      "A new interval is sent with ModifySubscription; the sampling interval applies to the items "
                      "added from now on.",
                      std::nullopt);
      },
      [&] {
        clicks = primary_and_cancel(footer_button(create ? "Create subscription" : "Apply", vantry::ButtonKind::primary));
      });
  // Closing comes before the checks, so a cancelled dialog neither shows an error nor queues an
  // action.
  if (close_clicked || clicks.cancel || vantry::dialog_should_close(response)) return false;
  if (!clicks.primary && !entered) return true;
  auto checked = check_subscription_dialog(dialog);
  if (!checked) {
    dialog.error = std::move(checked.error());
    // Refused on Enter: the name field keeps the keys, those typed right after Enter included.
    if (entered) vantry::kit_keep_editing(*entered);
    return true;
  }
  // The change is only queued here. The dialog closes at once and does not wait for the action's
  // result.
  context.actions.push_back(std::move(*checked));
  return false;
}

}  // namespace opc::ui
