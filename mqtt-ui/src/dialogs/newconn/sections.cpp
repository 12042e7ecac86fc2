// The eight sections of the connection form: General, Broker, Identity, TLS, Last will,
// Sparkplug, Safety, Advanced.
#include <algorithm>
#include <array>
#include <string_view>
#include <utility>
#include <vector>

#include <imgui.h>

#include "dialogs/newconn/form.hpp"
#include "dialogs/newconn/parts.hpp"
#include "model/text/formats.hpp"
#include "views/common/glyph.hpp"
#include "vantry/choices.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/paint.hpp"
#include "vantry/popups.hpp"
#include "views/common/draw.hpp"
#include "views/topics/details_panes.hpp"

namespace mqtt::ui {
namespace {

using Style = NotePart::Style;

// Draws the body of the form's current section and writes edits straight into MqttConnectionForm.
// form_section_body picks one function per section inside an id scope of its own; those functions
// run again each frame, so a switch or choice drawn first decides which fields follow it. Nothing
// is validated here and hidden fields keep their texts, so leaving out what does not apply falls
// to profile_from_form.
void hint(std::string_view text, const vantry::Palette& pal) { form_hint_line(text, pal[vantry::Role::text_faint]); }

// Turns label and value pairs into the kit's segment items and lets segmented_choice work on value
// in place. N comes from the option array, so the item array always has the same length. The
// callers below ignore the result and read the value itself.
template <class T, std::size_t N>
bool segmented(T& value, const std::array<std::pair<const char*, T>, N>& options) {
  std::array<vantry::SegItem<T>, N> items;
  for (std::size_t i = 0; i < N; ++i) {
    items[i].label = options[i].first;
    items[i].value = options[i].second;
  }
  return segmented_choice(value, items);
}

bool same_color(std::string_view a, std::string_view b) {
  // The sizes are compared first because std::equal takes its length from a alone and would read
  // past the end of a shorter b. Only ASCII letters are folded, so "#1E90FF" equals "#1e90ff"
  // under any locale.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

void swatches(std::string& color, const vantry::Palette& pal) {
  for (std::size_t i = 0; i < form_swatches.size(); ++i) {
    const ColorSwatch& s = form_swatches[i];
    // The first swatch starts the row; the others join it with a gap of 8.
    if (i) ImGui::SameLine(0, 8);
    // The id "swatch" is the same for each colour, so the name is pushed around it; without that
    // the swatches would share one id and their clicks would mix.
    ImGui::PushID(s.name);
    const vantry::Response r = vantry::kit_allocate({22, 22}, vantry::kit_id("swatch"), vantry::Sense::click);
    ImGui::PopID();
    const auto painter = vantry::Painter::window();
    const auto rgba = parse_profile_color(s.color);
    const ImVec2 centre = r.rect.GetCenter();
    painter.circle(centre, 9, vantry::Color{rgba[0], rgba[1], rgba[2], rgba[3]});
    // A 22 by 22 square with corner radius 11 is a circle, so this draws a ring 2 thick around the
    // disc of radius 9. It comes before the click is handled, so a newly clicked swatch gets its
    // ring on the next frame.
    if (same_color(color, s.color))
      painter.stroke_rect_inside({centre.x - 11, centre.y - 11}, {centre.x + 11, centre.y + 11}, 11, 2, pal[vantry::Role::text]);
    vantry::kit_hover_tooltip(r, s.name);
    if (r.clicked) color = s.color;
  }
}

void site_field(MqttConnectionForm& form, std::span<const korv::Site> sites, float width) {
  form_label("Site");
  // With no sites to choose from, the id is typed by hand into the same field that the list below
  // would fill.
  if (sites.empty()) {
    form_code_field(form.texts.site, "site id", width);
    return;
  }
  std::vector<std::string> names;
  std::size_t current = 0;
  for (std::size_t i = 0; i < sites.size(); ++i) {
    names.push_back(sites[i].name);
    // The list works by position while the form keeps the id, so the id is looked up again each
    // time. If two sites had the same id, the later one would be selected.
    if (sites[i].id == form.texts.site) current = i;
  }
  // The form is written only when the select reports a change, and the index is checked before it
  // is used, so merely drawing the list leaves the site id alone.
  if (vantry::kit_select("site", names, current, width) && current < sites.size()) form.texts.site = sites[current].id;
}

void general(MqttConnectionForm& form, std::span<const korv::Site> sites, const vantry::Palette& pal) {
  form_field_pair(
      form_column_width(),
      [&](float w) {
        form_label("Name");
        form_plain_field(form.texts.name, "Line B broker", w);
      },
      [&](float w) { site_field(form, sites, w); });
  form_label("Color");
  ImGui::SetCursorPosY(ImGui::GetCursorPosY() + 4);
  swatches(form.texts.color, pal);
  hint("Tints the toolbar, the tab underline and the status bar, so a live plant never looks like the bench.", pal);
}

void broker(MqttConnectionForm& form, const vantry::Palette& pal) {
  const float full = ImGui::GetContentRegionAvail().x;
  form_label("Broker URL");
  form_code_field(form.texts.url, "mqtts://broker.example.com:8883", full);
  hint("mqtt:// 1883 \u00b7 mqtts:// 8883 (TLS); WebSocket brokers are not supported yet", pal);
  form_label("Protocol");
  segmented(form.version, std::array<std::pair<const char*, mqtt::MqttVersion>, 2>{
                              {{"MQTT 5.0", mqtt::MqttVersion::V5}, {"MQTT 3.1.1", mqtt::MqttVersion::V311}}});
  // Read after the segment is drawn, so a change of protocol reaches the hints and fields below in
  // the same frame.
  const bool v5 = form.version == mqtt::MqttVersion::V5;
  hint(v5 ? "Reason codes, properties, Session Expiry, Topic Alias, shared subscriptions"
          : "No properties and no reason codes on acknowledgements",
       pal);
  // Measured once and used for both pairs, so their columns line up.
  const float col = form_column_width();
  form_field_pair(
      col,
      [&](float w) {
        form_label("Client identifier");
        form_code_field(form.texts.client_id, "empty: the broker assigns one", w);
        // 3.1.1 has no reason codes and no Server Keep Alive: its hints name neither.
        hint(v5 ? "Two sessions with the same id take each other over (0x8E)"
                : "Two sessions with the same id take each other over",
             pal);
      },
      [&](float w) {
        form_label("Keep alive");
        form_code_field(form.texts.keep_alive, "60", w);
        hint(v5 ? "seconds; the broker may answer Server Keep Alive" : "seconds", pal);
      });
  form_field_pair(
      col,
      [&](float) {
        // Both protocols edit the same switch; only the caption follows the version's own term.
        form_label(v5 ? "Clean start" : "Clean session");
        // The branch is chosen before the switch can be toggled, so its wording follows a click
        // one frame later.
        if (form.switches.clean) vantry::kit_switch(form.switches.clean, "New session", "Discard what the broker kept");
        else vantry::kit_switch(form.switches.clean, "Resume", "Keep subscriptions and queued messages");
      },
      [&](float w) {
        // Leaves the second column empty under 3.1.1. The text typed under 5.0 stays in the form
        // and shows again when the protocol is switched back.
        if (!v5) return;
        form_label("Session Expiry Interval");
        form_code_field(form.texts.session_expiry, "0", w);
        hint("seconds after the connection drops; 0 = ends with it", pal);
      });
}

void identity(MqttConnectionForm& form, bool tls, const vantry::Palette& pal) {
  struct Card {
    const char* title;
    const char* hint;
    FormIdentity value;
  } cards[] = {
      {"Anonymous", "No user name. Most plant brokers refuse it.", FormIdentity::anonymous},
      {"User name and password", "Sent in CONNECT; only TLS keeps the password secret.", FormIdentity::username},
      {"Client certificate", "Mutual TLS: the broker maps the certificate to a user.", FormIdentity::certificate},
  };
  // The cards act as one radio group: each compares the form's value with its own, and a click
  // overwrites that value, so two cannot stay chosen.
  for (const Card& c : cards)
    if (choice_card(form.identity == c.value, c.title, c.hint, pal)) form.identity = c.value;
  // Tested after the cards, so a click on one brings up its fields in the same frame. The texts of
  // the identity left behind stay in the form, but profile_from_form reads only those of the
  // chosen one.
  if (form.identity == FormIdentity::username) {
    form_field_pair(
        form_column_width(),
        [&](float w) {
          form_label("User name");
          form_plain_field(form.texts.user, "user", w);
        },
        [&](float w) {
          form_label("Password");
          form_plain_field(form.texts.password, "password", w, true);
          hint("Kept in this session's memory (or the shell's keychain), never in the project file.", pal);
        });
    // The warning belongs to this branch alone because it is the user name login that puts a
    // password into CONNECT.
    if (!tls)
      form_note(MQ_GLYPH("lock-open"),
                {{"No TLS:", Style::lead}, {" the password crosses the network in clear text inside CONNECT.", Style::plain}},
                true);
  } else if (form.identity == FormIdentity::certificate) {
    form_field_pair(
        form_column_width(),
        [&](float w) {
          form_label("Certificate");
          form_code_field(form.texts.cert, "~/certs/client.pem", w);
        },
        [&](float w) {
          form_label("Private key");
          form_code_field(form.texts.key, "~/certs/client.key", w);
        });
  }
}

void tls_section(MqttConnectionForm& form, bool tls, const vantry::Palette& pal) {
  if (!tls) {
    form_note(MQ_GLYPH("lock-open"),
              {{"The URL is ", Style::plain},
               {"mqtt://", Style::code},
               {": no TLS. Use ", Style::plain},
               {"mqtts://", Style::code},
               {" to configure it.", Style::plain}},
              false);
    return;
  }
  vantry::kit_switch(form.switches.tls_verify, "Verify the broker certificate",
                     "Chain to a trusted CA and the host name in its SubjectAltName");
  form_field_pair(
      form_column_width(),
      [&](float w) {
        form_label("CA certificate");
        form_code_field(form.texts.ca, "system trust store", w);
      },
      [&](float w) {
        form_label("Server name (SNI)");
        form_code_field(form.texts.server_name, "the URL's host", w);
      });
  form_label("Minimum version");
  // Any text but "1.3", the empty one included, is shown as 1.2. The view points at a literal and
  // not into tls_min, so the assignment below does not read from the string it is overwriting.
  std::string_view chosen = form.texts.tls_min == "1.3" ? "1.3" : "1.2";
  segmented(chosen, std::array<std::pair<const char*, std::string_view>, 2>{{{"TLS 1.2", "1.2"}, {"TLS 1.3", "1.3"}}});
  // Runs on each draw, clicked or not, so an empty or unknown text becomes "1.2" as soon as this
  // section has been shown with TLS on.
  form.texts.tls_min = chosen;
  hint("ALPN mqtt is offered; brokers on 443 need it", pal);
  // Follows the switch above within the same frame, as the switch has already taken its click.
  if (!form.switches.tls_verify)
    form_note(MQ_GLYPH("shield-alert"),
              {{"Verification off:", Style::lead}, {" any machine that answers on that address gets the password.", Style::plain}},
              true);
}

// The palette is unused, so it has no name; the parameter keeps the call in line with the sections
// that draw hints.
void last_will(MqttConnectionForm& form, const vantry::Palette&) {
  vantry::kit_switch(form.switches.will_on, "Register a last will", "The broker publishes it if this client disappears without DISCONNECT");
  // Switching the will off hides its fields but keeps their contents, so switching it on again
  // brings them back. The profile built meanwhile has no will.
  if (!form.switches.will_on) return;
  const float full = ImGui::GetContentRegionAvail().x;
  form_label("Will topic");
  form_code_field(form.texts.will_topic, "plant/clients/me/status", full);
  form_label("Will payload");
  form_code_field(form.texts.will_payload, "{\"online\": false}", full);
  form_field_pair(
      form_column_width(),
      [&](float) {
        form_label("QoS");
        // The segment offers 0, 1 and 2 only, so this control needs no range check on will_qos.
        segmented(form.will_qos, std::array<std::pair<const char*, std::uint8_t>, 3>{{{"0", 0}, {"1", 1}, {"2", 2}}});
      },
      [&](float) {
        form_label("Retain");
        vantry::kit_switch(form.switches.will_retain, "Retained", "Late subscribers see the client as offline");
      });
}

void sparkplug(MqttConnectionForm& form, const vantry::Palette&) {
  vantry::kit_switch(form.switches.sparkplug_on, "Decode Sparkplug B", "spBv1.0 topics: protobuf payloads, births, deaths, aliases and seq");
  // primary_host_on keeps its value while its switch is hidden; profile_from_form asks for both
  // switches before it sets a primary host.
  if (!form.switches.sparkplug_on) return;
  vantry::kit_switch(form.switches.primary_host_on, "Act as a primary host application",
                     "Publish spBv1.0/STATE/<id> online, retained, and an offline will");
  if (form.switches.primary_host_on) {
    form_label("Host id");
    // A blank id is not refused here: profile_from_form trims it, finds it empty and leaves
    // primary_host unset, as for an observer.
    form_code_field(form.texts.primary_host, "scada-host", ImGui::GetContentRegionAvail().x);
    form_note(MQ_GLYPH("alert-triangle"),
              {{"Edge nodes that list this host as primary go offline when it does. On a plant with a SCADA host, stay an "
                "observer.",
                Style::plain}},
              true);
  } else {
    form_note(MQ_GLYPH("eye"),
              {{"Observer: Korvel reads births and data and never publishes STATE, so edge nodes do not wait for it.",
                Style::plain}},
              false);
  }
}

void safety(MqttConnectionForm& form, const vantry::Palette& pal) {
  struct Card {
    const char* title;
    const char* hint;
    SafetyLevel value;
  } cards[] = {
      {"Live plant", "Every publish asks for the topic's last level; the colour tints toolbar and status bar", SafetyLevel::live},
      {"Read-only", "Publishing, commands and Rebirth are hidden for this connection", SafetyLevel::read_only},
      {"Bench", "A local or test broker: publish asks nothing", SafetyLevel::bench},
  };
  // One choice out of three, handled like the identity cards: the form's value is compared with
  // each card, and a click replaces it.
  for (const Card& c : cards)
    if (choice_card(form.safety == c.value, c.title, c.hint, pal)) form.safety = c.value;
}

void advanced(MqttConnectionForm& form, const vantry::Palette& pal) {
  // One width for both pairs below, so the columns of the two rows line up.
  const float col = form_column_width();
  form_field_pair(
      col,
      [&](float w) {
        form_label("Receive Maximum");
        form_code_field(form.texts.receive_maximum, "65535", w);
        hint("QoS 1 and 2 the broker may have unacknowledged to us", pal);
      },
      [&](float w) {
        form_label("Maximum Packet Size");
        form_code_field(form.texts.maximum_packet_size, "16777216", w);
        hint("bytes; larger packets are dropped by the broker", pal);
      });
  form_field_pair(
      col,
      [&](float w) {
        form_label("Topic Alias Maximum");
        form_code_field(form.texts.topic_alias_maximum, "0", w);
        hint("aliases the broker may use toward us", pal);
      },
      [&](float) {
        form_label("Reconnect");
        // Painted text with no form field behind it: the reconnect steps are shown here but cannot
        // be edited.
        painted_text("1, 2, 4 \u2026 30 s", vantry::monospace(12), pal[vantry::Role::text_muted]);
        hint("after a session that was up; resubscribes unless the session was present", pal);
      });
  vantry::kit_switch(form.switches.request_problem_info, "Request Problem Information", "Reason strings and user properties on failures");
  // Under 3.1.1 the switch is hidden, not cleared, and profile_from_form copies its value whatever
  // the version is. Code that reads the profile's send_topic_aliases should look at the version as
  // well.
  if (form.version == mqtt::MqttVersion::V5)
    vantry::kit_switch(form.switches.send_topic_aliases, "Send Topic Aliases",
                       "Repeated topics go by alias, within the broker's Topic Alias Maximum");
}

}  // namespace

// The caller supplies tls, and only the Identity and TLS sections use it. The form is edited in
// place, so a new section chosen in form.section is drawn at the next call.
void form_section_body(MqttConnectionForm& form, bool tls, std::span<const korv::Site> sites, const vantry::Palette& pal) {
  using S = ConnectionSection;
  // Keeps the widget ids of one section apart from those of another, so a field does not inherit
  // the edit state of one with the same label. The early returns inside the section functions
  // leave only those functions, so PopID is still reached.
  ImGui::PushID(section_name(form.section));
  switch (form.section) {
    case S::general: general(form, sites, pal); break;
    case S::broker: broker(form, pal); break;
    case S::identity: identity(form, tls, pal); break;
    case S::tls: tls_section(form, tls, pal); break;
    case S::last_will: last_will(form, pal); break;
    case S::sparkplug: sparkplug(form, pal); break;
    case S::safety: safety(form, pal); break;
    case S::advanced: advanced(form, pal); break;
  }
  ImGui::PopID();
}

}  // namespace mqtt::ui
