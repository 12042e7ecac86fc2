#pragma once
// The probe's subscription and alarm steps (subscribe, add-items, remove-items, modify-items,
// modify-sub, delete-sub, set-publishing, event-sub, refresh, ack, confirm) turned into engine
// commands, and a connection's subscriptions, event subscriptions, conditions and event log as
// JSON.
#include <nlohmann/json.hpp>

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "opc/engine/commands.hpp"
#include "opc/engine/handle.hpp"
#include "opc/engine/shared.hpp"

namespace opc_probe {

struct SubscriptionStep {
  opc::OpcEngineCommand command;
  nlohmann::json note;  // what the step posted: its SubId or request number
};

// Nothing when `name` is not one of these steps; the reason when it cannot be read. New ids
// (subscriptions, items, requests) come from `ids`.
std::optional<std::expected<SubscriptionStep, std::string>> subscription_step(std::string_view name,
                                                                              std::string_view value,
                                                                              opc::EngineIdCounters& ids,
                                                                              const opc::EngineShared& shared);

// "subscriptions", "event_subscriptions", "conditions", "event_log" (its tail) and
// "max_monitored_items_per_call" of one connection.
nlohmann::json subscriptions_json(const opc::ConnectionRecord& connection);

}  // namespace opc_probe
