#pragma once
// A loaded MQTT recording in the form the recording tab reads.
#include <string_view>

#include "mqtt/engine/recording/library.hpp"
#include "mqtt/engine/records.hpp"
#include "store/profile.hpp"

namespace mqtt::ui {

// A loaded recording as the pages read it: the reader's result, a session record in the
// engine's form over its packets, a placeholder profile and the protocol level.
struct RecordedSession {
  mqtt::engine::LoadedMqttRecording recording;
  mqtt::engine::MqttSessionRecord session;
  MqttProfile profile;
  bool mqtt5 = true;
};
// Builds it from what the reader gave for the folder `name`.
RecordedSession recorded_session(mqtt::engine::LoadedMqttRecording recording, std::string_view name);

}  // namespace mqtt::ui
