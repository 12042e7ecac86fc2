#pragma once
// The dispatcher's handlers by family; each returns true when the kind is one of its family.
#include "flows/dispatch.hpp"

namespace opc::ui {

bool handle_page_action(ActionContext& ctx, const OpcUiAction& a);
bool handle_subscription_action(ActionContext& ctx, const OpcUiAction& a);
bool handle_item_action(ActionContext& ctx, const OpcUiAction& a);
bool handle_watch_csv_action(ActionContext& ctx, const OpcUiAction& a);
bool handle_review_search_action(ActionContext& ctx, const OpcUiAction& a);
bool handle_alarm_sim_recording_action(ActionContext& ctx, const OpcUiAction& a);

}  // namespace opc::ui
