#pragma once
// The subscription inspector's body, its "Unsubscribe" button and its footer line, drawn
// inside the subscriptions page's inspector panel.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "mqtt/engine/records.hpp"
#include "vantry/theme.hpp"
#include "views/subscriptions/details_model.hpp"

namespace mqtt::ui {

// What the body shows, prepared by the page in the same frame.
struct SubscriptionInspectorInputs {
  const mqtt::engine::SubscriptionRow& row;
  std::string note;
  std::vector<const mqtt::engine::TopicEntry*> matching;
  SubscribeBytes subscribe;
  bool is_v5 = true;
  bool read_only = false;
};

void subscription_inspector(const SubscriptionInspectorInputs& in, InspectorOutcome& out);
void unsubscribe_button(bool& clicked);
void unsubscribe_footer(vantry::Palette palette);

}  // namespace mqtt::ui
