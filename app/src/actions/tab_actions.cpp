// The open tabs: opening, showing and closing them, and the actions on them.
#include "actions/tab_actions.hpp"

#include "app.hpp"
#include "frame/queries.hpp"

namespace korvel {

// A tab is open at most once: opening it again reuses the entry and its serial. Without activate
// it stays in the background, unless no tab is active yet.
void App::open_tab(korv::TabRef tab, bool activate) {
  for (std::size_t i = 0; i < tabs.size(); ++i) {
    if (korv::TabRef::same_tab(tabs[i].tab, tab)) {
      // A tab reopened without an extra keeps the one it had.
      if (tab.extra) tabs[i].tab.extra = std::move(tab.extra);
      if (activate || !active_tab) active_tab = i;
      return;
    }
  }
  tabs.push_back({std::move(tab), next_tab_serial++});
  if (activate || !active_tab) active_tab = tabs.size() - 1;
}

void App::show_tab(korv::TabRef tab) {
  // Must come before the next line, which moves the tab and its connection away.
  if (tab.connection) reveal_connection(*tab.connection);
  open_tab(std::move(tab), true);
}

void App::close_tab(std::size_t index) {
  if (index >= tabs.size()) return;
  // The front end is not told here; drain_closed_tabs does that once the queue has run.
  closed_tabs.push_back(tabs[index].tab);
  tabs.erase(tabs.begin() + static_cast<std::ptrdiff_t>(index));
  // Keeps the active index on the same tab. With tab 2 of three active, closing 0 makes it 1;
  // closing 2 itself falls back to 1. Closing an active tab 1 leaves the index at 1, now the tab
  // that followed.
  if (tabs.empty()) {
    active_tab.reset();
  } else if (active_tab && (index < *active_tab || *active_tab >= tabs.size())) {
    *active_tab -= 1;
  }
}

void App::drain_closed_tabs() {
  std::vector<korv::TabRef> closed;
  // Swapped out first, so a tab closed while a front end is being told joins a fresh list and does
  // not disturb this loop.
  closed.swap(closed_tabs);
  for (const auto& tab : closed) {
    if (korv::FrontEnd* fe = tab_owner(registry, tab)) fe->tab_closed(tab);
  }
}

void run(App& app, action::OpenTab& a) { app.show_tab(std::move(a.tab)); }

void run(App& app, action::SelectTab& a) {
  if (a.index < app.tabs.size()) app.active_tab = a.index;
}

void run(App& app, action::CloseTab& a) { app.close_tab(a.index); }

void run(App& app, action::CloseOtherTabs& a) {
  auto& tabs = app.tabs;
  if (a.index >= tabs.size()) return;
  // A copy, because the list is cleared before the entry goes back in.
  OpenTabEntry kept = tabs[a.index];
  for (std::size_t i = 0; i < tabs.size(); ++i)
    if (i != a.index) app.closed_tabs.push_back(tabs[i].tab);
  tabs.clear();
  tabs.push_back(std::move(kept));
  app.active_tab = 0;
}

void run(App& app, action::CloseAllTabs&) {
  for (const auto& t : app.tabs) app.closed_tabs.push_back(t.tab);
  app.tabs.clear();
  app.active_tab.reset();
}

void run(App& app, action::MoveTab& a) {
  auto& tabs = app.tabs;
  if (a.from >= tabs.size() || a.to >= tabs.size()) return;
  OpenTabEntry moved = std::move(tabs[a.from]);
  tabs.erase(tabs.begin() + static_cast<std::ptrdiff_t>(a.from));
  // The target is the position in the finished list: moving 0 to 2 in A, B, C first leaves B, C
  // and then gives B, C, A. The moved tab becomes the active one.
  tabs.insert(tabs.begin() + static_cast<std::ptrdiff_t>(a.to), std::move(moved));
  app.active_tab = a.to;
}

void run(App& app, korv::request::ConnectionRemoved& a) {
  // The index advances only past a tab that stays, since a close shifts the next tab into the same
  // place.
  for (std::size_t i = 0; i < app.tabs.size();) {
    if (app.tabs[i].tab.connection == a.connection) app.close_tab(i);
    else ++i;
  }
}

}  // namespace korvel
