// The demo's connection menu, its row menu and its action runner.
#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "demo/demo_front_end.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/menu_panel.hpp"
#include "vantry/placement.hpp"
#include "vantry/rows.hpp"

// Builds the menu of a demo connection as plain data, draws it, and carries out the picked entry,
// without any real protocol behind it. The menu's path runs from menu_items through
// connection_menu to choose_menu_item, which queues requests for the shell, changes a session's
// status, or passes an action text to run_action. That runner also takes action texts that did not
// come from the menu and answers unmatched ones with a notice. Explorer rows have a separate free
// function that touches no front end state and reports through the request list it is given.
#define DEMO_GLYPH(name) std::string(vantry::icon_glyph(name).view())

namespace korvel {

using Effect = DemoMenuItem::Effect;

// The list is rebuilt from the session's current id and status on each call, so it holds nothing
// that can go stale. A connected Modbus session "irr" gets nine entries: Devices, Traffic, Scan
// unit IDs, the recording toggle, a separator, Edit, Disconnect, a separator and Delete. An id
// without a session gives an empty list.
std::vector<DemoMenuItem> DemoFrontEnd::menu_items(std::string_view connection,
                                                   const std::optional<std::string>& recording) const {
  const DemoSession* s = session(connection);
  if (s == nullptr) return {};
  std::vector<DemoMenuItem> out;
  auto add = [&](Effect e, std::string glyph, std::string label, std::string arg = {}, bool danger = false) {
    out.push_back({e, std::move(glyph), std::move(label), std::move(arg), danger});
  };
  const bool up = korv::is_connected(s->status);
  if (up) {
    if (kind_ == korv::kind_modbus) {
      if (s->id == "mbsim") {
        add(Effect::open_tab, DEMO_GLYPH("flask-conical"), "Simulator", "sim");
      } else {
        add(Effect::open_tab, DEMO_GLYPH("activity"), s->id == "irr" ? "Devices" : "Bus", "bus");
        add(Effect::open_tab, DEMO_GLYPH("arrow-left-right"), "Traffic", "traffic");
        add(Effect::open_tab, DEMO_GLYPH("radar"), "Scan unit IDs", "scan");
      }
    } else if (kind_ == korv::kind_opcua) {
      add(Effect::open_tab, DEMO_GLYPH("list-tree"), "Address space", "space");
      add(Effect::open_tab, DEMO_GLYPH("server"), "Server", "server");
      add(Effect::open_tab, DEMO_GLYPH("activity"), "Trace", "trace");
    } else {
      add(Effect::open_tab, DEMO_GLYPH("plug"), "Session", "session");
      add(Effect::open_tab, DEMO_GLYPH("rss"), "Topics", "topics");
      if (s->id != "tele") add(Effect::open_tab, DEMO_GLYPH("radio-tower"), "Sparkplug", "sparkplug");
      add(Effect::open_tab, DEMO_GLYPH("arrow-left-right"), "Packets", "packets");
      add(Effect::open_tab, DEMO_GLYPH("list-filter"), "Subscriptions", "subs");
    }
    // Only the label depends on whether this connection is the one being recorded; the effect is
    // the same toggle either way.
    add(Effect::toggle_recording, DEMO_GLYPH("circle-dot"),
        recording && *recording == s->id ? "Stop recording" : "Record this connection");
    if (kind_ != korv::kind_modbus) add(Effect::browse, DEMO_GLYPH("list-tree"), "Browse");
  }
  add(Effect::separator, {}, {});
  add(Effect::edit, DEMO_GLYPH("pencil"), "Edit connection\xE2\x80\xA6");
  // The id tests come before the status test, so these three sessions show their own entry in
  // place of Connect or Disconnect whatever their status is.
  if (s->id == "gw2") add(Effect::run, DEMO_GLYPH("refresh-cw"), "Review certificate\xE2\x80\xA6", "review:gw2");
  else if (s->id == "pal" || s->id == "pump") add(Effect::run, DEMO_GLYPH("refresh-cw"), "Retry", "retry:" + s->id);
  else if (up) add(Effect::disconnect, DEMO_GLYPH("unplug"), "Disconnect");
  else add(Effect::connect, DEMO_GLYPH("plug"), "Connect");
  add(Effect::separator, {}, {});
  // The id travels inside the action text, as in "delete:irr", because run_action receives no
  // connection of its own.
  add(Effect::run, DEMO_GLYPH("trash-2"), "Delete connection", "delete:" + s->id, true);
  return out;
}

// Connecting and disconnecting write the status straight into the session, so the next menu_items
// call already offers the opposite entry. Tabs, recording and browsing are queued as requests
// instead.
void DemoFrontEnd::choose_menu_item(const DemoMenuItem& item, std::string_view connection, korv::ShellCtx& ctx) {
  const std::string id(connection);
  switch (item.effect) {
    case Effect::open_tab: korv::push_open_tab(ctx.requests, demo_tab_ref(item.argument, id, std::nullopt)); break;
    case Effect::toggle_recording: ctx.requests.push_back(korv::request::ToggleRecording{id}); break;
    case Effect::browse: ctx.requests.push_back(korv::request::BrowseConnection{id}); break;
    case Effect::edit: edit_connection(ctx, connection); break;
    case Effect::run: run_action(ctx, item.argument); break;
    case Effect::connect:
      // An id that no longer has a session changes nothing. An id ending in "sim", such as
      // "mbsim", becomes a simulator rather than a plain connection.
      if (DemoSession* s = session_mut(connection))
        s->status = id.size() >= 3 && std::string_view(id).ends_with("sim") ? korv::ConnStatus::simulator : korv::ConnStatus::connected;
      break;
    case Effect::disconnect:
      if (DemoSession* s = session_mut(connection)) s->status = korv::ConnStatus::offline;
      break;
    case Effect::separator: break;
  }
}

void DemoFrontEnd::connection_menu(korv::ShellCtx& ctx, korv::DrawArea, const korv::ConnectionEntry& entry) {
  // The items are a local copy, so the picked item and its argument stay valid even when the
  // choice deletes the session they were built from.
  const std::vector<DemoMenuItem> items = menu_items(entry.id, ctx.recording);
  for (std::size_t i = 0; i < items.size(); ++i) {
    const DemoMenuItem& item = items[i];
    if (item.effect == Effect::separator) {
      vantry::kit_separator();
      continue;
    }
    // The index keeps widget ids apart even if two entries carry the same label.
    ImGui::PushID(static_cast<int>(i));
    const bool clicked =
        vantry::kit_menu_item(item.glyph, item.label, std::nullopt, item.danger, true, vantry::MenuItemKind::command).clicked;
    ImGui::PopID();
    if (clicked) {
      choose_menu_item(item, entry.id, ctx);
      // A choice that changes only the demo's own state queues nothing the menu could see.
      if (ImGui::GetCurrentWindow()->Flags & ImGuiWindowFlags_Popup) ImGui::CloseCurrentPopup();
      return;
    }
  }
}

void DemoFrontEnd::notice(std::vector<korv::WorkbenchRequest>& requests, std::string title) const {
  requests.push_back(korv::request::Notice{std::move(title), "Demo protocol: the real one comes with " + folder(),
                                           DEMO_GLYPH("info"), korv::ToastKind::by_glyph});
}

// Splits the action at its first colon: "retry:pump" gives the verb "retry" and the argument
// "pump". Text without a colon, with an unknown verb, or with "open" but no second colon falls
// through to the lookup in the demo's action list.
void DemoFrontEnd::run_action(korv::ShellCtx& ctx, std::string_view action) {
  const std::size_t colon = action.find(':');
  const std::string_view verb = colon == std::string_view::npos ? std::string_view() : action.substr(0, colon);
  const std::string arg(colon == std::string_view::npos ? std::string_view() : action.substr(colon + 1));
  if (colon != std::string_view::npos) {
    if (verb == "review") {
      notice(ctx.requests, "Review the server certificate");
      return;
    }
    if (verb == "retry") {
      ctx.requests.push_back(korv::request::Notice{fmt::format("{}: still refused", demo_session_name(arg)),
                                                   "Demo protocol: nothing answers at that address",
                                                   DEMO_GLYPH("alert-circle"), korv::ToastKind::by_glyph});
      return;
    }
    if (verb == "delete") {
      // Erasing invalidates pointers into the session list, so none may be kept across this call.
      // An id that matches nothing erases nothing, yet both requests below are still queued.
      std::erase_if(sessions_, [&](const DemoSession& s) { return s.id == arg; });
      ctx.requests.push_back(korv::request::ConnectionRemoved{arg});
      ctx.requests.push_back(korv::request::Notice{fmt::format("{} deleted", demo_session_name(arg)),
                                                   "Demo protocol: it comes back at the next start",
                                                   DEMO_GLYPH("trash-2"), korv::ToastKind::by_glyph});
      return;
    }
    if (verb == "recording") {
      for (const auto& r : recordings_) {
        if (r.id != arg) continue;
        ctx.requests.push_back(korv::request::Notice{r.name, fmt::format("{} \xC2\xB7 {}", r.duration, r.summary),
                                                     DEMO_GLYPH("circle-dot"), korv::ToastKind::by_glyph});
        return;
      }
      // An unknown recording id ends here silently, without reaching the fallback notice.
      return;
    }
    if (verb == "open") {
      // A sample action that opens a tab: "open:" view ":" connection ":" item.
      const std::string_view rest(arg);
      // With "open:space:gw2:n1" the rest is "space:gw2:n1", which splits into view "space",
      // connection "gw2" and item "n1". Further colons stay part of the item.
      const std::size_t c2 = rest.find(':');
      if (c2 != std::string_view::npos) {
        const std::string view(rest.substr(0, c2));
        const std::string_view tail = rest.substr(c2 + 1);
        const std::size_t c3 = tail.find(':');
        // Without a third colon the length is npos, so the whole tail becomes the connection.
        const std::string conn(tail.substr(0, c3));
        std::optional<std::string> item;
        // A trailing colon with nothing after it leaves the item unset instead of making it an
        // empty string.
        if (c3 != std::string_view::npos && c3 + 1 < tail.size()) item = std::string(tail.substr(c3 + 1));
        korv::push_open_tab(ctx.requests, demo_tab_ref(view, conn, std::move(item)));
        return;
      }
    }
  }
  // Only actions whose target holds a string can match, and the whole text is compared, not just
  // the verb.
  for (const auto& a : demo_actions(kind_)) {
    const auto* id = std::get_if<std::string>(&a.target);
    if (id != nullptr && *id == action) {
      notice(ctx.requests, a.title);
      return;
    }
  }
  notice(ctx.requests, std::string(action));
}

// The menu of an explorer row: its label as heading, "Open", and on device rows "Record this
// connection". It opens on a secondary click on the row, or a click on the row's more button.
void demo_row_menu(const DemoNavEntry& entry, const vantry::Response& response, bool from_more,
                   std::vector<korv::WorkbenchRequest>& requests, const korv::TabRef& tab, std::string_view connection) {
  // Seeding the hash with the row's response id gives each row its own popup, and the two names
  // keep the more button's menu apart from the secondary click's.
  const ImGuiID pid = ImHashStr(from_more ? "demo-row-more" : "demo-row-menu", 0, response.id);
  if (from_more ? response.clicked : response.secondary_clicked) ImGui::OpenPopupEx(pid, ImGuiPopupFlags_None);
  if (!ImGui::IsPopupOpen(pid, ImGuiPopupFlags_None)) return;
  // The more button's menu is anchored to the button's rectangle. The other uses the position of
  // the last secondary press, not the current pointer, so the menu stays put while the mouse
  // moves.
  if (from_more) vantry::kit_place_next_popup(pid, response.rect, 4);
  else vantry::kit_place_next_popup_at(pid, ImGui::GetIO().MouseClickedPos[1]);
  if (!vantry::kit_menu_panel_begin(pid, 8, 4)) return;
  vantry::kit_menu_heading(entry.label);
  bool chosen = false;
  if (vantry::kit_menu_item(vantry::icon_glyph("external-link").view(), "Open", std::nullopt, false, true,
                            vantry::MenuItemKind::command)
          .clicked) {
    korv::push_open_tab(requests, tab);
    chosen = true;
  }
  // The view test comes first, so on other rows the entry is not drawn at all.
  if (entry.view == "device" &&
      vantry::kit_menu_item(vantry::icon_glyph("circle-dot").view(), "Record this connection", std::nullopt, false, true,
                            vantry::MenuItemKind::command)
          .clicked) {
    requests.push_back(korv::request::ToggleRecording{std::string(connection)});
    chosen = true;
  }
  // A press on one of the rows makes that row the active item: still inside the menu, which
  // must stay open until the release chooses it.
  if (chosen || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape)) ||
      (ImGui::IsMouseClicked(0) &&
       !ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows | ImGuiHoveredFlags_AllowWhenBlockedByActiveItem)))
    ImGui::CloseCurrentPopup();
  // The closing call above has to run before this, while the popup is still the current window.
  vantry::kit_menu_panel_end();
}

}  // namespace korvel
