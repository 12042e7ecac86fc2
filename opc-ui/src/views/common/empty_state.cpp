/*
 * Forwards to the kit's empty state with a fixed title mode and returns its result.
 */
#include "views/common/empty_state.hpp"

#include "vantry/popups.hpp"

namespace opc::ui {

ImVec2 empty_state(std::string_view glyph, std::string_view title, std::string_view text) {
  return vantry::kit_empty_state(glyph, title, text, vantry::EmptyTitle::wrapped);
}

}  // namespace opc::ui
