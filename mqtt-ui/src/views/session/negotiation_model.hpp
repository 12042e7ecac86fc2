#pragma once
// The CONNECT → CONNACK table's model: what the client asked, what the broker granted and
// what is in effect, one MQTT setting a row (the settings, their verdict rules and their rows
// are one list in negotiation_model.cpp), and the byte-size texts of its cells.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mqtt/engine/queries.hpp"
#include "mqtt/engine/records.hpp"
#include "store/profile.hpp"
#include "vantry/granted.hpp"

namespace mqtt::ui {

// "1023 B", "1 KB" (whole KiB, rounded down), "1 MB" for a whole number of MiB, else "1.5 MB".
std::string byte_size_text(std::uint64_t n);
// "1048576 bytes" (commas and a leading "+" allowed) as byte_size_text; any other text unchanged.
std::string bytes_text(std::string_view text);

// One row a setting compared, in table order; empty without a CONNECT record.
std::vector<mqtt::engine::MqttNegotiationRow> negotiation_rows(const mqtt::engine::MqttSessionRecord& session);

// The kit's verdict for the engine's: the one place the two meet.
vantry::GrantVerdict grant_verdict(mqtt::engine::NegotiationVerdict verdict);

// Appends one row of the table with the kit's verdict `kind`.
void push_display_row(std::vector<vantry::GrantRow>& out, std::string label, std::optional<std::string> requested,
                      std::optional<std::string> granted, std::optional<std::string> in_effect, std::string note,
                      vantry::GrantVerdict kind);
// A negotiation row as a display row labelled `label`, noted "revised by the broker" when the
// broker changed it.
void row_from_negotiation(const mqtt::engine::MqttNegotiationRow& row, std::string_view label,
                          std::vector<vantry::GrantRow>& out);

// "Protocol", then one row a setting compared (only "Protocol" without a CONNECT record).
std::vector<vantry::GrantRow> negotiation_display_rows(const mqtt::engine::MqttSessionRecord& session,
                                                       const MqttProfile& profile);

}  // namespace mqtt::ui
