#pragma once
// The inspector's payload pane: a header strip with the payload's kind and size and the choice
// of "Decoded", "Text" and "Hex", then the picked view or the note that stands in for it.
#include <cstdint>
#include <vector>

#include "mqtt/engine/records.hpp"
#include "topicmap/topic_map.hpp"
#include "views/topics/details_model.hpp"
#include "views/topics/payload_view.hpp"

namespace mqtt::ui {

// `view` is the page's payload view, changed in place by the header's choice.
void topic_payload_pane(PayloadView& view, const mqtt::engine::TopicEntry& topic, const SparkplugIdentity& id,
                        const std::vector<MqttTopicMap>& maps);

}  // namespace mqtt::ui
