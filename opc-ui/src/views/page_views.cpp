// The router's entry to the subscription, alarms and watch-list pages.
#include "views/page_views.hpp"

#include "views/alarms/alarms_page.hpp"
#include "views/history/page.hpp"
#include "views/items/subscription_page.hpp"
#include "views/watch/watch_page.hpp"

namespace opc::ui::views {

// The history view gets the first try at any page when its state is present. After that at most
// one branch can match, since a Page holds one kind at a time.
bool draw_page_view(const Page& page, PageViews& views) {
  if (views.history != nullptr && draw_history_view(page, views.model, views.notation, *views.history)) return true;
  if (const auto* sub = std::get_if<SubscriptionPage>(&page)) {
    // A closed gate returns false before anything is drawn, which leaves the space to the router's
    // placeholder.
    if (!subscription_page_shown(views.model, *sub)) return false;
    SubscriptionPageCtx ctx{views.model,        views.actions,     views.subscriptions, views.notation,
                            views.publishing_enabled, views.write_focus, views.now};
    // These are set by name after the positional members; they are pointers that may be null and
    // are passed on as they are.
    ctx.write = views.write;
    ctx.engine = views.engine;
    ctx.sessions = views.sessions;
    ctx.trace = views.trace;
    subscription_page(*sub, ctx);
    return true;
  }
  if (const auto* alarms = std::get_if<AlarmsPage>(&page)) {
    if (!alarms_page_shown(views.model, alarms->conn)) return false;
    alarms_events_page(views.model, alarms->conn, views.actions);
    return true;
  }
  if (const auto* watch = std::get_if<WatchListPage>(&page)) {
    // Finished pages are looked up before files still being read, so a path found in both maps
    // shows its page and not the progress line.
    if (views.watch_pages) {
      if (auto it = views.watch_pages->find(watch->path); it != views.watch_pages->end()) {
        watch_list_page(it->second, views.model, watch->path);
        return true;
      }
    }
    if (views.watch_reading) {
      if (auto it = views.watch_reading->find(watch->path); it != views.watch_reading->end()) {
        watch_reading_line(it->second);
        return true;
      }
    }
    return false;
  }
  return false;
}

}  // namespace opc::ui::views
