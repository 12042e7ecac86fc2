/*
 * Works out which subscriptions and connections the active page shows and passes them to the
 * engine as wake sets. page_focus derives the lists from the page, its chosen tab and the live
 * model; send_focus then compares them with the last ones sent, replaces the sets under the wake
 * mutex and wakes the engine if one gained a member. The chosen tab lives in the subscription page
 * store, so a tab change has to reach that store before the focus is worked out to count in it.
 */
#include "actions/focus.hpp"

#include <algorithm>
#include <unordered_set>

#include "actions/slots.hpp"
#include "actions/update.hpp"

namespace opc::ui {
namespace {

using WakeSet = std::unordered_set<std::uint32_t>;

WakeSet set_of(const std::vector<std::uint32_t>& list) { return WakeSet(list.begin(), list.end()); }

bool grows(const std::optional<WakeSet>& old, const WakeSet& fresh) {
  // An unset set stands for everything, so nothing can be new to it.
  if (!old) return false;
  // Only additions count: {1, 2} to {2} is no growth, {1, 2} to {2, 3} is.
  return std::any_of(fresh.begin(), fresh.end(), [&](std::uint32_t v) { return !old->contains(v); });
}

const std::string* page_connection(const Page& page) {
  if (const auto* p = std::get_if<ServerPage>(&page)) return &p->conn;
  if (const auto* p = std::get_if<NodePage>(&page)) return &p->conn;
  return nullptr;
}

}  // namespace

std::optional<SubscriptionTab> chosen_tab_of(const views::SubscriptionPageStore& pages, const Page& page) {
  const auto* sub = std::get_if<SubscriptionPage>(&page);
  if (sub == nullptr) return std::nullopt;
  return pages.chosen_tab(*sub);
}

void choose_tab(views::SubscriptionPageStore& pages, const Page& page, SubscriptionTab tab) {
  if (const auto* sub = std::get_if<SubscriptionPage>(&page)) pages.state_for(*sub).tab = tab;
}

void restore_page_tab(views::SubscriptionPageStore& pages, RestoredTabTexts& restored, const Page& page,
                      std::string_view text) {
  if (!std::holds_alternative<SubscriptionPage>(page)) return;
  auto known = std::find_if(restored.begin(), restored.end(), [&](const auto& e) { return e.first == page; });
  if (known != restored.end() && known->second == text) return;
  // A text that names no tab changes nothing, yet it is still remembered below and so not tried
  // again.
  if (auto tab = items_tab_of_text(text)) choose_tab(pages, page, *tab);
  if (known != restored.end()) known->second = std::string(text);
  else restored.emplace_back(page, std::string(text));
}

std::vector<std::uint32_t> subscription_ids_of_connection(const std::vector<LiveConnection>& connections,
                                                          std::string_view id) {
  std::vector<std::uint32_t> out;
  auto c = std::find_if(connections.begin(), connections.end(), [&](const LiveConnection& l) { return l.id == id; });
  if (c == connections.end()) return out;
  for (const SubscriptionModel& s : c->subscriptions)
    if (!s.events) out.push_back(s.id);
  return out;
}

std::vector<std::uint32_t> subscription_ids_of_watch_list(const std::vector<LiveConnection>& connections,
                                                          std::string_view path) {
  std::vector<std::uint32_t> out;
  for (const LiveConnection& c : connections)
    for (const SubscriptionModel& s : c.subscriptions)
      if (s.watch_list_path && *s.watch_list_path == path) out.push_back(s.id);
  return out;
}

std::vector<std::uint32_t> conn_ids_of_connections(const std::vector<std::string>& ids,
                                                   const std::vector<LiveSession>& sessions) {
  std::vector<std::uint32_t> out;
  for (const std::string& id : ids) {
    // An id without a session is skipped, so the result can be shorter than the ids and its
    // positions need not match theirs.
    auto s = std::find_if(sessions.begin(), sessions.end(), [&](const LiveSession& l) { return l.profile_id == id; });
    if (s != sessions.end()) out.push_back(s->conn.value);
  }
  return out;
}

FocusLists page_focus(const std::optional<Page>& active, std::optional<SubscriptionTab> tab,
                      const std::vector<LiveConnection>& connections, const std::vector<LiveSession>& sessions) {
  FocusLists focus;
  if (!active) return focus;
  std::vector<std::string> trace, alarms;
  const Page& page = *active;
  if (const auto* items = std::get_if<SubscriptionPage>(&page)) {
    focus.subscriptions = {items->sub};
    if (tab == SubscriptionTab::Publishing) {
      auto c = std::find_if(connections.begin(), connections.end(),
                            [&](const LiveConnection& l) { return l.id == items->conn; });
      // The Publishing tab widens the focus from the page's own subscription to the connection's
      // data subscriptions. If the model does not hold the connection, the page's own subscription
      // stays.
      if (c != connections.end()) focus.subscriptions = subscription_ids_of_connection(connections, items->conn);
      trace.push_back(items->conn);
    }
  } else if (const std::string* conn = page_connection(page)) {
    focus.subscriptions = subscription_ids_of_connection(connections, *conn);
  } else if (std::holds_alternative<SimulatorPage>(page)) {
    focus.subscriptions = subscription_ids_of_connection(connections, bench_connection);
  } else if (const auto* p = std::get_if<ConnectionPage>(&page); p != nullptr && p->which == ConnectionView::Trace) {
    trace.push_back(p->conn);
  } else if (const auto* a = std::get_if<AlarmsPage>(&page)) {
    alarms.push_back(a->conn);
  } else if (const auto* w = std::get_if<WatchListPage>(&page)) {
    focus.subscriptions = subscription_ids_of_watch_list(connections, w->path);
  }
  // Sorted because FocusLists compares element by element: without this, {7, 3} after {3, 7} would
  // count as a change and be sent again.
  std::sort(focus.subscriptions.begin(), focus.subscriptions.end());
  focus.trace = conn_ids_of_connections(trace, sessions);
  focus.alarms = conn_ids_of_connections(alarms, sessions);
  return focus;
}

bool send_focus(EngineShared& engine, const FocusLists& focus, std::optional<FocusLists>& last_sent) {
  if (last_sent && *last_sent == focus) return false;
  WakeSet value = set_of(focus.subscriptions), trace = set_of(focus.trace), event = set_of(focus.alarms);
  bool grew = false;
  {
    std::lock_guard lock(engine.wake_mutex);
    WakeSets& sets = engine.wake;
    // Growth has to be measured before the moves below, which overwrite the old sets and empty the
    // new ones. The lock covers all three sets, so a reader holding it never sees a mix of two
    // focuses.
    grew = grows(sets.value, value) || grows(sets.trace, trace) || grows(sets.event, event);
    sets.value = std::move(value);
    sets.trace = std::move(trace);
    sets.event = std::move(event);
  }
  // The inner block has ended, so the wake happens without holding the mutex.
  if (grew) engine.wake_front_end();
  // Remembered even when nothing grew, so a focus that only shrank is not written again on the
  // next call.
  last_sent = focus;
  return grew;
}

std::set<std::uint32_t> chart_focus(const std::optional<Page>& active, std::optional<SubscriptionTab> tab) {
  // An empty tab also compares unequal to Chart, so a page without a chosen tab gives no chart.
  if (!active || tab != SubscriptionTab::Chart) return {};
  if (const auto* items = std::get_if<SubscriptionPage>(&*active)) return {items->sub};
  return {};
}

}  // namespace opc::ui
