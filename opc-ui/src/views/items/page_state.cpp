// The subscription-page store and the choices of the page frame.
#include "views/items/page_state.hpp"

#include <algorithm>

namespace opc::ui::views {

SubscriptionPageState& SubscriptionPageStore::state_for(const SubscriptionPage& page) {
  auto key = std::make_pair(page.conn, page.sub);
  auto it = pages.find(key);
  if (it == pages.end()) {
    SubscriptionPageState fresh;
    fresh.chart.series_keys = chart_series_keys;
    it = pages.emplace(std::move(key), std::move(fresh)).first;
  }
  return it->second;
}

std::uint8_t SubscriptionPageStore::chosen_tab(const SubscriptionPage& page) const {
  auto it = pages.find(std::make_pair(page.conn, page.sub));
  return it != pages.end() ? it->second.tab : tab_not_chosen;
}

void SubscriptionPageStore::forget_page(const SubscriptionPage& page) { pages.erase(std::make_pair(page.conn, page.sub)); }

SubscriptionTab shown_tab(std::uint8_t page_tab, std::uint8_t preferred_tab) {
  std::uint8_t tab = page_tab != tab_not_chosen ? page_tab : preferred_tab;
  if (tab > 3) tab = 0;
  return static_cast<SubscriptionTab>(tab);
}

std::size_t clamp_selected(std::size_t selected, std::size_t item_count) {
  return item_count == 0 ? 0 : std::min(selected, item_count - 1);
}

}  // namespace opc::ui::views
