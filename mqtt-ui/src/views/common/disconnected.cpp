/*
 * Chooses the notice for a connection from its profile and an optional session record, then hands
 * it to the kit's empty state. The choice draws nothing, so its result can be compared as a plain
 * value.
 */
#include "views/common/disconnected.hpp"

#include <fmt/format.h>

#include "views/common/glyph.hpp"
#include "vantry/popups.hpp"

namespace mqtt::ui {

DisconnectedText disconnected_text(const MqttProfile& profile, const mqtt::engine::MqttSessionRecord* session) {
  using mqtt::engine::PhaseTag;
  if (session) {
    // A case that breaks out ends at the general "is not connected" text below, which also serves
    // a null session and a failure that left no error text.
    switch (session->phase.tag) {
      case PhaseTag::Connecting:
        return {MQ_GLYPH("loader-2"), fmt::format("Connecting to {}\u2026", profile.name), profile.url};
      case PhaseTag::Reconnecting: {
        std::string body;
        // This sentence is added only if the broker sent a DISCONNECT; its trailing space parts it
        // from the next one. Code 139 prints as 0x8B.
        if (const auto& d = session->broker_disconnect)
          body = fmt::format("The broker sent DISCONNECT 0x{:02X} {}. ", d->code, d->reason_name);
        body += fmt::format(
            "Korvel reconnects with the same client identifier (attempt {}); the session expiry decides whether "
            "subscriptions survive.",
            session->phase.attempt);
        return {MQ_GLYPH("unplug"), fmt::format("{} is reconnecting", profile.name), std::move(body)};
      }
      case PhaseTag::Failed:
        if (session->last_error)
          return {MQ_GLYPH("alert-circle"), fmt::format("{} is not connected", profile.name), session->last_error->text};
        break;
      case PhaseTag::Connected:
      case PhaseTag::Disconnected: break;
    }
  }
  return {MQ_GLYPH("unplug"), fmt::format("{} is not connected", profile.name),
          "Connect it from its menu in the explorer."};
}

void disconnected_notice(const MqttProfile& profile, const mqtt::engine::MqttSessionRecord* session) {
  const DisconnectedText text = disconnected_text(profile, session);
  vantry::kit_empty_state(text.glyph, text.title, text.body);
}

}  // namespace mqtt::ui
