#pragma once
// SubscriptionsViewState: what one subscriptions page keeps between frames, the selection,
// which follows the subscription (by its identifier, or by its filter when it has none).
#include <cstdint>
#include <optional>
#include <string>

namespace mqtt::ui {

struct SubscriptionsViewState {
  std::optional<std::uint32_t> selected_id;
  std::optional<std::string> selected_filter;  // set only while the selected row has no identifier
  friend bool operator==(const SubscriptionsViewState&, const SubscriptionsViewState&) = default;
};

}  // namespace mqtt::ui
