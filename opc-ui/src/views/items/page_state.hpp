#pragma once
// The subscription page's view state per page value (filter, chart selection, change flashes,
// search texts, Read-now results, selection and tab) and the store that keeps it across frames.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "opc/codec/values.hpp"
#include "views/page.hpp"
#include "views/chart/chart_selection.hpp"

namespace opc::ui::views {

// The change highlight of one item.
struct FlashEntry {
  std::uint32_t handle = 0;
  bool changed = false;
  double changed_at = 0;
  std::optional<VariantValue> last_value;
  std::uint64_t seen_seq = 0;
};

// One Read-now result laid over an item until a newer value arrives or 4 s pass.
struct ReadOverEntry {
  std::uint32_t handle = 0;
  std::optional<VariantValue> value;
  std::int64_t source_ms = 0;
  std::int64_t server_ms = 0;
  std::uint32_t status = 0;
  std::optional<std::uint64_t> seen_seq;
  double received_at = 0;
};

// An item's lower-case search text and the revisions it was built with.
struct SearchText {
  std::string text;
  std::uint64_t revision = 0;
  std::uint64_t model_revision = 0;
};

struct PublishingViewState {
  std::optional<std::uint32_t> selection;  // the chosen item's client handle
};

struct SubscriptionPageState {
  std::string filter;
  ChartSelection chart;
  PublishingViewState publishing;
  std::unordered_map<std::uint32_t, FlashEntry> flash;
  std::unordered_map<std::uint32_t, SearchText> text_cache;
  // The rows the filter shows, kept from frame to frame: an unfiltered plant-sized list is not
  // listed afresh on every frame (`every_row` while it lists them all, in order).
  std::vector<std::size_t> shown;
  bool every_row = false;
  std::unordered_map<std::uint32_t, ReadOverEntry> read_over;
  std::size_t selected = 0;
  std::optional<SubscriptionTab> tab;  // none before any choice
};

// The front end's subscription pages: one state per page value, the chart keys that seed a new
// page's chart and the tab a new page starts on.
struct SubscriptionPageStore {
  std::map<std::pair<std::string, std::uint32_t>, SubscriptionPageState> pages;
  std::vector<std::string> chart_series_keys;
  std::optional<SubscriptionTab> preferred_tab;

  // The page's state, made with its defaults and the store's chart keys on first use.
  SubscriptionPageState& state_for(const SubscriptionPage& page);
  // The tab chosen on the page (by a click on its tab bar, an action or a restored panel); none
  // before any choice.
  std::optional<SubscriptionTab> chosen_tab(const SubscriptionPage& page) const;
  // Drops the whole state of a page whose tab closed: the page opened again starts afresh, on
  // its default tab and with an empty filter.
  void forget_page(const SubscriptionPage& page);
};

// The tab shown: the page's own, else the store's preferred tab, else Items.
SubscriptionTab shown_tab(std::optional<SubscriptionTab> page_tab, std::optional<SubscriptionTab> preferred_tab);

// The selection clamped to the last item (0 without items).
std::size_t clamp_selected(std::size_t selected, std::size_t item_count);

}  // namespace opc::ui::views
