/*
 * Turns the packet log and the current time into plain data for the timeline: window, ticks,
 * marks, lane texts, note and legend. The window is made first because the ticks are placed from
 * its end, and the marks need the same now_ms to fit that window. The log counts milliseconds and
 * the timeline microseconds, so window end and marks go through one conversion. Nothing is drawn
 * or kept between calls.
 */
#include "views/session/timeline_model.hpp"
#include "views/common/wire_length.hpp"

#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "mqtt/packet.hpp"

namespace mqtt::ui {

using mqtt::engine::RecordedPacket;

namespace {

// Saturates instead of wrapping: a value above max / 1000 becomes the largest microsecond time, so
// it still sorts as the latest.
constexpr std::uint64_t us_of_ms(std::uint64_t ms) {
  constexpr std::uint64_t limit = std::numeric_limits<std::uint64_t>::max() / 1000;
  return ms > limit ? std::numeric_limits<std::uint64_t>::max() : ms * 1000;
}

// A problem outranks the QoS, so a faulty QoS 2 packet is shown as a warning. Any value but 1 or 2
// falls through to the QoS 0 colour.
MarkColor publish_color(const RecordedPacket& p) {
  if (p.problem) return MarkColor::warning;
  if (p.qos == 1) return MarkColor::accent_faded;
  if (p.qos == 2) return MarkColor::success;
  return MarkColor::text_faded;
}

}  // namespace

// A negative clock counts as 0, and the start is checked before the unsigned subtraction. At
// 45,000 ms the end is 45,000,000 µs and the start is 0, not a huge wrapped number.
vantry::TimeWindow session_timeline_window(std::int64_t now_ms) {
  vantry::TimeWindow w;
  w.end = us_of_ms(now_ms > 0 ? static_cast<std::uint64_t>(now_ms) : 0);
  w.start = w.end > session_timeline_span_us ? w.end - session_timeline_span_us : 0;
  w.follow = true;
  return w;
}

std::vector<vantry::TimelineTick> session_timeline_ticks(const vantry::TimeWindow& window) {
  std::vector<vantry::TimelineTick> ticks;
  ticks.push_back({"now", window.end});
  for (std::uint64_t n = 10; n <= 60; n += 10) {
    const std::uint64_t back = n * 1'000'000;
    // Ticks that would lie before time 0 collapse onto it: with the end at 25 s, "-20 s" sits at 5
    // s and "-30 s" to "-60 s" all sit at 0.
    ticks.push_back({fmt::format("-{} s", n), window.end > back ? window.end - back : 0});
  }
  return ticks;
}

// 200 bytes give 6 + 5 = 11, and from 480 bytes on the bar stays at 18.
float publish_bar_size(std::size_t length) {
  return std::min(6.0f + static_cast<float>(length) / 40.0f, 18.0f);
}

std::vector<SessionMark> session_timeline_marks(const std::deque<RecordedPacket>& packets, std::int64_t now_ms) {
  std::vector<SessionMark> marks;
  const std::int64_t oldest = now_ms - 60'000;
  // Walks from the back and stops at the first packet that is too old, so the cost follows the
  // last minute and not the whole log. This relies on packets being appended in time order.
  for (auto it = packets.rbegin(); it != packets.rend(); ++it) {
    const RecordedPacket& p = *it;
    // The time is capped before the cast, since a larger unsigned value would turn negative and
    // end the walk early. A packet exactly 60 s old is still kept.
    if (static_cast<std::int64_t>(std::min<std::uint64_t>(p.time_ms, INT64_MAX)) < oldest) break;
    SessionMark m;
    m.time_us = us_of_ms(p.time_ms);
    m.key = p.number;
    if (p.packet_type == 12) {
      m.lane = SessionLane::keep_alive;
      m.shape = MarkShape::ring;
      m.color = MarkColor::faint;
      m.label = "PINGREQ";
    } else if (p.packet_type == 13) {
      m.lane = SessionLane::keep_alive;
      m.shape = MarkShape::dot;
      m.color = MarkColor::success;
      m.label = p.summary;
    } else if (p.direction == korv::PacketDirection::sent) {
      m.lane = SessionLane::client;
      m.shape = MarkShape::bar;
      m.size = 8;
      m.color = MarkColor::accent;
      m.label = fmt::format("{} \u00b7 {}", mqtt::packet_type_name(p.packet_type), p.summary);
    } else if (p.packet_type == 3) {
      m.lane = SessionLane::broker;
      m.shape = MarkShape::bar;
      m.size = publish_bar_size(wire_length(p));
      m.color = publish_color(p);
      m.label = fmt::format("PUBLISH \u00b7 {} \u00b7 {} B", p.topic.value_or(std::string()), wire_length(p));
    } else {
      continue;  // what the broker answers shows in the packets page, not here
    }
    marks.push_back(std::move(m));
  }
  return marks;
}

std::array<SessionLaneText, 3> session_timeline_lanes(std::uint16_t granted_keep_alive) {
  return {{
      {"client", "\u2192 broker", std::nullopt},
      {"broker", "\u2192 client", std::nullopt},
      {"keep-alive", fmt::format("{} s", granted_keep_alive), 84.0f},
  }};
}

std::string session_timeline_note(std::uint16_t granted_keep_alive) {
  return fmt::format("last 60 s \u00b7 the client sends PINGREQ only when it has sent nothing for {} s",
                     granted_keep_alive);
}

std::array<LegendEntry, 5> session_timeline_legend() {
  return {{
      {"client packet", {vantry::LegendShape::line, kit_timeline_tone(MarkColor::accent)}},
      {"QoS 0", {vantry::LegendShape::line, kit_timeline_tone(MarkColor::text_faded)}},
      {"QoS 1", {vantry::LegendShape::line, kit_timeline_tone(MarkColor::accent_faded)}},
      {"QoS 2", {vantry::LegendShape::line, kit_timeline_tone(MarkColor::success)}},
      {"PINGREQ", {vantry::LegendShape::ring, kit_timeline_tone(MarkColor::faint)}},
  }};
}

}  // namespace mqtt::ui
