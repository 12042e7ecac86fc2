// The operations on the engine's sessions: connecting and revealing a connection, recording it,
// disconnecting it with a notice of what it let go, and the polling switch of every connection.
#include <algorithm>

#include <fmt/format.h>

#include "explorer/labels.hpp"
#include "actions/ops_context.hpp"
#include "actions/handlers.hpp"
#include "views/common/glyph.hpp"
#include "views/views.hpp"

namespace mb::ui {
namespace {

namespace cmd = engine::cmd;

// Connects the connection when it is idle, opens its default view and shows its row.
void connect_and_reveal(OpsContext& c, OpRequests& requests, const std::string& connection) {
  c.connect_if_idle(connection);
  if (auto tab = default_view_of(c.store, connection)) korv::push_open_tab(requests, std::move(*tab));
  requests.push_back(korv::request::RevealConnection{connection});
}

}  // namespace

void run(OpsContext& c, OpRequests& requests, op::RecordConnection& o) {
  c.connect_if_idle(o.connection);
  requests.push_back(korv::request::ToggleRecording{o.connection});
}

void run(OpsContext& c, OpRequests& requests, op::OpenConnection& o) {
  connect_and_reveal(c, requests, o.connection);
}

// A connection just saved to be opened: connected unless a connect is already on its way, its
// default view and its first device's tab opened, and the explorer shows its row.
void run(OpsContext& c, OpRequests& requests, event::OpenConnection& e) {
  c.mark_rows_stale();
  const ConnectionProfile* p = c.store.find_profile(e.connection);
  if (p == nullptr) return;
  const std::optional<std::uint8_t> first_unit =
      p->devices.empty() ? std::nullopt : std::optional<std::uint8_t>(p->devices.front().unit);
  const bool asked = std::any_of(c.commands.begin(), c.commands.end(), [&](const auto& c) {
    const auto* connect = std::get_if<cmd::ConnectConnection>(&c);
    return connect != nullptr && connect->id == e.connection;
  });
  if (!asked) c.connect_if_idle(e.connection);
  if (auto tab = default_view_of(c.store, e.connection)) korv::push_open_tab(requests, std::move(*tab));
  if (first_unit) korv::push_open_tab(requests, ModbusView::device(*first_unit).tab_key(e.connection));
  requests.push_back(korv::request::RevealConnection{e.connection});
}

void run(OpsContext& c, OpRequests& requests, op::DisconnectConnection& o) {
  const SidebarNode* node = c.row_of(o.connection);
  if (node == nullptr) return;
  std::string detail;
  if (std::holds_alternative<SerialLink>(node->link)) {
    const ConnectionProfile* p = c.store.find_profile(o.connection);
    detail = (p ? p->transport.path : std::get<SerialLink>(node->link).label) + " released for other programs";
  } else if (const auto* tcp = std::get_if<TcpLink>(&node->link)) {
    detail = fmt::format("{}:{}", tcp->host, tcp->port);
  } else {
    const ConnectionProfile* p = c.store.find_profile(o.connection);
    detail = link_summary(*node, p == nullptr || p->transport.rtu);
  }
  requests.push_back(ops_notice(node->name + " disconnected", std::move(detail), MB_GLYPH("unplug")));
  c.queue(cmd::DisconnectConnection{o.connection});
}

void run(OpsContext& c, OpRequests& requests, event::TogglePolling&) {
  c.set_polling(!c.polling);
  c.save_settings();
  c.queue(cmd::SetPollingAll{c.polling});
  if (c.polling) requests.push_back(ops_notice("Polling resumed", "", MB_GLYPH("play")));
  else requests.push_back(ops_notice("Polling paused", "The bus is left idle; nothing is sent", MB_GLYPH("pause")));
}

}  // namespace mb::ui
