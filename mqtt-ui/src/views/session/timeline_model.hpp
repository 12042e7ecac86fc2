#pragma once
// The session timeline's model: the last 60 s of the packet log as marks on three lanes
// (client, broker, keep-alive), the window and its ticks, and the header's texts.
#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "mqtt/engine/records.hpp"
#include "vantry/timeline.hpp"

namespace mqtt::ui {

inline constexpr std::uint64_t session_timeline_span_us = 60'000'000;

enum class SessionLane : std::uint8_t { client = 0, broker = 1, keep_alive = 2 };

// Mark shapes and colours of the kit's timeline; the colours are the kit's timeline colour
// numbers (accents and faded texts), another scale than the status tones of korv::Tone.
enum class MarkShape : std::int32_t { tick = 0, bar = 1, ring = 2, dot = 3 };
enum class MarkColor : std::uint8_t { accent = 0, accent_faded = 2, success = 3, warning = 4, faint = 6, text_faded = 7 };
// The number the kit's timeline and legend chips take for the colour.
constexpr std::uint8_t kit_timeline_tone(MarkColor color) { return static_cast<std::uint8_t>(color); }

struct SessionMark {
  std::string label;
  std::uint64_t time_us = 0;
  std::uint64_t key = 0;  // the packet's number in the log
  float size = 0;         // bars only
  SessionLane lane = SessionLane::client;
  MarkShape shape = MarkShape::bar;
  MarkColor color = MarkColor::accent;
  friend bool operator==(const SessionMark&, const SessionMark&) = default;
};

// End at now, start 60 s before it (0 at the earliest); the window follows its end.
vantry::TimeWindow session_timeline_window(std::int64_t now_ms);
// "now" at the end, then "-10 s" to "-60 s".
std::vector<vantry::TimelineTick> session_timeline_ticks(const vantry::TimeWindow& window);
// Newest first, from the newest packet back to the first one older than 60 s.
std::vector<SessionMark> session_timeline_marks(const std::deque<mqtt::engine::RecordedPacket>& packets,
                                                std::int64_t now_ms);
// The height of a received PUBLISH's bar: 6 pt plus a point per 40 bytes, at most 18.
float publish_bar_size(std::size_t length);

struct SessionLaneText {
  std::string name;
  std::string subtitle;
  std::optional<float> subtitle_offset;  // none: the timeline's default
};
std::array<SessionLaneText, 3> session_timeline_lanes(std::uint16_t granted_keep_alive);

// "last 60 s · the client sends PINGREQ only when it has sent nothing for {granted} s".
std::string session_timeline_note(std::uint16_t granted_keep_alive);

struct LegendEntry {
  std::string_view text;
  vantry::LegendMark mark;
};
// Left to right: client packet, QoS 0, QoS 1, QoS 2, PINGREQ.
std::array<LegendEntry, 5> session_timeline_legend();

}  // namespace mqtt::ui
