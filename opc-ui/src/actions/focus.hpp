#pragma once
// The page focus: what the active page shows, in engine terms (the subscriptions whose values,
// the connections whose wire trace and whose alarms are shown), handed to the engine's wake
// sets when it changes; the engine is woken only when a set grows. Also the items pages' tabs
// and the chart focus that follow the active page.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "opc/engine/shared.hpp"
#include "model/model.hpp"
#include "views/page.hpp"
#include "views/items/page_state.hpp"

namespace opc::ui {

// The tab chosen on a page: the subscription page's own (its view state is the one owner, written
// by its tab bar, by actions and by restored panels); none for any other page or before a choice.
std::optional<SubscriptionTab> chosen_tab_of(const views::SubscriptionPageStore& pages, const Page& page);
// Chooses the tab of a subscription page; any other page is left alone.
void choose_tab(views::SubscriptionPageStore& pages, const Page& page, SubscriptionTab tab);

// The tab text last applied to each items page from a restored workbench panel.
using RestoredTabTexts = std::vector<std::pair<Page, std::string>>;

// A restored panel's tab text ("items", "chart", "publishing", "trace") chooses the items page's
// tab once: the same text for the same page again leaves a tab the user changed since.
void restore_page_tab(views::SubscriptionPageStore& pages, RestoredTabTexts& restored, const Page& page,
                      std::string_view text);

// The data subscriptions (the alarms entry left out) of the first connection with the id.
std::vector<std::uint32_t> subscription_ids_of_connection(const std::vector<LiveConnection>& connections,
                                                          std::string_view id);
// Every subscription, on any connection, made from that watch-list file.
std::vector<std::uint32_t> subscription_ids_of_watch_list(const std::vector<LiveConnection>& connections,
                                                          std::string_view path);
// The ConnId of each connection id that has a session, in the given order.
std::vector<std::uint32_t> conn_ids_of_connections(const std::vector<std::string>& ids,
                                                   const std::vector<LiveSession>& sessions);

struct FocusLists {
  std::vector<std::uint32_t> subscriptions;  // ascending
  std::vector<std::uint32_t> trace;          // ConnIds
  std::vector<std::uint32_t> alarms;         // ConnIds
  friend bool operator==(const FocusLists&, const FocusLists&) = default;
};

// The focus of the active page (none: three empty lists). `tab` is the active page's chosen tab.
FocusLists page_focus(const std::optional<Page>& active, std::optional<SubscriptionTab> tab,
                      const std::vector<LiveConnection>& connections, const std::vector<LiveSession>& sessions);

// Writes the focus into the engine's wake sets unless it equals the focus last sent; wakes the
// engine when a set grew (a set never written counts as holding everything). True when it woke.
bool send_focus(EngineShared& engine, const FocusLists& focus, std::optional<FocusLists>& last_sent);

// The subscription whose chart is shown: the active items page on its Chart tab.
std::set<std::uint32_t> chart_focus(const std::optional<Page>& active, std::optional<SubscriptionTab> tab);

}  // namespace opc::ui
