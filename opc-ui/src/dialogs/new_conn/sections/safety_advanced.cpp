// The Safety section's four guards, live plant and read-only excluding each other, and the
// Advanced section's session and transport numbers in rows of two columns.
#include <algorithm>

#include <imgui.h>

#include "dialogs/fields.hpp"
#include "dialogs/new_conn/sections.hpp"
#include "vantry/choices.hpp"

namespace opc::ui {

// The switches write straight into the form's Safety, and each call tells whether its value
// changed in this frame. The two rival switches are settled only after both have been drawn, so
// the one being cleared may show its old state for that one frame.
void safety_section(ConnectionEditor& editor) {
  Safety& s = editor.form->safety;
  ImGui::Dummy({1, 4});
  caption_with_note("Guards for this connection");
  // Takes 6 points off the gap the item spacing leaves below the caption, so that it reads as the
  // heading of the first switch.
  ImGui::SetCursorPosY(ImGui::GetCursorPosY() - 6);
  const bool live_changed =
      vantry::kit_switch(s.live_plant, "Live plant",
                         "Writes and method calls ask for the node's name; the connection colour tints the toolbar and "
                         "status bar")
          .changed;
  const bool read_only_changed =
      vantry::kit_switch(s.read_only, "Read-only", "Hide every write, method call and acknowledge for this connection").changed;
  // The switch just turned on wins. With read-only on, turning live plant on clears read_only, and
  // the other way round. Turning one off touches nothing else, so both can be off, which
  // section_rows shows as "standard".
  if (read_only_changed && s.read_only) s.live_plant = false;
  if (live_changed && s.live_plant) s.read_only = false;
  vantry::kit_switch(s.read_back, "Read back after write", "Read Value with MaxAge 0 after each write and compare");
  vantry::kit_switch(s.confirm_writes, "Confirm every write", "Show the Variant and the node before sending, even on the bench");
}

void advanced_section(ConnectionEditor& editor, EditorWork& work, float width) {
  ConnectionForm& f = *editor.form;
  // Gives the first finding for a field, or nothing. The view points into the message held by
  // work.errors, so that vector must not change while a row still uses the result.
  const auto error = [&](FormField field) -> std::optional<std::string_view> {
    for (const FormError& e : work.errors)
      if (e.field == field) return std::string_view(e.message);
    return std::nullopt;
  };
  // Ties the form's own text to its placeholder, its id and its present finding. The placeholder
  // is only a hint; an empty text stays empty in the form.
  const auto field = [&](std::string& text, std::string_view hint, FormField id) { return PairField{text, hint, id, error(id)}; };
  // The rows only note here which fields were typed in. Erasing findings inside a row would pull
  // the message away from under a PairField that still has to draw it, so the erasing waits until
  // the last row is done.
  std::vector<FormField> edited;
  const auto row = [&](const std::function<void(float)>& left, const std::function<void(float)>& right) {
    two_column_row(width, left, right);
  };
  row([&](float column) {
        form_field_row(edited, "Session timeout (minutes)", field(f.session_timeout_min, "60", FormField::SessionTimeout),
                       "The server may revise it down", column);
      },
      [&](float column) {
        form_field_row(edited, "Request timeout (seconds)", field(f.request_timeout_s, "10", FormField::RequestTimeout),
                       "TimeoutHint in every RequestHeader", column);
      });
  row([&](float column) {
        form_field_row(edited, "Default publishing interval (ms)",
                       field(f.publishing_ms, "500", FormField::PublishingInterval),
                       "For subscriptions made without their own", column);
      },
      [&](float column) {
        // Two fields share one caption and one help line here but keep separate ids, so a bad
        // lifetime count marks the right field alone, and typing in one leaves the other's finding
        // standing.
        form_pair_row(edited, "Keep-alive / lifetime count", field(f.keep_alive_count, "10", FormField::KeepAliveCount),
                      field(f.lifetime_count, "30", FormField::LifetimeCount), "Lifetime at least 3 \xC3\x97 keep-alive",
                      column);
      });
  row([&](float column) {
        form_field_row(edited, "Max message size (MB)", field(f.max_message_mb, "16", FormField::MaxMessageSize),
                       "The largest message sent or accepted", column);
      },
      [&](float column) {
        form_pair_row(edited, "Reconnect pause, first / longest (s)",
                      field(f.reconnect_initial_s, "1", FormField::ReconnectInitial),
                      field(f.reconnect_max_s, "30", FormField::ReconnectMax),
                      "Doubles from the first pause to the longest", column);
      });
  row([&](float column) {
        form_field_row(edited, "Locale", field(f.locales, "en", FormField::Locales),
                       "LocaleIds for DisplayName and Description, in order of preference, separated by commas", column);
      },
      [&](float column) {
        form_field_row(edited, "Secure channel lifetime (minutes)",
                       field(f.channel_lifetime_min, "60", FormField::ChannelLifetime),
                       "Renewed at 75 %; the server may revise it", column);
      });
  // A field typed in loses its finding from the next frame on.
  for (const FormField id : edited) std::erase_if(work.errors, [&](const FormError& e) { return e.field == id; });
}

}  // namespace opc::ui
