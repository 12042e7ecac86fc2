#pragma once
// The workspace's tabs and the two queues of pages opened since the last frame (one for the
// shell's workbench, one for the tab list).
#include <cstddef>
#include <string>
#include <vector>

#include "live/page.hpp"

namespace opc::ui {

struct WorkspaceTabs {
  std::vector<Page> tabs;  // no two equal
  std::size_t active_tab = 0;
  std::vector<Page> workbench_queue;
  std::vector<Page> tab_queue;
  std::vector<std::string> reveal_queue;  // connections the explorer is to scroll to
};

// Queues the page in both queues, then activates its tab, adding one when it is not open.
void open_page(WorkspaceTabs& state, Page page);

}  // namespace opc::ui
