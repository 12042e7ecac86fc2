#pragma once
// The body of the topics page's inspector panel: caption and packets shortcut, the notices,
// the field rows, the payload pane, the two-minute chart and the publish section.
#include <vector>

#include "mqtt/engine/records.hpp"
#include "views/page_state.hpp"
#include "topicmap/topic_map.hpp"
#include "views/common/view_context.hpp"

namespace mqtt::ui {

void topic_inspector(MqttViewContext& ctx, TopicsPageState& state, const mqtt::engine::MqttSessionRecord& session,
                     const mqtt::engine::TopicEntry& topic, const std::vector<MqttTopicMap>& maps);

}  // namespace mqtt::ui
