#pragma once
// OPC UA pages as workbench tabs: the panel of a page and the page of a panel, the tab titles
// with the node rule, the tab a connection opens with, and what a closed tab forgets.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "korv/records.hpp"
#include "model/model.hpp"
#include "views/page.hpp"

namespace opc::ui {

inline constexpr korv::ProtocolKind no_protocol_kind = korv::no_kind;

// The tab of a page: "items", "node", "trace", "server", "alarms", "history" and "sim" carry
// their connection; "decoder" is the workbench's own; "certs", "watch" and "recording" are
// routed by the OPC UA kind.
korv::TabRef page_panel(const Page& page);
// The page of a tab; none for a tab that is not an OPC UA page (the workbench's decoder, an
// "items" tab whose item is not an unsigned 32-bit decimal, a "node" tab without a NodeId).
std::optional<Page> panel_page(const korv::TabRef& tab);

// The tab title of a page; a node page takes the name the model knows for its NodeId.
std::string page_title(const Page& page, const LiveModel& model);
// Display names of node tabs once known, by connection id and NodeId text.
using NodeTitleMemory = std::map<std::pair<std::string, std::string>, std::string, std::less<>>;
// The tab title of a page, where a node page whose name is not known now (a new session's index
// stays empty until the space is browsed again) keeps the name it had. With `sessions`, a node
// the node page has read on its connection's session is named by what it read.
std::string page_title(const Page& page, const LiveModel& model, NodeTitleMemory& known,
                       const std::vector<LiveSession>* sessions = nullptr);
// The title without a model: the subscription's number, a node page's NodeId text.
std::string page_title(const Page& page);

// What opening a connection shows: its first data subscription while the session is active,
// else its server page; none for a connection the model lacks.
std::optional<korv::TabRef> default_view_of(const LiveModel& model, std::string_view connection);

// The connection a page belongs to; none for the pages of no connection (decoder, watch list, ...).
std::optional<std::string> page_connection(const Page& page);
// The server a page is about: its connection, and the bench simulator's for the simulator page.
std::optional<std::string> page_server(const Page& page);
// Whether the active tab is the page's tab.
bool page_row_selected(const std::optional<korv::TabRef>& active, const Page& page);

// "250 ms"; "1 s", "1.5 s"; "5 min", "2.5 min".
std::string interval_ms_text(std::uint32_t ms);

}  // namespace opc::ui
