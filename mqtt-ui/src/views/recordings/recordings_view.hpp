#pragma once
// The tab of an opened recording: the Values, Packets and Events strip with the summary, the
// notices of a recording that ended badly, and the chosen tab.
#include <cstdint>
#include <string_view>
#include <vector>

#include "actions/ui_request.hpp"
#include "views/recordings/recorded_session.hpp"
#include "views/recordings/recording_model.hpp"

namespace mqtt::ui {

void mqtt_recordings_view(const RecordedSession& recorded, RecordingViewState& state, std::string_view folder,
                          std::vector<MqttUiRequest>& actions, std::int64_t now_ms);

}  // namespace mqtt::ui
