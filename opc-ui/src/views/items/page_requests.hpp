#pragma once
// What the dispatcher does with the subscription page's Read now and interval choice: the
// Read of every item's Value, the ModifySubscription with the new interval, or the notice
// that says why nothing was sent.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "opc/nodeid/node_id.hpp"
#include "model/model.hpp"

namespace opc::ui::views {

struct PageNotice {
  std::string title;
  std::string text;
  friend bool operator==(const PageNotice&, const PageNotice&) = default;
};

// Whether the session of the page's connection can be asked.
struct SessionFacts {
  bool fixture = false;
  bool engine_running = false;
  bool connection = false;  // the engine has a session for the connection
};

inline constexpr std::uint32_t value_attribute = 13;

// One Read of attribute 13 of every item, in item order, with the handles the answers go to.
struct ReadNowPlan {
  std::vector<NodeId> nodes;
  std::vector<std::uint32_t> handles;
};
// Nothing while a Read now of the subscription is pending; the notice "Nothing to read" for a
// subscription without items or "Cannot read" with the reason; else the Read.
std::variant<std::monostate, PageNotice, ReadNowPlan> read_now_plan(const SubscriptionModel& sub, bool pending,
                                                                     const SessionFacts& facts);

// Nothing when the engine's subscription has the interval already; "Cannot change the
// interval" with the reason; else the interval to send.
std::variant<std::monostate, PageNotice, std::uint32_t> interval_plan(std::uint32_t wanted_ms,
                                                                       std::optional<double> engine_ms,
                                                                       const SessionFacts& facts);

}  // namespace opc::ui::views
