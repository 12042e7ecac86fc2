#pragma once
// How many of a topic's kept arrival times fall in a window before now.
#include <cstdint>
#include <deque>

namespace mqtt::ui {

// The arrivals of a time-ordered ring that fall in (now - window, now], as the engine's
// arrival_rate counts them (times the window): once the ring is full and its oldest arrival
// lies inside the window, the count comes from the span the ring covers, since the ring
// dropped what came before it. Binary searches, no scan.
double ring_arrivals(const std::deque<std::int64_t>& ring, std::int64_t now, std::int64_t window_ms);

}  // namespace mqtt::ui
