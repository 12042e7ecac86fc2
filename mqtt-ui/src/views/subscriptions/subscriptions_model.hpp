#pragma once
// The subscriptions page's model, apart from drawing: the topics a filter matches, the counts
// and the cells of each grid row, and the selection rule.
#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mqtt/engine/records.hpp"
#include "vantry/theme.hpp"
#include "views/common/arrivals.hpp"
#include "views/subscriptions/subscriptions_state.hpp"

namespace mqtt::ui {

using mqtt::engine::SubscriptionRow;
using mqtt::engine::TopicEntry;

// The topics of the session's table that `filter` matches, in the table's byte order; a
// shared subscription matches by the filter after its group; a filter that does not validate
// matches nothing.
std::vector<const TopicEntry*> topics_matching_filter(const mqtt::engine::MqttSessionRecord& session,
                                                      std::string_view filter);

// What the grid shows of one subscription besides its own fields, computed each frame.
struct SubscriptionCounts {
  std::uint64_t matching_topics = 0;
  std::uint64_t recent_messages = 0;  // arrivals on those topics in the minute before now
  friend bool operator==(const SubscriptionCounts&, const SubscriptionCounts&) = default;
};
SubscriptionCounts subscription_counts(const mqtt::engine::MqttSessionRecord& session, std::string_view filter,
                                       std::int64_t now_ms);
// The counts of every row, in row order, and the topics the selected row matches: one walk of
// the topic table that matches each topic against every filter (and reads a matched topic's
// ring once).
struct SubscriptionsFrame {
  std::vector<SubscriptionCounts> counts;
  std::vector<const TopicEntry*> selected_topics;
};
SubscriptionsFrame subscriptions_frame(const mqtt::engine::MqttSessionRecord& session,
                                       const std::vector<SubscriptionRow>& rows, std::size_t selected, std::int64_t now_ms);

// The group of a shared subscription whose filter validates.
std::optional<std::string> share_group(std::string_view filter);

struct SubCell {
  std::string text;
  vantry::Role role = vantry::Role::text;
  friend bool operator==(const SubCell&, const SubCell&) = default;
};
inline constexpr std::size_t subscription_column_count = 10;
// id, filter, QoS, granted, NL, RAP, RH, shared, topics, msg/min.
std::array<SubCell, subscription_column_count> subscription_cells(const SubscriptionRow& row,
                                                                  const SubscriptionCounts& counts);
SubCell granted_cell(const SubscriptionRow& row);

// The selected row: the first one with the stored identifier, else the first one with the
// stored filter, else row 0; the state then names that row. None for an empty list.
std::optional<std::size_t> resolve_selection(SubscriptionsViewState& state, const std::vector<SubscriptionRow>& rows);
// A click on `row`: its identifier, or its filter when it has none.
void select_row(SubscriptionsViewState& state, const SubscriptionRow& row);

}  // namespace mqtt::ui
