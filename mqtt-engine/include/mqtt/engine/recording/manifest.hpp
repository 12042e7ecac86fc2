#pragma once
// The manifest "recording.json" of an MQTT recording folder: its record, its writer and its
// strict reader.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace mqtt::engine {

enum class RecordingState : std::uint8_t { Recording = 0, Complete = 1, Failed = 2 };
std::string_view recording_state_text(RecordingState state);

struct MqttRecordingMeta {
  std::uint32_t version = 0;
  std::string name;
  std::string conn;
  std::string conn_name;
  std::string url;
  std::string mqtt_version;
  bool tls = false;
  std::uint16_t keep_alive_s = 0;
  std::uint64_t started_ms = 0;
  std::optional<std::uint64_t> ended_ms;
  RecordingState state = RecordingState::Recording;
  std::optional<std::string> error;
  bool limit_reached = false;
  std::uint64_t max_bytes = 0;
  std::uint64_t packets = 0;
  std::uint64_t values = 0;
  std::uint64_t events = 0;
  std::uint64_t bytes = 0;
  std::uint64_t dropped_packets = 0;
  bool operator==(const MqttRecordingMeta&) const = default;
};

inline constexpr std::uint32_t recording_format_version = 1;
// The application a capture names in its section header, written and exported alike.
inline constexpr std::string_view recording_application = "Korvel 0.2.0";

// The manifest's text: 19 members in their order, two-space indent, no final line break.
std::string recording_manifest_text(const MqttRecordingMeta& meta);
// Replaces folder/recording.json atomically (through recording.json.tmp).
std::expected<void, std::error_code> write_recording_manifest(const std::filesystem::path& folder, const MqttRecordingMeta& meta);
// The record of a whole manifest text, or the first fault "... at line L column C".
std::expected<MqttRecordingMeta, std::string> read_recording_manifest(std::string_view text);

}  // namespace mqtt::engine
