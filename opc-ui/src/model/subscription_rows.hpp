#pragma once
// The subscription models of one connection and their item rows, each row reused from the
// cache while its item, the node details and the browse-path index are unchanged.
#include <chrono>
#include <cstdint>
#include <vector>

#include "opc/engine/shared.hpp"
#include "model/caches.hpp"

namespace opc::ui {

// Milliseconds a duration holds, to the nearest whole one, within 0..2^32-1; 0 when not a
// positive finite number.
std::uint32_t whole_ms(double ms);

// In the session's order; entries the engine has no subscription for are left out.
std::vector<SubscriptionModel> subscription_models(LiveCaches& caches, const LiveSession& session,
                                                   const ConnectionRecord& record, std::int64_t now_ms,
                                                   std::chrono::steady_clock::time_point now);

}  // namespace opc::ui
