#pragma once
// The explorer children of an MQTT connection drawn with the kit's tree, their search, and the
// payload notation the explorer offers.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "korv/gui.hpp"
#include "korv/records.hpp"

namespace mqtt::ui {

class MqttModule;

// Draws the rows under a connection, keeping those matching `search` (all when empty) and their
// ancestors; a click is carried out at once.
void draw_explorer_children(MqttModule& mod, korv::DrawArea, const korv::ConnectionEntry& entry, std::string_view search,
                            korv::ShellCtx& ctx);
// True while the engine keeps a session record for the connection (connecting, reconnecting,
// failed): its page rows are shown whatever the connection's status.
bool has_session_rows(const MqttModule& mod, std::string_view id);
// True when a row under the connection matches a non-empty search.
bool rows_match_search(const MqttModule& mod, const korv::ConnectionEntry& entry, std::string_view search);
// The payload views the explorer offers ("decoded", "text", "hex") and the current one.
std::optional<korv::NotationChoice> payload_notation_choice(const MqttModule& mod);
// Selects "decoded", "text" or "hex"; any other text changes nothing.
void choose_payload_notation(MqttModule& mod, std::string_view value);

}  // namespace mqtt::ui
