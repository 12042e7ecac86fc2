/*
 * Works out and draws the page for a connection that has no open session. The layout is computed
 * first, from the connection and a given time and without drawing, so the same input gives the
 * same glyph, texts and buttons. The drawing step reads the clock once and uses that time for both
 * the countdown text and the timer of the next repaint. Button clicks are handed on through the
 * action list.
 */
#include "views/server/not_open.hpp"

#include <chrono>

#include "vantry/kit_fonts.hpp"
#include "vantry/popups.hpp"
#include "vantry/repaint.hpp"
#include "views/common/empty_state.hpp"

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

std::string state_text(const LiveConnection& c, std::int64_t now_ms) {
  // A recorded failure replaces the state's own text in every state, Connecting included.
  if (c.failure) return *c.failure;
  switch (c.state) {
    case StateCode::Untrusted: return "The server's certificate waits for your decision. Nothing was sent after GetEndpoints.";
    case StateCode::Connecting: return reconnecting_text(c.last_failure, c.next_attempt_ms, now_ms);
    case StateCode::NotConnected: return "This connection is not open. Connect to start a session.";
    default: return c.state_label;
  }
}

}  // namespace

bool connection_editable(const LiveConnection& connection) { return connection.saved && !connection.bench; }

std::int64_t wall_ms_now() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

NotOpenLayout not_open_layout(const LiveConnection& c, std::int64_t now_ms) {
  NotOpenLayout out;
  out.glyph = state_glyph(c.state);
  out.title = c.name + " \xC2\xB7 " + c.state_label;
  out.text = state_text(c, now_ms);
  // The order of these blocks is the order of the row. A saved, rejected connection gets Review
  // certificate, Connect again and Edit connection; an untrusted one gets no Connect, since its
  // certificate must be decided first.
  if (c.state == StateCode::Untrusted || c.state == StateCode::Rejected) {
    out.buttons.push_back({"Review certificate", std::string(vantry::icon_glyph("eye").view()), true,
                           action::ReviewCertificate{c.id}});
  }
  if (c.state == StateCode::Rejected || c.state == StateCode::LoginRefused || c.state == StateCode::Failed ||
      c.state == StateCode::NotConnected) {
    out.buttons.push_back({c.state == StateCode::NotConnected ? "Connect" : "Connect again",
                           std::string(vantry::icon_glyph("plug").view()),
                           c.state != StateCode::Rejected, action::Connect{c.id}});
  }
  if (connection_editable(c)) {
    // After a refused login the editor opens on the identity settings, to match the button's
    // label.
    const EditorSection section = c.state == StateCode::LoginRefused ? EditorSection::Identity : EditorSection::General;
    out.buttons.push_back({c.state == StateCode::LoginRefused ? "Fix credentials" : "Edit connection",
                           std::string(vantry::icon_glyph("pencil").view()), false,
                           action::EditConnection{c.id, section}});
  }
  return out;
}

void not_open_page(const LiveConnection& connection, std::vector<OpcUiAction>& actions) {
  const std::int64_t now_ms = wall_ms_now();
  const NotOpenLayout layout = not_open_layout(connection, now_ms);
  // The countdown to the next attempt moves on each second.
  if (connection.state == StateCode::Connecting && connection.last_failure && connection.next_attempt_ms &&
      *connection.next_attempt_ms > now_ms) {
    // Waits just until the shown seconds change: with 3400 ms left, the next repaint comes after
    // 0.4 s. At exactly 3000 ms the remainder is 0 and a full second is used, which avoids an
    // immediate repaint. The condition above keeps the difference positive.
    const std::int64_t to_next_second = (*connection.next_attempt_ms - now_ms) % 1000;
    vantry::request_repaint_after_animation(static_cast<double>(to_next_second == 0 ? 1000 : to_next_second) / 1000.0);
  }
  const ImVec2 bottom = empty_state(layout.glyph, layout.title, layout.text);
  empty_state_actions(bottom, layout.buttons, actions);
}

}  // namespace opc::ui::views
