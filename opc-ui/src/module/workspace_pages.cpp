#include "module/workspace_pages.hpp"

namespace opc::ui {

void open_page(WorkspaceTabs& state, Page page) {
  state.workbench_queue.push_back(page);
  state.tab_queue.push_back(page);
  for (std::size_t i = 0; i < state.tabs.size(); ++i) {
    if (state.tabs[i] == page) {
      state.active_tab = i;
      return;
    }
  }
  state.tabs.push_back(std::move(page));
  state.active_tab = state.tabs.size() - 1;
}

}  // namespace opc::ui
