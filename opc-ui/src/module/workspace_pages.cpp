/*
 * Finds pages by equality in plain vectors, so opening a page again queues it again but reuses its
 * tab.
 */
#include "module/workspace_pages.hpp"

#include <algorithm>

namespace opc::ui {

void open_page(WorkspaceTabs& state, Page page) {
  state.workbench_queue.push_back(page);
  state.tab_queue.push_back(page);
  make_current_page(state, page);
}

void make_current_page(WorkspaceTabs& state, const Page& page) {
  auto current = std::find(state.tabs.begin(), state.tabs.end(), page);
  if (current == state.tabs.end()) {
    state.tabs.push_back(page);
    current = std::prev(state.tabs.end());
  }
  // Computed after the possible append, since push_back may move the storage and end earlier
  // iterators.
  state.active_tab = static_cast<std::size_t>(current - state.tabs.begin());
}

void note_drawn_page(std::vector<Page>& drawn, const Page& page) {
  if (std::find(drawn.begin(), drawn.end(), page) == drawn.end()) drawn.push_back(page);
}

}  // namespace opc::ui
