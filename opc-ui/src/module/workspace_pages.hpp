#pragma once
// The workspace's tabs and the two queues of pages opened since the last frame (one for the
// shell's workbench, one for the tab list); the queue of the pages whose tabs were drawn.
#include <cstddef>
#include <string>
#include <vector>

#include "views/page.hpp"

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
// Makes the page the current one the actions read, adding its tab when it is not listed.
void make_current_page(WorkspaceTabs& state, const Page& page);
// Records a page whose tab got a title; the workbench asks several times a frame, so a page
// already queued is not queued again.
void note_drawn_page(std::vector<Page>& drawn, const Page& page);

}  // namespace opc::ui
