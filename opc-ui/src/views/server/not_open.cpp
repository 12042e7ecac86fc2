#include "views/server/not_open.hpp"

#include "vantry/kit_fonts.hpp"
#include "vantry/popups.hpp"

namespace opc::ui::views {
namespace {

enum : std::uint8_t { active = 0, untrusted = 1, rejected = 2, login_refused = 3, connecting = 4, failed = 5, offline = 6 };

std::string state_glyph(std::uint8_t state) {
  switch (state) {
    case untrusted: return std::string(vantry::icon_glyph("shield-alert").view());
    case rejected: return std::string(vantry::icon_glyph("shield-close").view());
    case login_refused: return std::string(vantry::icon_glyph("user-2").view());
    case connecting: return std::string(vantry::icon_glyph("loader-2").view());
    case offline: return std::string(vantry::icon_glyph("plug").view());
    default: return std::string(vantry::icon_glyph("unplug").view());
  }
}

std::string state_text(const LiveConnection& c) {
  if (c.failure) return *c.failure;
  switch (c.state) {
    case untrusted: return "The server's certificate waits for your decision. Nothing was sent after GetEndpoints.";
    case connecting: return "Opening the session.";
    case offline: return "This connection is not open. Connect to start a session.";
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
  if (c.state == untrusted || c.state == rejected) {
    out.buttons.push_back({"Review certificate", std::string(vantry::icon_glyph("eye").view()), true,
                           OpcUiAction::on(UiKind::ReviewCertificate, c.id)});
  }
  if (c.state == rejected || c.state == login_refused || c.state == failed || c.state == offline) {
    out.buttons.push_back({c.state == offline ? "Connect" : "Connect again", std::string(vantry::icon_glyph("plug").view()),
                           c.state != rejected, OpcUiAction::on(UiKind::Connect, c.id)});
  }
  if (connection_editable(c)) {
    OpcUiAction edit = OpcUiAction::on(UiKind::EditConnection, c.id);
    edit.section = c.state == login_refused ? 2 : 0;
    out.buttons.push_back({c.state == login_refused ? "Fix credentials" : "Edit connection",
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
