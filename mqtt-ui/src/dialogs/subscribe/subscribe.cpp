// The subscribe dialog's checks, the subscription it makes and saves, and its frame.
#include "dialogs/subscribe/subscribe.hpp"

#include <algorithm>
#include <set>

#include <imgui.h>

#include "dialogs/rows.hpp"
#include "korv/text/unicode.hpp"
#include "mqtt/encode.hpp"
#include "mqtt/topic.hpp"
#include "views/common/glyph.hpp"
#include "vantry/buttons.hpp"
#include "vantry/choices.hpp"
#include "vantry/dialog.hpp"
#include "vantry/inputs.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/text.hpp"
#include "views/common/draw.hpp"

namespace mqtt::ui {

// Turns the dialog's state into a checked filter and, on a press, into an engine command and a
// saved record. subscribe_dialog draws one frame: the check runs first and feeds the help line and
// the button, and a press goes through subscribe_made, which repeats the check to get the trimmed
// filter, and then save_subscription. The list of profiles is changed in place, while the command
// is handed back in the output for the caller to pass on.
SubscribeCheck subscribe_check(const SubscribeDialogState& state, const MqttProfile& profile) {
  SubscribeCheck out;
  // The field keeps the text as typed; the trimmed copy is what gets validated, compared,
  // subscribed and saved, so " a/b " counts as "a/b".
  out.filter = std::string(korv::text::trim_white_space(state.filter));
  if (auto parsed = mqtt::validate_topic_filter(out.filter); !parsed) {
    // A shared-subscription refusal is shown by its own sentence, without the form's prefix.
    const mqtt::TopicError& e = parsed.error();
    out.problem = e.kind == mqtt::TopicError::Kind::Shared ? std::string(e.shared_text) : e.text();
  }
  out.duplicate = std::any_of(profile.subs.begin(), profile.subs.end(), [&](const Sub& s) { return s.filter == out.filter; });
  out.enabled = !out.problem && !out.duplicate;
  // An empty field shows the hint instead of an error, though a problem still keeps the button
  // disabled. When a filter is both refused and a duplicate, the refusal is the text shown.
  if (!state.filter.empty() && out.problem) {
    out.help = *out.problem;
    out.help_danger = true;
  } else if (out.duplicate) {
    out.help = std::string(duplicate_filter_text);
    out.help_danger = true;
  } else {
    out.help = std::string(filter_hint_line);
  }
  return out;
}

std::uint32_t next_subscription_id(const std::vector<Sub>& subs) {
  if (subs.empty()) return 1;
  std::uint32_t largest = 0;
  for (const Sub& s : subs) largest = std::max(largest, s.id);
  // Gaps are not refilled while there is room above: ids 1, 2 and 7 give 8. Once the largest id
  // sits at the limit, the search below takes the first gap, so 1, 2 and 268,435,455 give 3.
  if (largest < mqtt::max_variable_byte_integer) return largest + 1;
  std::set<std::uint32_t> used;
  for (const Sub& s : subs) used.insert(s.id);
  // Starts at 1 because MQTT 5 does not allow a Subscription Identifier of 0. The loop ends
  // because n used ids leave at least one of 1 to n+1 free.
  std::uint32_t id = 1;
  while (used.contains(id)) ++id;
  return id;
}

// Builds both results without looking at check.enabled, so the caller has to gate the press on it.
// The id is taken from profile.subs as it stands, so this must run before the new subscription is
// added there.
SubscribeMade subscribe_made(const SubscribeDialogState& state, const MqttProfile& profile) {
  const SubscribeCheck check = subscribe_check(state, profile);
  SubscribeMade out;
  out.saved.id = next_subscription_id(profile.subs);
  out.saved.filter = check.filter;
  out.saved.note = std::string(korv::text::trim_white_space(state.note));
  out.saved.nl = state.no_local;
  out.saved.rap = state.retain_as_published;
  out.saved.qos = state.qos;
  out.saved.rh = state.retain_handling;
  out.command.conn = state.connection;
  out.command.request.filter = check.filter;
  // Subscription Identifiers exist only from MQTT 5 on. A 3.1.1 request goes without one, while
  // the saved record still gets its id.
  if (profile.version == mqtt::MqttVersion::V5) out.command.request.id = out.saved.id;
  // The saved record keeps the numbers as chosen, but the request is held to values the protocol
  // has: a QoS above 2 becomes 0, and a Retain Handling above 1 becomes 2.
  out.command.request.opts.qos = static_cast<mqtt::QoS>(state.qos <= 2 ? state.qos : 0);
  out.command.request.opts.no_local = state.no_local;
  out.command.request.opts.retain_as_published = state.retain_as_published;
  out.command.request.opts.retain_handling = state.retain_handling <= 1 ? state.retain_handling : 2;
  return out;
}

void save_subscription(const MqttProfile& profile, const Sub& saved, std::vector<MqttProfile>& profiles,
                       const ProfilesSaver& save, std::vector<korv::WorkbenchRequest>& requests) {
  // The copy is finished before the list is touched and profile is not read afterwards, so profile
  // may itself be an element of profiles even though push_back can reallocate.
  MqttProfile copy = clone_connection_profile(profile);
  copy.subs.push_back(saved);
  auto slot = std::find_if(profiles.begin(), profiles.end(), [&](const MqttProfile& p) { return p.id == copy.id; });
  if (slot != profiles.end()) *slot = std::move(copy);
  else profiles.push_back(std::move(copy));
  if (auto written = save(profiles); !written)
    requests.push_back(korv::request::Notice{"Not saved", written.error(), MQ_GLYPH("circle-x"), korv::ToastKind::by_glyph});
}

SubscribeDialogOutput subscribe_dialog(SubscribeDialogState& state, const MqttProfile& profile,
                                       std::vector<MqttProfile>& profiles, std::vector<korv::WorkbenchRequest>& requests,
                                       const ProfilesSaver& save) {
  static constexpr auto filter_icon = vantry::icon_glyph("list-filter");
  static constexpr auto plus = vantry::icon_glyph("plus");
  const vantry::Palette pal = vantry::kit_theme();
  // Computed before the fields are drawn, so text edited in this frame changes the help line and
  // the button from the next frame on.
  const SubscribeCheck check = subscribe_check(state, profile);

  vantry::DialogSettings settings;
  settings.id = "mq-subscribe-" + state.connection;
  settings.title = "Subscribe";
  settings.width = dialog_width(520);
  settings.glyph = vantry::DialogGlyph{std::string(filter_icon.view()), pal[vantry::Role::link]};
  // The callbacks only set these flags; the list is changed and the command built after kit_dialog
  // has returned.
  bool close_clicked = false, pressed = false, closing = false;
  const vantry::ModalResponse response = vantry::kit_dialog(
      settings, close_clicked,
      [&] {
        ImGui::BeginGroup();
        painted_text(profile.name + " \u00b7 ", vantry::proportional(12), pal[vantry::Role::text]);
        ImGui::SameLine(0, 0);
        painted_text(profile.url, vantry::monospace(12), pal[vantry::Role::text_muted]);
        ImGui::EndGroup();
        vantry::kit_text_field(state.filter, "cold/+/compressor/#", true, full_width);
        painted_text(check.help, vantry::proportional(11), check.help_danger ? pal[vantry::Role::danger] : pal[vantry::Role::text_faint]);
        qos_rh_choices(state.qos, state.retain_handling);
        if (profile.version == mqtt::MqttVersion::V5) {
          vantry::kit_switch(state.no_local, "No Local", "This client's own publishes are not sent back");
          vantry::kit_switch(state.retain_as_published, "Retain As Published", "Messages keep the RETAIN flag the publisher set");
        }
        vantry::kit_text_field(state.note, "What it is for (shown in the inspector)", false, full_width);
      },
      [&] {
        vantry::KitButton subscribe;
        subscribe.label = "Subscribe";
        subscribe.glyph = std::string(plus.view());
        subscribe.kind = vantry::ButtonKind::primary;
        subscribe.enabled = check.enabled;
        if (vantry::kit_button(subscribe).clicked && check.enabled) pressed = true;
        ImGui::SameLine();
        if (cancel_button()) closing = true;
      });
  SubscribeDialogOutput out;
  if (pressed) {
    SubscribeMade made = subscribe_made(state, profile);
    out.command = std::move(made.command);
    save_subscription(profile, made.saved, profiles, save, requests);
    // The dialog closes even if the save failed: the notice reports that, and the command is still
    // returned.
    closing = true;
  }
  out.close = closing || close_clicked || vantry::dialog_should_close(response);
  return out;
}

}  // namespace mqtt::ui
