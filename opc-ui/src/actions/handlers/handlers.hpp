#pragma once
// The dispatcher's handlers by family, each one visit with one case per action of its family.
#include "actions/dispatch.hpp"

namespace opc::ui {

void handle_page_action(ActionContext& ctx, const PageAction& family);
void handle_subscription_action(ActionContext& ctx, const SubscriptionAction& family);
void handle_item_action(ActionContext& ctx, const ItemAction& family);
void handle_watch_csv_action(ActionContext& ctx, const WatchCsvAction& family);
void handle_review_search_action(ActionContext& ctx, const ReviewSearchAction& family);
void handle_alarm_sim_recording_action(ActionContext& ctx, const AlarmSimRecordingAction& family);

// The items' sampling interval a subscription of this run was made with, as the subscription and
// add-items dialogs show it; "-1" (the publishing interval) in a fixture run or for one this run
// did not make.
std::string made_sampling_text(ActionContext& ctx, const std::string& connection, std::uint32_t subscription);

}  // namespace opc::ui
