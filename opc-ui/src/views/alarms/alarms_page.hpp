#pragma once
// The alarms and events page of one connection: the toolbar with its two tabs, ConditionRefresh
// and Event filter, the failure banner, the filter panel, the Conditions tab with its grid and
// condition inspector, and the Event log.
#include <string_view>
#include <vector>

#include "actions/ui_action.hpp"
#include "model/model.hpp"

namespace opc::ui::views {

// Whether the router draws the page: the connection has an event subscription record.
bool alarms_page_shown(const LiveModel& model, std::string_view conn);

void alarms_events_page(const LiveModel& model, std::string_view conn, std::vector<OpcUiAction>& actions);

}  // namespace opc::ui::views
