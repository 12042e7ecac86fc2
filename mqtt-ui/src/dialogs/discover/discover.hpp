#pragma once
// The Discover MQTT brokers dialog: the search's answers merged and sorted, each row matched
// against the saved connections, and the form a new connection from a row starts with.
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "korv/frontend.hpp"
#include "korv/gui.hpp"
#include "dialogs/dialog_states.hpp"

namespace mqtt::ui {

// Adds an answer: one with the same source, name and port, or the same port and a shared
// address, is the same broker; the smaller source (mDNS, this computer, simulator) wins, an
// equal one takes the newer answer. The list is then sorted by source and name.
void merge_discovered(std::vector<mqtt::engine::DiscoveredBroker>& brokers, mqtt::engine::DiscoveredBroker found);

// The first saved profile whose URL names the broker's port and its host, one of its
// addresses, or "localhost" for a loopback address; none otherwise.
const MqttProfile* saved_match(const mqtt::engine::DiscoveredBroker& broker, std::span<const MqttProfile> profiles);

// The New connection form for a row: its name, URL and MQTT version (TXT "version", else
// "mqtt": 3… is MQTT 3.1.1), on the Broker section, in the first site or "bench".
MqttConnectionForm form_for_broker(const mqtt::engine::DiscoveredBroker& broker, std::span<const korv::Site> sites);

// Takes every waiting event of the search; true when one arrived or the search ended.
bool drain_discovery(DiscoverDialogState& state);

struct DiscoverOutcome {
  bool keep = true;
  bool search_again = false;
  std::optional<MqttConnectionForm> new_connection;  // replaces the dialog
};

// One frame of the dialog; Open queues its requests into `requests`.
DiscoverOutcome discover_dialog(DiscoverDialogState& state, std::span<const MqttProfile> profiles,
                                std::span<const korv::Site> sites, std::vector<korv::WorkbenchRequest>& requests,
                                korv::Gui& gui);

}  // namespace mqtt::ui
