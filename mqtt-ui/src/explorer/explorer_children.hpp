#pragma once
// The explorer children of an MQTT connection drawn with the kit's tree, their search, and the
// payload notation the explorer offers.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "actions/ui_request.hpp"
#include "explorer/connections_context.hpp"
#include "explorer/explorer_rows.hpp"
#include "korv/gui.hpp"
#include "korv/records.hpp"
#include "problems/pair_results.hpp"
#include "views/topics/payload_view.hpp"

namespace mqtt::ui {

// The gateway findings as mismatch cells on the Sparkplug rows of `connection`, at most one a row.
void add_pair_cells(std::vector<ExplorerRow>& rows, const std::vector<PairResult>& findings, std::string_view connection);
// Draws the rows under a saved connection (nothing for an unknown one) with the gateway
// findings on its Sparkplug rows, keeping those matching `search` (all when empty) and their
// ancestors; what a click asks for goes to `list`.
void draw_explorer_children(const ConnectionsContext& c, const std::vector<PairResult>& findings,
                            const korv::ConnectionEntry& entry, std::string_view search,
                            const std::optional<korv::TabRef>& active_tab, std::vector<MqttUiRequest>& list);
// True while the engine keeps a session record for the connection (connecting, reconnecting,
// failed): its page rows are shown whatever the connection's status.
bool has_session_rows(const ConnectionsContext& c, std::string_view id);
// True when a row under the connection matches a non-empty search.
bool rows_match_search(const ConnectionsContext& c, const korv::ConnectionEntry& entry, std::string_view search);
// The payload views the explorer offers ("decoded", "text", "hex") and `notation`'s.
std::optional<korv::NotationChoice> payload_notation_choice(PayloadView notation);
// Selects "decoded", "text" or "hex"; any other text changes nothing.
void choose_payload_notation(PayloadView& notation, std::string_view value);

}  // namespace mqtt::ui
