/*
 * Builds the default profile and the colour text, two padded upper-case hex digits per channel:
 * (79, 162, 90) gives "#4FA25A".
 */
#include "store/profile.hpp"

#include <fmt/format.h>

namespace opc::ui {

std::string color_text(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  return fmt::format("#{:02X}{:02X}{:02X}", red, green, blue);
}

Profile Profile::make_default() {
  Profile p;
  p.color = color_text(79, 162, 90);
  return p;
}

}  // namespace opc::ui
