/*
 * Builds tab references, compares them and queues requests to open them.
 */
#include "korv/records.hpp"

namespace korv {

TabRef TabRef::make(std::string view) {
  TabRef tab;
  tab.view = std::move(view);
  return tab;
}

// Item and kind stay as make() left them.
TabRef TabRef::with_connection(std::string view, std::string connection) {
  TabRef tab = make(std::move(view));
  tab.connection = std::move(connection);
  return tab;
}

bool TabRef::same_tab(const std::optional<TabRef>& a, const TabRef& b) {
  // An empty `a` matches nothing; otherwise view, connection, item and kind must all agree.
  return a && a->view == b.view && a->connection == b.connection && a->item == b.item && a->kind == b.kind;
}

void push_open_tab(std::vector<WorkbenchRequest>& queue, TabRef tab) {
  queue.emplace_back(request::OpenTab{std::move(tab)});
}

}  // namespace korv
