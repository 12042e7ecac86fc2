/*
 * Works out what the subscriptions page shows: the topics and recent messages of each filter, the
 * text and colour of the cells, and the selected row. All counting runs through one pass over the
 * topic table, whether for a single filter or for the whole page. The topics handed back are
 * pointers into the session record, so they hold only while its topic table is unchanged. Just the
 * two selection functions write to the view state.
 */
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
  // "$share/g1/a/+" gives "a/+", as topics never carry the share prefix. An invalid filter gives
  // none. The result is a view, so the text behind the filter has to outlive it.
  const auto parts = mqtt::validate_topic_filter(filter);
  if (!parts) return std::nullopt;
  return parts->filter;
}

std::string digit(std::uint8_t v) { return fmt::format("{}", v); }

}  // namespace

namespace {

// Counts for each filter; the topics filter `collect` matches go to `collected`. A filter with
// an identifier in `delivered_id` counts only the topics a message carrying it came on.
std::vector<SubscriptionCounts> counts_of(const mqtt::engine::MqttSessionRecord& session,
                                          const std::vector<std::string_view>& filters, std::int64_t now_ms,
                                          std::size_t collect, std::vector<const TopicEntry*>* collected,
                                          const std::vector<std::optional<std::uint32_t>>& delivered_id = {}) {
  // Each filter is validated once here, not again for each topic. An invalid one keeps an empty
  // slot so that the indexes still line up, and its counts stay 0.
  std::vector<std::optional<std::string_view>> cut;
  cut.reserve(filters.size());
  for (const auto f : filters) cut.push_back(match_filter(f));
  // A filter without an identifier here, or beyond the end of delivered_id, passes on its match
  // alone; that is how the single-filter callers can leave the argument out.
  const auto came_through = [&](std::size_t i, const TopicEntry& entry) {
    if (i >= delivered_id.size() || !delivered_id[i]) return true;
    return std::find(entry.delivered_by.begin(), entry.delivered_by.end(), *delivered_id[i]) != entry.delivered_by.end();
  };
  std::vector<SubscriptionCounts> out(filters.size());
  std::vector<double> recent(filters.size(), 0.0);
  // The table's nodes first, then the matching with the names and rings a few topics ahead
  // asked of memory early: a table of 10,000 topics is read mostly from main memory.
  std::vector<const std::pair<const std::string, TopicEntry>*> nodes;
  // An array of pointers lets the loop reach a node eight places ahead by index, which the table's
  // own iteration does not offer.
  nodes.reserve(session.topics.size());
  for (const auto& node : session.topics) nodes.push_back(&node);
  constexpr std::size_t ahead = 8;
  for (std::size_t k = 0; k < nodes.size(); ++k) {
    // The last eight topics have nothing that far ahead. Prefetching is only a hint, so leaving it
    // out changes speed and not results.
    if (k + ahead < nodes.size()) {
      const auto& [next_name, next] = *nodes[k + ahead];
      __builtin_prefetch(next_name.data());
      // Calling front or back on an empty container is undefined.
      if (!next.arrivals.empty()) {
        __builtin_prefetch(&next.arrivals.front());
        __builtin_prefetch(&next.arrivals.back());
      }
    }
    const auto& [name, entry] = *nodes[k];
    // Worked out at the first filter that matches and reused by the others; a topic that matches
    // none is never asked for its arrivals. A topic matching two filters counts fully for both.
    std::optional<double> arrivals;
    for (std::size_t i = 0; i < cut.size(); ++i) {
      if (!cut[i] || !mqtt::topic_matches_filter(*cut[i], name) || !came_through(i, entry)) continue;
      ++out[i].matching_topics;
      // Only the last 60,000 ms, one minute, are counted.
      if (!arrivals) arrivals = ring_arrivals(entry.arrivals, now_ms, 60'000);
      recent[i] += *arrivals;
      if (collected && i == collect) collected->push_back(&entry);
    }
  }
  // Rounded once, after summing: three topics with 0.4 each give 1.2 and so 1, where rounding each
  // first would give 0.
  for (std::size_t i = 0; i < out.size(); ++i) out[i].recent_messages = static_cast<std::uint64_t>(std::llround(recent[i]));
  return out;
}

}  // namespace

// The time passed on is 0 because the counts are thrown away; only the collected topics matter,
// and they come in the table's order.
std::vector<const TopicEntry*> topics_matching_filter(const mqtt::engine::MqttSessionRecord& session,
                                                      std::string_view filter) {
  std::vector<const TopicEntry*> out;
  (void)counts_of(session, {filter}, 0, 0, &out);
  return out;
}

// No identifier is passed, so a shared filter counts all topics that match it here, unlike in
// subscriptions_frame.
SubscriptionCounts subscription_counts(const mqtt::engine::MqttSessionRecord& session, std::string_view filter,
                                       std::int64_t now_ms) {
  return counts_of(session, {filter}, now_ms, 0, nullptr).front();
}

// One walk over the topics serves all rows and also gathers those of the selected one. If selected
// is past the end, nothing is gathered and the counts are unaffected.
SubscriptionsFrame subscriptions_frame(const mqtt::engine::MqttSessionRecord& session,
                                       const std::vector<SubscriptionRow>& rows, std::size_t selected, std::int64_t now_ms) {
  std::vector<std::string_view> filters;
  // A share group's broker hands each message to one member: this one's topics are those it
  // was handed, known by its identifier.
  std::vector<std::optional<std::uint32_t>> delivered_id;
  filters.reserve(rows.size());
  for (const auto& r : rows) {
    filters.emplace_back(r.filter);
    // One entry is pushed for each row, even an empty one, because the two vectors are read by the
    // same index. An identifier on an ordinary subscription is left out, so its match alone
    // decides.
    delivered_id.push_back(share_group(r.filter) ? r.identifier : std::nullopt);
  }
  SubscriptionsFrame out;
  out.counts = counts_of(session, filters, now_ms, selected, &out.selected_topics, delivered_id);
  return out;
}

// An invalid filter and one that is not shared both give none. The name is copied, so it does not
// depend on the filter's text.
std::optional<std::string> share_group(std::string_view filter) {
  const auto parts = mqtt::validate_topic_filter(filter);
  if (!parts || !parts->share_group) return std::nullopt;
  return std::string(*parts->share_group);
}

// A granted QoS below the one asked for is a warning: asked 2 and code 1 shows "1" in that colour.
SubCell granted_cell(const SubscriptionRow& row) {
  const auto asked = static_cast<std::uint8_t>(row.options.qos);
  const std::uint8_t code = row.code.value_or(0);
  switch (row.state) {
    case SubscriptionState::NotActive: return {"\u2014", vantry::Role::text_faint};
    case SubscriptionState::Requested: return {"\u2026", vantry::Role::text_faint};
    case SubscriptionState::Granted: return {digit(code), code < asked ? vantry::Role::warning : vantry::Role::text};
    // Takes its own default of 0x80, since the 0 used above for a missing code would read as a
    // grant.
    case SubscriptionState::Refused: return {fmt::format("0x{:02X}", row.code.value_or(0x80)), vantry::Role::danger};
  }
  return {"\u2014", vantry::Role::text_faint};
}

// The cells are matched to the page's columns by position, so a new one has to be added in the
// same place in both. Values of 0 and dashes in the option columns are faint, which lets the
// options that are set stand out.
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

// Looks for the stored identifier first, then for the stored filter, and falls back to the first
// row. With no rows the state is left alone, so the old selection can be found again once rows
// return.
std::optional<std::size_t> resolve_selection(SubscriptionsViewState& state, const std::vector<SubscriptionRow>& rows) {
  if (rows.empty()) return std::nullopt;
  std::size_t chosen = 0;
  bool found = false;
  // The stored identifier is known to be set here, so a row without one cannot compare equal to
  // it.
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
  // Writes the outcome back, so a selection whose row is gone is replaced by the first row and not
  // searched for in later calls.
  select_row(state, rows[chosen]);
  return chosen;
}

// Leaves exactly one of the two fields set: the identifier where the row has one, else the filter.
// A stale value in the other field could otherwise lead resolve_selection to a different row.
void select_row(SubscriptionsViewState& state, const SubscriptionRow& row) {
  state.selected_id = row.identifier;
  if (row.identifier) state.selected_filter.reset();
  else state.selected_filter = row.filter;
}

}  // namespace mqtt::ui
