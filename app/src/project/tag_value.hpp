#pragma once
// A tag's live value as a protocol front end reports it, and the state of that value as the
// views see it.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace korvel {

// Another reading of the same raw data ("ABCD", "CDAB", ... for a two-register value).
struct Decoding {
  std::string name;
  double value = 0;
  friend bool operator==(const Decoding&, const Decoding&) = default;
};

enum class ValueKind : std::uint8_t { Bool = 0, Int = 1, Float = 2, Text = 3, Bytes = 4 };

struct TagValue {
  std::optional<std::int64_t> source_time_ms;  // when the value's origin was read
  std::vector<Decoding> decodings;
  std::optional<std::string> raw;      // the raw data as text
  std::optional<std::string> message;  // stands in for a bad, idle or missing value
  std::optional<std::string> note;     // a further text
  // The value, by kind: Bool, Int, Float, Text, Bytes (the alternatives' order is ValueKind's).
  std::variant<bool, std::int64_t, double, std::string, std::vector<std::uint8_t>> value = std::string();
  std::int64_t time_ms = 0;  // when the program got the value
  bool stale = false;
  std::uint8_t status = 0;  // 0 good, 1 uncertain, 2 bad, 3 idle

  ValueKind kind() const { return static_cast<ValueKind>(value.index()); }
  friend bool operator==(const TagValue&, const TagValue&) = default;
};

struct TagLiveValue {
  struct NotConnected {
    std::string text;  // "{} is not connected"
    friend bool operator==(const NotConnected&, const NotConnected&) = default;
  };
  struct NoValue {
    friend bool operator==(const NoValue&, const NoValue&) = default;
  };
  std::variant<TagValue, NotConnected, NoValue> state = NoValue{};
  friend bool operator==(const TagLiveValue&, const TagLiveValue&) = default;
};

// The text of a value: "offline", "—", "true", "-1,234,567", tag_float_text, the text itself, or
// hex bytes.
std::string tag_value_text(const TagLiveValue& value);
// A copy of the value to hand on; a missing connection becomes an idle value that says why.
std::optional<TagValue> tag_value_copy(const TagLiveValue& value, std::int64_t now_ms);

}  // namespace korvel
