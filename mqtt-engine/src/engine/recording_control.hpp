#pragma once
// The engine's side of recordings: the recorder threads it starts, stopping a recording and
// the bounded join at its shutdown.
#include <chrono>
#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "mqtt/engine/shared.hpp"

namespace mqtt::engine {

inline constexpr std::size_t recorder_stack_bytes = 2 * 1024 * 1024;
inline constexpr auto recorder_join_limit = std::chrono::seconds(3);

// A thread "mqtt-recording" with a 2 MiB stack; the system's text when it cannot start.
std::expected<std::shared_ptr<RecorderThread>, std::string> start_recorder_thread(std::function<void()> body);

// True when a recording of conn was accepting packets and is now stopped.
bool stop_recording(MqttSharedState& shared, std::string_view conn);
// Stops every recording and waits for the recorder threads, 3 s for all, looking every 10 ms.
void join_recorders(MqttSharedState& shared, std::chrono::milliseconds limit = recorder_join_limit);

}  // namespace mqtt::engine
