// The titles of the Modbus tabs: a view's title and glyph, marked modified while the map
// editor it shows holds unsaved edits.
#include "views/views.hpp"

namespace mb::ui {

std::optional<korv::TabTitle> modbus_tab_title(const ModbusStore& store, const std::map<ViewKey, ViewState>& states,
                                               const korv::TabRef& tab) {
  const auto title = mb_view_title(tab, store);
  const auto view = ModbusView::from_tab_key(tab);
  if (!title || !view) return std::nullopt;
  bool modified = false;
  if (view->kind == ModbusView::Kind::Map) {
    if (auto it = states.find(ViewKey{std::nullopt, *view}); it != states.end()) {
      if (const auto* map = std::get_if<MapViewState>(&it->second)) modified = map->unsaved;
    }
  }
  return korv::TabTitle{title->title, title->glyph, modified};
}

}  // namespace mb::ui
