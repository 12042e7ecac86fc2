#pragma once
// The subscriptions a live session holds, changed from the front end's side: creating one with
// its items (remembered for the session's next start), deleting one, and the state the new and
// modify dialogs open with.
#include <cstdint>
#include <string>
#include <vector>

#include "actions/session_drive.hpp"
#include "dialogs/subscription/subscription_dialog.hpp"
#include "model/model.hpp"

namespace opc::ui {

// Posts CreateSubscription with one item per node (queue size 2, no display name) and records
// the subscription with its sampling interval; with nodes, its items join the ones the
// session's driver creates when the session starts. The new subscription's id.
SubId create_live_subscription(LiveSession& session, SessionDrive& drive, EnginePort& engine, std::string name,
                               double publishing_ms, double sampling_ms, const std::vector<NodeId>& nodes);

// False for a subscription the session does not hold; else drops its record and posts
// DeleteSubscription.
bool delete_live_subscription(LiveSession& session, EnginePort& engine, SubId sub);

// The dialog's state: the publishing interval as a decimal integer, the sampling interval as
// `ua_double_text` ("-1" for the publishing interval).
SubscriptionDialog new_subscription_dialog_state(SubscriptionDialogMode mode, std::uint32_t subscription,
                                                 std::string connection, std::string server_name, std::string name,
                                                 std::uint32_t publishing_ms, double sampling_ms);

}  // namespace opc::ui
