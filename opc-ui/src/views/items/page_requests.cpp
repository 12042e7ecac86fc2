// The Read-now and interval requests of the subscription page, or why they are not sent.
#include "views/items/page_requests.hpp"

#include <cmath>

namespace opc::ui::views {

namespace {
// The checks run from the broadest cause to the narrowest and stop at the first that fails: with
// fixture set, the engine and connection flags are not looked at. An empty result means the
// session can be asked.
std::optional<std::string> session_reason(const SessionFacts& facts) {
  if (facts.fixture) return "This run shows the fixture: there is no session to ask.";
  if (!facts.engine_running) return "The engine is not running.";
  if (!facts.connection) return "That server has no connection.";
  return std::nullopt;
}
}  // namespace

std::variant<std::monostate, PageNotice, ReadNowPlan> read_now_plan(const SubscriptionModel& sub, bool pending,
                                                                     const SessionFacts& facts) {
  // Tested before the rest, so a repeated request while one is pending raises no notice either.
  if (pending) return std::monostate{};
  if (sub.rows.empty()) return PageNotice{"Nothing to read", "The subscription has no items."};
  if (auto reason = session_reason(facts)) return PageNotice{"Cannot read", *reason};
  ReadNowPlan plan;
  for (const SubscriptionRow& row : sub.rows) {
    // Both lists grow together, so nodes[i] and handles[i] belong to the same row.
    plan.nodes.push_back(row.node);
    plan.handles.push_back(row.handle);
  }
  return plan;
}

std::variant<std::monostate, PageNotice, std::uint32_t> interval_plan(std::uint32_t wanted_ms,
                                                                       std::optional<double> engine_ms,
                                                                       const SessionFacts& facts) {
  if (auto reason = session_reason(facts)) return PageNotice{"Cannot change the interval", *reason};
  // The engine's interval is a double, so it is compared within half a millisecond: 499.6 counts
  // as 500, while 499.5 does not and is sent. With no engine value the wanted interval is sent.
  if (engine_ms && std::abs(*engine_ms - static_cast<double>(wanted_ms)) < 0.5) return std::monostate{};
  return wanted_ms;
}

}  // namespace opc::ui::views
