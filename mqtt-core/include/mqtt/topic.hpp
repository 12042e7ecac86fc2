#pragma once
// Checks of MQTT topic names and topic filters (shared subscriptions included), and matching.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace mqtt {

struct TopicError {
  enum class Kind : std::uint8_t { Empty, TooLong, ContainsNul, WildcardInName, PlusNotWholeLevel, HashNotLastLevel, Shared };
  Kind kind = Kind::Empty;
  std::string_view shared_text;  // for Shared: one of four static texts
  std::string text() const;
  bool operator==(const TopicError&) const = default;
};

// Views into the validated text.
struct FilterParts {
  std::string_view filter;
  std::optional<std::string_view> share_group;
};

std::expected<void, TopicError> validate_topic_name(std::string_view text);
std::expected<FilterParts, TopicError> validate_topic_filter(std::string_view text);
std::expected<void, TopicError> check_filter_levels(std::string_view text);
// Does not check either text: pass the `filter` part of a validated filter.
bool topic_matches_filter(std::string_view filter, std::string_view topic);

}  // namespace mqtt
