#pragma once
// The recordings list the shell shows: the saved MQTT recordings, without the one still being written.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "korv/gui.hpp"
#include "korv/records.hpp"
#include "mqtt/engine/recording/library.hpp"

namespace mqtt::ui {

// The saved recordings by folder name; `writing`, the folder this front end is still writing,
// stays hidden.
std::vector<korv::RecordingEntry> recording_entries(const std::vector<mqtt::engine::MqttRecordingSummary>& summaries,
                                                    const std::optional<std::string>& writing);

}  // namespace mqtt::ui
