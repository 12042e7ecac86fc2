#pragma once
// The short texts every MQTT view writes the same way: a number, a time of day, a long topic.
#include <cstdint>
#include <string>
#include <string_view>

namespace mqtt::ui {

// "NaN", "inf", "-inf"; from 10,000,000 up or below 0.001 "1.2346e7"; else the shortest text
// that reads back (of the 32-bit value when `single`), with ".0" when it has no point.
std::string float_text(double value, bool single);

// "09:05:07.042" in local time; empty outside the representable range.
std::string time_of_day_ms(std::int64_t ms);

// A topic of four levels or more as "…/" and its last three levels; a shorter one unchanged.
std::string short_topic_text(std::string_view topic);

}  // namespace mqtt::ui
