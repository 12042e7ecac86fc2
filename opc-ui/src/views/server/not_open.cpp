#include "views/server/not_open.hpp"

#include "vantry/kit_fonts.hpp"
#include "vantry/popups.hpp"

namespace opc::ui::views {
namespace {

std::string state_glyph(StateCode state) {
  switch (state) {
    case StateCode::Untrusted: return std::string(vantry::icon_glyph("shield-alert").view());
    case StateCode::Rejected: return std::string(vantry::icon_glyph("shield-close").view());
    case StateCode::LoginRefused: return std::string(vantry::icon_glyph("user-2").view());
    case StateCode::Connecting: return std::string(vantry::icon_glyph("loader-2").view());
    case StateCode::NotConnected: return std::string(vantry::icon_glyph("plug").view());
    default: return std::string(vantry::icon_glyph("unplug").view());
  }
}

std::string state_text(const LiveConnection& c) {
  if (c.failure) return *c.failure;
  switch (c.state) {
    case StateCode::Untrusted: return "The server's certificate waits for your decision. Nothing was sent after GetEndpoints.";
    case StateCode::Connecting: return "Opening the session.";
    case StateCode::NotConnected: return "This connection is not open. Connect to start a session.";
    default: return c.state_label;
  }
}

}  // namespace

bool connection_editable(const LiveConnection& connection) { return connection.saved && !connection.bench; }

NotOpenLayout not_open_layout(const LiveConnection& c) {
  NotOpenLayout out;
  out.glyph = state_glyph(c.state);
  out.title = c.name + " \xC2\xB7 " + c.state_label;
  out.text = state_text(c);
  if (c.state == StateCode::Untrusted || c.state == StateCode::Rejected) {
    out.buttons.push_back({"Review certificate", std::string(vantry::icon_glyph("eye").view()), true,
                           OpcUiAction::on(UiKind::ReviewCertificate, c.id)});
  }
  if (c.state == StateCode::Rejected || c.state == StateCode::LoginRefused || c.state == StateCode::Failed ||
      c.state == StateCode::NotConnected) {
    out.buttons.push_back({c.state == StateCode::NotConnected ? "Connect" : "Connect again",
                           std::string(vantry::icon_glyph("plug").view()),
                           c.state != StateCode::Rejected, OpcUiAction::on(UiKind::Connect, c.id)});
  }
  if (connection_editable(c)) {
    OpcUiAction edit = OpcUiAction::on(UiKind::EditConnection, c.id);
    edit.section = c.state == StateCode::LoginRefused ? 2 : 0;
    out.buttons.push_back({c.state == StateCode::LoginRefused ? "Fix credentials" : "Edit connection",
                           std::string(vantry::icon_glyph("pencil").view()), false, std::move(edit)});
  }
  return out;
}

void not_open_page(const LiveConnection& connection, std::vector<OpcUiAction>& actions) {
  const NotOpenLayout layout = not_open_layout(connection);
  const ImVec2 bottom = vantry::kit_empty_state(layout.glyph, layout.title, layout.text);
  empty_state_actions(bottom, layout.buttons, actions);
}

}  // namespace opc::ui::views
