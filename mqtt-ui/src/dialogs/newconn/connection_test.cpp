// The connection test: start, polling, display.
#include "dialogs/newconn/connection_test.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <imgui.h>

#include "dialogs/newconn/guard.hpp"
#include "dialogs/newconn/profile_form.hpp"
#include "mqtt/properties.hpp"
#include "store/session_config.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/paint.hpp"
#include "vantry/popups.hpp"
#include "vantry/response.hpp"
#include "vantry/text.hpp"

namespace mqtt::ui {

// The third field of each TestStart says whether the ticket was used. A guard refusal comes before
// the session is named and leaves the ticket free; from then on it counts as used, even when the
// config can't be built. With ticket 7 the session is "test:7", which also serves as the id of the
// temporary profile.
TestStart connection_test_start(const MqttConnectionForm& form, const MqttProfile* edited,
                                std::optional<mqtt::engine::SecretBytes> password, std::uint64_t ticket,
                                std::int64_t now_ms) {
  if (auto refusal = send_guard(form)) return TestStart{TestFailed{refusal->message, refusal->remedy}, std::nullopt, false};
  std::string session = fmt::format("test:{}", ticket);
  const MqttProfile profile = profile_from_form(form, session, edited);
  auto config = session_config_from_profile(profile, std::move(password));
  if (!config) return TestStart{TestFailed{config.error(), ""}, std::nullopt, true};
  // The test should only connect and then be thrown away, so it takes no subscriptions, no
  // Sparkplug host role and no retries with it. Only this config is changed; the form keeps its
  // settings.
  config->subscriptions.clear();
  config->sparkplug_host_id.reset();
  config->reconnect = false;
  // The state and the command carry the same session name, which is how polling later finds the
  // record that belongs to this test.
  TestStart out{TestRunning{session, now_ms}, mqtt::engine::cmd::Connect{session, std::move(*config)}, true};
  return out;
}

// An empty result means the test is still waiting. The record is only lent for the call, so all
// that the outcome shows is copied from it.
std::optional<ConnectionTestState> connection_test_poll(const TestRunning& running,
                                                        const mqtt::engine::MqttSessionRecord* record, std::int64_t now_ms) {
  using mqtt::engine::PhaseTag;
  if (!record) return std::nullopt;
  switch (record->phase.tag) {
    case PhaseTag::Connecting:
      // The limit applies only while the phase is Connecting and must be exceeded, not just
      // reached. The message spells out its seconds as fixed text, so it has to be changed
      // together with connection_test_limit_ms.
      if (now_ms - running.started_ms > connection_test_limit_ms) return TestFailed{"No CONNACK in 12 s", record->url};
      return std::nullopt;
    case PhaseTag::Reconnecting:
    case PhaseTag::Disconnected:
    case PhaseTag::Failed:
      // A test gets one attempt, so Reconnecting counts as a failure just like the other two
      // phases. The broker's URL goes in as the detail, and a record without an error falls back
      // to a general text.
      return TestFailed{record->last_error ? record->last_error->text : "Not connected", record->url};
    case PhaseTag::Connected: break;
  }
  // The clock difference includes the wait until a frame polled, so the packets' own times are
  // preferred. With a start at 1000, a poll at 1130, CONNECT sent at 1010 and CONNACK received at
  // 1052, the summary says 42 ms and not 130. Without both packets, or with a CONNACK stamped
  // before the CONNECT, the 130 stands.
  std::int64_t elapsed = now_ms - running.started_ms;
  if (record->connect_request && record->connack && record->connack->received_ms >= record->connect_request->sent_ms)
    elapsed = static_cast<std::int64_t>(record->connack->received_ms - record->connect_request->sent_ms);
  TestSucceeded ok;
  ok.details = fmt::format("session present {}", record->connack && record->connack->session_present ? 1 : 0);
  if (record->negotiated) {
    ok.details += fmt::format(" \u00b7 keep alive {} s", record->negotiated->keep_alive);
    // MQTT 3.1.1 has no Receive Maximum; the 65535 held for it is no figure the broker gave.
    if (record->is_v5) ok.details += fmt::format(" \u00b7 Receive Maximum {}", record->negotiated->receive_maximum);
  }
  if (record->tls_summary) ok.details += " \u00b7 " + record->tls_summary->version;
  // Packet type 2 is CONNACK in MQTT. The first one recorded is taken, and connack_bytes stays
  // empty when there is none.
  const auto connack = std::find_if(record->packets.begin(), record->packets.end(),
                                    [](const mqtt::engine::RecordedPacket& p) { return p.packet_type == 2; });
  if (connack != record->packets.end()) ok.connack_bytes.assign(connack->bytes.begin(), connack->bytes.end());
  const std::uint8_t code = record->connack ? record->connack->code : 0;
  const std::string name = record->connack ? record->connack->reason_name : "Success";
  // The code is printed as two hex digits, so code 0 gives "CONNACK 0x00 Success in 42 ms".
  ok.summary = fmt::format("CONNACK 0x{:02X} {} in {} ms", code, name, elapsed);
  if (record->connack)
    for (const mqtt::MqttProperty& p : record->connack->properties)
      ok.rows.emplace_back(std::string(mqtt::property_name(p.kind)), mqtt::property_value_text(p));
  return ok;
}

// Builds one coloured line from the state: mark, main text, then the fainter details. The details
// come last, so they are the first to be cut when the row is too narrow.
void connection_test_display(const ConnectionTestState& test, const vantry::Palette& pal) {
  vantry::TextJob job;
  if (std::holds_alternative<TestRunning>(test)) {
    job.add("Connecting\u2026", vantry::proportional(12), pal[vantry::Role::text_muted]);
  } else if (const auto* ok = std::get_if<TestSucceeded>(&test)) {
    job.add("\u2713 ", vantry::proportional(12), pal[vantry::Role::success]);
    job.add(ok->summary, vantry::proportional(12), pal[vantry::Role::text]);
    job.add("  " + ok->details, vantry::proportional(12), pal[vantry::Role::text_faint]);
  } else if (const auto* failed = std::get_if<TestFailed>(&test)) {
    job.add("\u2715 ", vantry::proportional(12), pal[vantry::Role::danger]);
    job.add(failed->message, vantry::proportional(12), pal[vantry::Role::text]);
    job.add("  " + failed->detail, vantry::proportional(12), pal[vantry::Role::text_faint]);
  }
  // One row whatever the answer, so the dialog's footer stays where it was when Test answers;
  // a cut answer shows whole in its tooltip.
  std::string whole;
  // The full text has to be gathered before the job is moved into the layout below.
  for (const auto& section : job.sections) whole += section.text;
  const vantry::Galley galley =
      vantry::kit_layout(vantry::kit_one_line(std::move(job), std::max(ImGui::GetContentRegionAvail().x, 80.0f)));
  const vantry::Response r = vantry::kit_allocate(galley.size, 0, vantry::Sense::hover);
  vantry::paint_galley(vantry::Painter::window(), r.rect.Min, galley);
  // The tooltip appears only when the line was cut; otherwise it would repeat what is already
  // visible.
  if (galley.elided) vantry::kit_hover_tooltip(r, whole);
}

}  // namespace mqtt::ui
