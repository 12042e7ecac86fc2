#pragma once
// The explorer reveal of the current page's connection and the Record or Stop request.
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "actions/dispatch.hpp"

namespace opc::ui {

// The explorer reveal of the current page's connection: its site and connection rows opened,
// the connection queued for scrolling to.
void reveal_in_explorer(ActionContext& ctx);
// The same for a connection named: nothing when the model does not hold it.
void reveal_connection(const LiveModel& model, std::set<std::string>& explorer_rows, std::vector<std::string>& reveal,
                       const std::string& connection);
// Record or Stop: asks the workbench to toggle the recording of the chosen connection, or tells
// why nothing can be recorded.
void request_recording_toggle(ActionContext& ctx, const std::optional<std::string>& connection);

}  // namespace opc::ui
