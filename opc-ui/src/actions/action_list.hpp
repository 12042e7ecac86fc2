#pragma once
// The OPC UA entries of the workbench's actions list and palette: the twelve fixed actions,
// each connection's subscriptions and watched nodes, the methods of its address space, and
// the discovery, simulator and notation answers.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "actions/node_notation.hpp"
#include "korv/records.hpp"
#include "model/model.hpp"
#include "views/page.hpp"

namespace opc::ui {

// The action id of an entry that opens a page: "open-page:", then the page's tab view,
// connection and item, each after the first parted by U+001F.
std::string open_page_action(const Page& page);
// The page of what follows "open-page:" in such an id (the action ids' reader hands it over).
std::optional<Page> page_of_open_argument(std::string_view argument);

std::vector<korv::Action> palette_actions(const LiveModel& model, bool publishing);
korv::Action discover_entry();
korv::Action simulator_entry();
korv::NotationChoice notation_entries(NodeNotation notation);

}  // namespace opc::ui
