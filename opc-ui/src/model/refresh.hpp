#pragma once
// The per-frame refresh of the live model: one signature from the engine's change counter, the
// link's and the store's counters; the model is rebuilt only when the signature has moved.
#include <chrono>
#include <cstdint>
#include <optional>

#include "model/caches.hpp"
#include "model/live_link.hpp"

namespace opc::ui {

inline constexpr std::int64_t simulator_tick_ms = 250;
// How long one frame's background work takes at most: the sessions' steps, then the node index
// and the subscription rows of its refresh in what is left (64 rows at least). A large list's
// rows are built over the next frames (LiveCaches::rows_pending), which the caller asks for.
inline constexpr std::chrono::microseconds row_build_time{500};

struct LiveModelCache {
  // Set in a fixture run: the sample plant's variant, built once and kept.
  std::optional<std::uint8_t> fixture;
  std::optional<std::uint64_t> last_signature;
  LiveModel model;
  std::uint64_t refresh_count = 0;
  LiveCaches caches;
  // While the simulator page is shown, when the next tick is due (ms since 1970): the update
  // loop repaints then, so the bench values move without a client.
  std::optional<std::int64_t> next_tick_ms;
  // When this frame's background work began (before the sessions' steps): the refresh builds
  // within `row_build_time` of it, and lets it go. None: from the refresh's start.
  std::optional<std::chrono::steady_clock::time_point> work_began;
};

// The engine's change counter + the link's + 1000003 x the store's save counter (wrapping); the
// simulator page adds its 250 ms tick.
std::uint64_t live_signature(const LiveLink& link, std::int64_t wall_ms);

// The line the views show while there is nothing else: a start failure, the store's notice, or
// "Starting the bench simulator..." while the bench is awaited and nothing is saved.
std::optional<std::string> placeholder_message(const LiveLink& link);

// Rebuilds the model when the signature moved; an unchanged frame takes no lock beyond the
// counter and allocates nothing.
void refresh_live_model(LiveModelCache& cache, LiveLink& link);
// The same at a given wall-clock time (ms since 1970).
void refresh_live_model(LiveModelCache& cache, LiveLink& link, std::int64_t now_ms);

// The wall clock in ms since 1970; 0 for a clock before 1970.
std::int64_t wall_clock_ms();

}  // namespace opc::ui
