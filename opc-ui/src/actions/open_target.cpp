/*
 * Decides what a target opens and returns it as data, leaving the opening and the file read to the
 * caller.
 */
#include "actions/open_target.hpp"

#include "opc/nodeid/node_id.hpp"

namespace opc::ui {

TargetOpening open_target(const action::OpenTarget& action, bool page_known) {
  TargetOpening out;
  if (action.target.empty()) return out;
  if (!action.connection) {
    out.page = WatchListPage{action.target};
    out.read_file = !page_known;
    return out;
  }
  auto node = node_id_from_text(action.target);
  if (!node) {
    out.refusal = FrontEndNotice{"Cannot open the node", action.target + ": " + node.error().text(), "alert-triangle"};
    return out;
  }
  // Named from the parsed node, so spellings that parse alike lead to one page.
  out.page = NodePage{*action.connection, node_id_text(*node)};
  return out;
}

}  // namespace opc::ui
