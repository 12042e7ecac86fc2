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

// The items' sampling interval a subscription of this run was made with, as the subscription and
// add-items dialogs show it; "-1" (the publishing interval) in a fixture run or for one this run
// did not make.
std::string made_sampling_text(ActionContext& ctx, const std::string& connection, std::uint32_t subscription);

}  // namespace opc::ui
