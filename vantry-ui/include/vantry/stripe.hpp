#pragma once
// The stripe button of the activity bar and the record chip of the top bar.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "vantry/response.hpp"

namespace vantry {

struct StripeButton {
  std::optional<std::string> secondary;
  std::string glyph;
  std::string name;
  bool active = false;
  bool badge = false;
};

Response kit_stripe_button(ImRect rect, ImGuiID id, const StripeButton& button, bool indicator);

// The recording chip: elapsed whole seconds while recording, none when idle.
Response kit_record_chip(std::optional<std::uint64_t> elapsed, std::string_view idle_tooltip);
// The repaint delay that makes the clock label change just after each whole second.
double record_chip_repaint_delay(double now, double frame_estimate);

}  // namespace vantry
