// The titles of the Modbus tabs: a view's title and glyph, marked modified while the map
// editor it shows holds unsaved edits.
#include "module/mb_module.hpp"

namespace mb::ui {

std::optional<korv::TabTitle> ModbusModule::tab_title(const korv::TabRef& tab) const {
  const auto title = mb_view_title(tab, store_);
  const auto view = ModbusView::from_tab_key(tab);
  if (!title || !view) return std::nullopt;
  bool modified = false;
  if (view->kind == ModbusView::Kind::Map) {
    if (auto it = view_states_.find(ViewKey{std::nullopt, *view}); it != view_states_.end()) {
      if (const auto* map = std::get_if<MapViewState>(&it->second)) modified = map->unsaved;
    }
  }
  return korv::TabTitle{title->title, title->glyph, modified};
}

}  // namespace mb::ui
