#pragma once
// How an OPC UA page and a workbench tab name each other, and the interval text of the rows.
#include <cstdint>
#include <optional>
#include <string>

#include "korv/records.hpp"
#include "opc/ui/live/page.hpp"

namespace opc::ui {

// The workbench tab of a page (the OPC UA kind, a view name, the connection and item).
korv::TabRef page_tab(const Page& page);
// The page of an OPC UA tab; none for a tab of another kind or view.
std::optional<Page> tab_page(const korv::TabRef& tab);
// The page's own title, without its connection: "Server", "Subscription 3", the NodeId text.
std::string page_title(const Page& page);
// The connection a page belongs to; none for the pages of no connection (decoder, watch list, ...).
std::optional<std::string> page_connection(const Page& page);
// Whether the active tab is the page's tab.
bool page_row_selected(const std::optional<korv::TabRef>& active, const Page& page);

// "250 ms"; "1 s", "1.5 s"; "5 min", "2.5 min".
std::string interval_ms_text(std::uint32_t ms);

}  // namespace opc::ui
