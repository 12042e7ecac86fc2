#include "views/subscriptions/subscriptions_model.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "korv/text/durations.hpp"
#include "mqtt/topic.hpp"

namespace mqtt::ui {
namespace {

using mqtt::engine::SubscriptionState;

// The filter the topics are matched against: a valid filter without its "$share/{group}/".
std::optional<std::string_view> match_filter(std::string_view filter) {
  const auto parts = mqtt::validate_topic_filter(filter);
  if (!parts) return std::nullopt;
  return parts->filter;
}

template <class F>
void for_each_match(const mqtt::engine::MqttSessionRecord& session, std::string_view filter, F&& visit) {
  const auto cut = match_filter(filter);
  if (!cut) return;
  for (const auto& [name, entry] : session.topics)
    if (mqtt::topic_matches_filter(*cut, name)) visit(entry);
}

std::string digit(std::uint8_t v) { return fmt::format("{}", v); }

}  // namespace

std::vector<const TopicEntry*> topics_matching_filter(const mqtt::engine::MqttSessionRecord& session,
                                                      std::string_view filter) {
  std::vector<const TopicEntry*> out;
  for_each_match(session, filter, [&](const TopicEntry& e) { out.push_back(&e); });
  return out;
}

SubscriptionCounts subscription_counts(const mqtt::engine::MqttSessionRecord& session, std::string_view filter,
                                       std::int64_t now_ms) {
  SubscriptionCounts out;
  double recent = 0;
  for_each_match(session, filter, [&](const TopicEntry& e) {
    ++out.matching_topics;
    recent += ring_arrivals(e.arrivals, now_ms, 60'000);
  });
  out.recent_messages = static_cast<std::uint64_t>(std::llround(recent));
  return out;
}

std::optional<std::string> share_group(std::string_view filter) {
  const auto parts = mqtt::validate_topic_filter(filter);
  if (!parts || !parts->share_group) return std::nullopt;
  return std::string(*parts->share_group);
}

SubCell granted_cell(const SubscriptionRow& row) {
  const auto asked = static_cast<std::uint8_t>(row.options.qos);
  const std::uint8_t code = row.code.value_or(0);
  switch (row.state) {
    case SubscriptionState::NotActive: return {"\u2014", vantry::Role::text_faint};
    case SubscriptionState::Requested: return {"\u2026", vantry::Role::text_faint};
    case SubscriptionState::Granted: return {digit(code), code < asked ? vantry::Role::warning : vantry::Role::text};
    case SubscriptionState::Refused: return {fmt::format("0x{:02X}", row.code.value_or(0x80)), vantry::Role::danger};
  }
  return {"\u2014", vantry::Role::text_faint};
}

std::array<SubCell, subscription_column_count> subscription_cells(const SubscriptionRow& row,
                                                                  const SubscriptionCounts& counts) {
  using vantry::Role;
  const auto flag = [](bool on) { return on ? SubCell{"1", Role::text} : SubCell{"0", Role::text_faint}; };
  const auto group = share_group(row.filter);
  const std::uint8_t rh = row.options.retain_handling;
  return {{
      {row.identifier ? fmt::format("{}", *row.identifier) : "\u2014", Role::text_faint},
      {row.filter, Role::text},
      {digit(static_cast<std::uint8_t>(row.options.qos)), Role::text_faint},
      granted_cell(row),
      flag(row.options.no_local),
      flag(row.options.retain_as_published),
      {digit(rh), rh == 0 ? Role::text_faint : Role::text},
      group ? SubCell{*group, Role::text} : SubCell{"\u2014", Role::text_faint},
      {fmt::format("{}", counts.matching_topics), Role::text},
      {korv::group_digits(counts.recent_messages), Role::text},
  }};
}

std::optional<std::size_t> resolve_selection(SubscriptionsViewState& state, const std::vector<SubscriptionRow>& rows) {
  if (rows.empty()) return std::nullopt;
  std::size_t chosen = 0;
  bool found = false;
  if (state.selected_id)
    for (std::size_t i = 0; i < rows.size() && !found; ++i)
      if (rows[i].identifier == state.selected_id) {
        chosen = i;
        found = true;
      }
  if (!found && state.selected_filter)
    for (std::size_t i = 0; i < rows.size() && !found; ++i)
      if (rows[i].filter == *state.selected_filter) {
        chosen = i;
        found = true;
      }
  select_row(state, rows[chosen]);
  return chosen;
}

void select_row(SubscriptionsViewState& state, const SubscriptionRow& row) {
  state.selected_id = row.identifier;
  if (row.identifier) state.selected_filter.reset();
  else state.selected_filter = row.filter;
}

}  // namespace mqtt::ui
