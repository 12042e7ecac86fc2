// The notice of the operations and a device tab's pane keys.
#include "actions/ops.hpp"

namespace mb::ui {

korv::request::Notice ops_notice(std::string title, std::string detail, std::string glyph) {
  return korv::request::Notice{std::move(title), std::move(detail), std::move(glyph), korv::ToastKind::by_glyph};
}

std::string_view device_pane_key(std::uint8_t pane) {
  static constexpr std::string_view keys[] = {"registers", "chart", "traffic", "block"};
  return pane < 4 ? keys[pane] : keys[0];
}

}  // namespace mb::ui
