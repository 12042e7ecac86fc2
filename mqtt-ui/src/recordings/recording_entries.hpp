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

namespace mqtt::ui {

class MqttModule;

// The saved recordings by folder name; the one this front end is still writing stays hidden.
std::vector<korv::RecordingEntry> recording_entries(const MqttModule& mod);

}  // namespace mqtt::ui
