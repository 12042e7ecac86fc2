#pragma once
// The end of the topic inspector: the publish box of a plain topic, the Command box of a
// Sparkplug B topic, or the read-only note; every button queues a request, nothing is sent.
#include "mqtt/engine/records.hpp"
#include "views/page_state.hpp"
#include "views/common/view_context.hpp"

namespace mqtt::ui {

void publish_section(MqttViewContext& ctx, TopicsPageState& state, const mqtt::engine::MqttSessionRecord& session,
                     const mqtt::engine::TopicEntry& topic);

}  // namespace mqtt::ui
