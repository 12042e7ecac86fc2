#pragma once
// Tag address choices for OPC UA nodes: the key a text suggests, and the project tag a node of a
// live connection offers (its key, unit, session-local label and portable address).
#include <optional>
#include <string>
#include <string_view>

#include "korv/records.hpp"
#include "opc/nodeid/node_id.hpp"
#include "model/model.hpp"

namespace opc::ui {

// ASCII letters lower-cased and digits kept; every other character one "_" (none first, none
// doubled, none last): "Pump 1 / Speed (rpm)" gives "pump_1_speed_rpm".
std::string tag_key_from_text(std::string_view text);

// The choice for a node of the connection, keyed by the display text (after the label of the
// first subscription item of that node, when it has one); none for a connection the model lacks
// or a namespace the session has not named.
std::optional<korv::TagDraft> address_choice_for_node(const LiveModel& model, std::string_view connection,
                                                      const NodeId& node, std::string_view display);

}  // namespace opc::ui
