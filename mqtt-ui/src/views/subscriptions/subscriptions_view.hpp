#pragma once
// The subscriptions page: the header with "Subscribe…", the grid of the session's
// subscriptions with their SUBACK, matching topics and rate, and the selected one's inspector.
#include "views/common/view_context.hpp"
#include "views/subscriptions/subscriptions_state.hpp"

namespace mqtt::ui {

void subscriptions_view(MqttViewContext& ctx, SubscriptionsViewState& state);

}  // namespace mqtt::ui
