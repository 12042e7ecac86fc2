#pragma once
// The topics page: the segment strip with the export and packets buttons, the filter strip,
// the header with the count and rates, the grid of every topic the segment and filter let
// through, and the inspector of the selected one.
#include <vector>

#include "views/page_state.hpp"
#include "topicmap/topic_map.hpp"
#include "views/common/view_context.hpp"

namespace mqtt::ui {

void mqtt_topics_view(MqttViewContext& ctx, TopicsPageState& state, const std::vector<MqttTopicMap>& maps);

}  // namespace mqtt::ui
