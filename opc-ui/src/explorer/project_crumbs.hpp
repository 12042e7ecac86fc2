#pragma once
// The OPC UA entries of the workbench's project section (the open watch lists) and the top
// bar's crumbs of an OPC UA tab.
#include <string>
#include <string_view>
#include <vector>

#include "korv/records.hpp"
#include "model/model.hpp"

namespace opc::ui {

// "plc:4840" for plc.local:4840; an IPv4 or IPv6 host, or one without a dot, stays whole.
std::string endpoint_label(std::string_view host, std::uint16_t port);

// One item per open watch list, in the list's order.
std::vector<korv::ProjectItem> watch_list_items(const LiveModel& model);

// The crumbs of a tab; none for a tab that is not an OPC UA page.
std::vector<korv::Crumb> page_crumbs(const LiveModel& model, const korv::TabRef& tab);

}  // namespace opc::ui
