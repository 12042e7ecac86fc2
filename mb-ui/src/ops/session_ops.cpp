// The operations on the engine's sessions: connecting and revealing a connection, recording it,
// disconnecting it with a notice of what it let go, and the polling switch of every connection.
#include <fmt/format.h>

#include "explorer/labels.hpp"
#include "module/mb_module.hpp"
#include "ops/handlers.hpp"
#include "views/shared/glyph.hpp"

namespace mb::ui {
namespace {

namespace cmd = engine::cmd;

// Shared by the menu operation and the dialog event of the same name, so both behave alike. The
// reveal request is sent even when the connection was already running and connect_if_idle had
// nothing to start.
void connect_and_reveal(ModbusModule& m, OpRequests& requests, const std::string& connection) {
  m.connect_if_idle(connection);
  requests.push_back(korv::request::RevealConnection{connection});
}

}  // namespace

void run(ModbusModule& m, OpRequests& requests, op::RecordConnection& o) {
  m.connect_if_idle(o.connection);
  requests.push_back(korv::request::ToggleRecording{o.connection});
}

void run(ModbusModule& m, OpRequests& requests, op::OpenConnection& o) {
  connect_and_reveal(m, requests, o.connection);
}

void run(ModbusModule& m, OpRequests& requests, event::OpenConnection& e) {
  connect_and_reveal(m, requests, e.connection);
}

// Composes the notice from the row while it still describes the live link, and only then queues
// the disconnect. A connection without a row is ignored.
void run(ModbusModule& m, OpRequests& requests, op::DisconnectConnection& o) {
  const SidebarNode* node = m.row_of(o.connection);
  if (node == nullptr) return;
  std::string detail;
  if (std::holds_alternative<SerialLink>(node->link)) {
    const ConnectionProfile* p = m.store().find_profile(o.connection);
    // The path saved in the profile is preferred; the label of the link stands in when no profile
    // is found.
    detail = (p ? p->transport.path : std::get<SerialLink>(node->link).label) + " released for other programs";
  } else if (const auto* tcp = std::get_if<TcpLink>(&node->link)) {
    detail = fmt::format("{}:{}", tcp->host, tcp->port);
  } else {
    const ConnectionProfile* p = m.store().find_profile(o.connection);
    // Without a profile the link is summarised as if its RTU flag were set.
    detail = link_summary(*node, p == nullptr || p->transport.rtu);
  }
  requests.push_back(ops_notice(node->name + " disconnected", std::move(detail), MB_GLYPH("unplug")));
  m.queue(cmd::DisconnectConnection{o.connection});
}

void run(ModbusModule& m, OpRequests& requests, event::TogglePolling&) {
  // The flag is flipped first; the saved settings, the engine command and the notice below all
  // read the new value.
  m.set_polling(!m.polling());
  m.save_settings();
  m.queue(cmd::SetPollingAll{m.polling()});
  if (m.polling()) requests.push_back(ops_notice("Polling resumed", "", MB_GLYPH("play")));
  else requests.push_back(ops_notice("Polling paused", "The bus is left idle; nothing is sent", MB_GLYPH("pause")));
}

}  // namespace mb::ui
