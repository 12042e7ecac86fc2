/*
 * Maps a connection's state to the notes under its explorer row. connection_row_notes looks the
 * connection up and switches on its state; a connected one goes to active_notes, which also reads
 * the model's notices, while the other states push fixed notes, some with a button. The three
 * small builders above the switch fill the same record and differ only in whether it gets a badge
 * or an action. The order of the pushes is the order of display.
 */
#include "explorer/row_notes.hpp"

#include <algorithm>

#include "actions/slots.hpp"
#include "vantry/kit_fonts.hpp"

namespace opc::ui {
namespace {

constexpr std::string_view no_security = "No security: traffic is neither signed nor encrypted";

korv::RowNote note(std::string text, std::string_view glyph, korv::Tone tone) {
  korv::RowNote n;
  n.text = std::move(text);
  n.icon = std::string(glyph);
  n.tone = tone;
  return n;
}
korv::RowNote badged(std::string text, std::string badge, std::string_view glyph, korv::Tone tone) {
  korv::RowNote n = note(std::move(text), glyph, tone);
  n.badge = std::move(badge);
  return n;
}
// The action is a text made of a verb, a colon and the connection id, such as "review:" or
// "connect:" followed by the id; whatever handles the button has to split it the same way.
korv::RowNote with_action(std::string text, std::string label, std::string action, std::string_view glyph) {
  korv::RowNote n = note(std::move(text), glyph, korv::Tone::neutral);
  n.action_label = std::move(label);
  n.action = std::move(action);
  return n;
}

// The mode is counted from 0 for none, 1 for signing and 2 for signing with encryption, which is
// one less than the values of MessageSecurityMode in OPC UA. For other values the policy name is
// left out. The escaped bytes are a middle dot in UTF-8.
std::string security_text(const LiveConnection& c) {
  if (c.security_mode == 2) return c.policy + " \xC2\xB7 Sign & Encrypt";
  if (c.security_mode == 1) return c.policy + " \xC2\xB7 Sign";
  return "No security";
}

// Gives up to three notes: the problem count, one note on the write guard or missing security, and
// the session line, which is pushed in every case.
void active_notes(const LiveModel& model, const LiveConnection& c, std::vector<korv::RowNote>& out) {
  std::size_t problems = 0;
  bool error = false;
  for (const ConnectionNotice& n : model.notices) {
    // Information notices and those of other connections do not count. Two warnings and one error
    // give "3 problems" in the danger tone; without the error the tone would be warning.
    if (n.connection != c.id || n.severity == korv::Severity::info) continue;
    ++problems;
    if (n.severity == korv::Severity::error) error = true;
  }
  if (problems > 0) {
    out.push_back(note(std::to_string(problems) + " problems", vantry::icon_glyph("alert-triangle").view(),
                       error ? korv::Tone::danger : korv::Tone::warning));
  }
  // Only one of these is shown, and the write guard comes before the security. A read-only
  // connection without security therefore lacks the open lock note, but its session line below
  // still says "No security".
  if (c.write_guard == WriteGuard::LivePlant) {
    out.push_back(note("Live plant: writes and calls ask for the node name", vantry::icon_glyph("lock").view(),
                       korv::Tone::neutral));
  } else if (c.write_guard == WriteGuard::ReadOnly) {
    out.push_back(note("Read-only: writes and method calls are hidden", vantry::icon_glyph("eye").view(),
                       korv::Tone::neutral));
  } else if (c.security_mode == 0) {
    out.push_back(note(std::string(no_security), vantry::icon_glyph("lock-open").view(), korv::Tone::neutral));
  }
  out.push_back(note(std::string(c.bench ? "Serving" : "Session active") + " \xC2\xB7 " + security_text(c),
                     vantry::icon_glyph("minus").view(), c.bench ? korv::Tone::highlighted : korv::Tone::good_second));
}

// Shared by the untrusted and rejected states, so that both lead to the same review action.
korv::RowNote review_note(const LiveConnection& c) {
  return with_action("Review certificate", "Review", "review:" + c.id, vantry::icon_glyph("eye").view());
}

}  // namespace

std::vector<korv::RowNote> connection_row_notes(const LiveModel& model, std::string_view id) {
  std::vector<korv::RowNote> out;
  const LiveConnection* c = find_connection(model, id);
  if (c == nullptr) return out;
  switch (c->state) {
    case StateCode::Connected: active_notes(model, *c, out); break;
    case StateCode::Untrusted:
      out.push_back(badged("Server certificate not trusted yet", "untrusted", vantry::icon_glyph("shield-alert").view(),
                           korv::Tone::warning));
      out.push_back(review_note(*c));
      break;
    case StateCode::Rejected:
      out.push_back(badged("Bad_SecurityChecksFailed: the server most likely does not trust this client yet", "rejected",
                           vantry::icon_glyph("shield-close").view(), korv::Tone::danger));
      out.push_back(review_note(*c));
      break;
    case StateCode::LoginRefused:
      out.push_back(badged("ActivateSession refused the user token", "login refused", vantry::icon_glyph("user-2").view(),
                           korv::Tone::danger));
      break;
    case StateCode::Connecting:
      out.push_back(badged("Opening the session", "connecting", vantry::icon_glyph("loader-2").view(), korv::Tone::warning));
      break;
    case StateCode::Failed:
      // The recorded failure text is shown when there is one, and the general sentence otherwise.
      out.push_back(badged(c->failure.value_or("The connection failed"), "failed", vantry::icon_glyph("unplug").view(),
                           korv::Tone::danger));
      break;
    // The remaining states count as not connected. A bench connection gets just its start note and
    // leaves before the offline notes.
    default:
      if (c->bench) {
        out.push_back(with_action("Start the simulator and connect to it", "Start", "connect:" + c->id,
                                  vantry::icon_glyph("play").view()));
        break;
      }
      // The missing security is already told before the user connects, ahead of the offline badge.
      if (c->security_mode == 0)
        out.push_back(note(std::string(no_security), vantry::icon_glyph("lock-open").view(), korv::Tone::neutral));
      out.push_back(badged("Not connected", "offline", vantry::icon_glyph("minus").view(), korv::Tone::neutral));
      // The row's one-click way to connect a saved connection.
      out.push_back(with_action("Connect", "Connect", "connect:" + c->id, vantry::icon_glyph("plug").view()));
      break;
  }
  return out;
}

}  // namespace opc::ui
