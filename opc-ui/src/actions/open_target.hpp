#pragma once
// What opening a target does: a watch-list file opens its page (read first when no page of it
// is open yet, without subscribing), a node's NodeId text opens that node's page.
#include <optional>
#include <string>

#include "model/front_end_notice.hpp"
#include "actions/ui_action.hpp"
#include "views/page.hpp"

namespace opc::ui {

struct TargetOpening {
  std::optional<Page> page;
  bool read_file = false;                 // the watch-list file is read for its page
  std::optional<FrontEndNotice> refusal;  // why nothing opens
};

// The opening of an Open action's target: a watch-list file when the action has no connection
// (`target` the path; `page_known` whether a page state of that path is kept), else the node of
// `target` on the connection, its page named by the NodeId's own text. Nothing for an empty target.
TargetOpening open_target(const action::OpenTarget& action, bool page_known);

}  // namespace opc::ui
