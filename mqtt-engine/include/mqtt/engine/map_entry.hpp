#pragma once
// The value one topic-map entry (a topic and a JSON path) reads from a session's topics.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "mqtt/engine/records.hpp"

namespace mqtt::engine {

// What a map entry's value is: nothing (no value, or JSON null), a boolean (in `flag`), an
// integer, a number or a text (in `value`; an array or object is its compact JSON text).
enum class MapValueKind : std::uint8_t { None, Boolean, Integer, Number, Text };

struct MapEntryReading {
  bool found = false;
  std::int64_t received_ms = 0;
  bool has_source_time = false;
  std::int64_t source_time_ms = 0;
  std::optional<std::string> note;  // why nothing was found, or how stale the value is
  std::optional<std::string> json;  // the value reached, as compact JSON; none on failure
  MapValueKind kind = MapValueKind::None;
  bool flag = false;
  std::variant<std::int64_t, double, std::string> value;
  bool stale = false;
};

// Reads `path` ("$.a.b[1]", "a['x.y']", empty or "$" for the whole payload) from the latest
// payload of `topic`; never fails: a problem is a note with `found` false. The value is stale
// when its message is older than `stale_after_ms` (none: never). A payload the topic table
// kept only in part is not read: its note says it was too large.
MapEntryReading resolve_map_entry(const std::map<std::string, TopicEntry>& topics, std::string_view topic,
                                  std::string_view path, std::int64_t now_ms,
                                  std::optional<std::int64_t> stale_after_ms);

// "{} s" below a minute, "{} min" below an hour, else "{} h", each truncated.
std::string map_age_text(std::int64_t age_ms);

// Milliseconds since 1970 of an RFC 3339 date-time ("2024-05-01T10:00:00.250Z", an offset
// "+02:00" instead of Z); none when the text is not one.
std::optional<std::int64_t> parse_record_time(std::string_view text);

}  // namespace mqtt::engine
