#pragma once
// Read-now results laid over a subscription for the frame: each shows its value, status and
// timestamps until the item's next update or 4 s after it arrived.
#include <optional>
#include <unordered_map>

#include "model/model.hpp"
#include "views/items/page_state.hpp"

namespace opc::ui::views {

inline constexpr double read_over_seconds = 4.0;
inline constexpr double read_over_repaint_seconds = 0.25;

struct ReadOverFrame {
  SubscriptionModel sub;   // the copy the page draws this frame
  bool repaint = false;    // entries remain: ask for a frame 0.25 s later
};

// Applies the entries to a copy of `sub`, removing those that a newer update, their age or the
// item's leaving ended. The live model is never changed.
ReadOverFrame apply_read_over(const SubscriptionModel& sub, std::unordered_map<std::uint32_t, ReadOverEntry>& entries,
                              double now);

}  // namespace opc::ui::views
