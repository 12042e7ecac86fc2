/*
 * Turns a connection into the explorer's rows, and a subscription into its menu, as plain data
 * with the action for a click attached. explorer_rows puts the connection's fixed rows first and
 * then one row per subscription, and a search can narrow this to matching subscriptions alone.
 * Each subscription row stores an index that leads the drawing code back to the subscription,
 * whose menu subscription_menu then builds. Both go through subscription_page for an event
 * subscription, so its row and its menu entry open the same page.
 */
#include "explorer/explorer_rows.hpp"

#include <algorithm>
#include <filesystem>

#include <fmt/format.h>

#include "korv/text/fold_case.hpp"
#include "korv/text/unicode.hpp"
#include "actions/pages.hpp"
#include "actions/slots.hpp"
#include "vantry/kit_fonts.hpp"

namespace opc::ui {
namespace {

// Copies the glyph into a string of its own, so rows and entries can keep it.
#define OPC_GLYPH(name) std::string(::vantry::icon_glyph(name).view())

ExplorerRow fixed_row(std::string glyph, std::string label, OpcUiAction activate) {
  ExplorerRow row;
  row.glyph = std::move(glyph);
  row.label = std::move(label);
  row.activate = std::move(activate);
  return row;
}

RowMark muted(std::string text) { return {vantry::TrailKind::faint_text, std::move(text)}; }

// False also for a connection that has just event subscriptions, which is why such a connection is
// still offered "New subscription".
bool has_data_subscription(const LiveConnection& c) {
  return std::any_of(c.subscriptions.begin(), c.subscriptions.end(), [](const SubscriptionModel& s) { return !s.events; });
}
bool has_event_subscription(const LiveConnection& c) {
  return std::any_of(c.subscriptions.begin(), c.subscriptions.end(), [](const SubscriptionModel& s) { return s.events; });
}

MenuEntry item(std::string glyph, std::string label, OpcUiAction action, bool danger = false) {
  MenuEntry e;
  e.glyph = std::move(glyph);
  e.label = std::move(label);
  e.danger = danger;
  e.action = std::move(action);
  return e;
}
MenuEntry separator() {
  MenuEntry e;
  e.kind = MenuEntry::Separator;
  return e;
}


// The file-name part of a watch-list path; the whole path when it has none that is text.
std::string file_name_part(const std::string& path) {
  // "lists/line1.json" gives "line1.json", while "lists/" has an empty file name and so comes back
  // whole.
  const std::string name = std::filesystem::path(path).filename().string();
  if (name.empty() || !korv::text::is_valid_utf8(name)) return path;
  return name;
}

}  // namespace

// The prefixes keep a site and a connection with the same text apart in the one set. Both keys go
// in, so that the site holding the connection is open as well. Inserting a key that is already
// there changes nothing.
void reveal_connection(std::set<std::string>& expanded, std::string_view site, std::string_view connection) {
  expanded.insert("s:" + std::string(site));
  expanded.insert("c:" + std::string(connection));
}

// The alarms page is named by the connection alone, so two event subscriptions of one connection
// lead to the same page.
Page subscription_page(const LiveConnection& connection, const SubscriptionModel& subscription) {
  if (subscription.events) return AlarmsPage{connection.id};
  return SubscriptionPage{connection.id, subscription.id};
}

std::vector<ExplorerRow> explorer_rows(const LiveConnection& c, std::string_view search,
                                       const std::optional<korv::TabRef>& active,
                                       const std::optional<std::string>& browse_shown) {
  std::vector<ExplorerRow> rows;
  // A search that matches the connection's own name hides nothing. For a connection named
  // "Boiler", "boil" keeps all its rows, while "pump" drops the fixed rows and keeps just the
  // subscriptions whose names contain "pump". The result can then be empty.
  const bool filter = !search.empty() && !korv::folded_contains(c.name, search);
  if (!filter) {
    if (c.bench) {
      ExplorerRow r = fixed_row(OPC_GLYPH("flask-conical"), "Simulator", action::OpenPage{SimulatorPage{}});
      r.marks.push_back(muted("serving"));
      r.selected = page_row_selected(active, SimulatorPage{});
      rows.push_back(std::move(r));
    }
    {
      ExplorerRow r = fixed_row(OPC_GLYPH("list-tree"), "Address space", action::BrowseSpace{c.id});
      // A namespace list that has not been set reads "0 ns", the same as an empty one.
      r.marks.push_back(muted(fmt::format("{} ns", c.namespaces ? c.namespaces->size() : 0)));
      // Lit by what the Browse section shows, whichever page is active beside it.
      r.selected = browse_shown && *browse_shown == c.id;
      rows.push_back(std::move(r));
    }
    {
      const Page page = ServerPage{c.id};
      ExplorerRow r = fixed_row(OPC_GLYPH("server"), "Server", action::OpenPage{page});
      r.marks.push_back(muted(c.state_label));
      r.selected = page_row_selected(active, page);
      rows.push_back(std::move(r));
    }
    {
      const Page page = ConnectionPage{c.id, ConnectionView::Trace};
      ExplorerRow r = fixed_row(OPC_GLYPH("arrow-left-right"), "Trace", action::OpenPage{page});
      r.selected = page_row_selected(active, page);
      rows.push_back(std::move(r));
    }
    if (has_event_subscription(c)) {
      const Page page = AlarmsPage{c.id};
      ExplorerRow r = fixed_row(OPC_GLYPH("bell"), "Alarms & events", action::OpenPage{page});
      if (c.unacked != 0) r.marks.push_back({vantry::TrailKind::warning_text, fmt::format("{} unacked", c.unacked)});
      r.selected = page_row_selected(active, page);
      rows.push_back(std::move(r));
    }
    // History reads need a session: the row shows only while there is one.
    if (c.connected) {
      const Page page = ConnectionPage{c.id, ConnectionView::History};
      ExplorerRow r = fixed_row(OPC_GLYPH("history"), "History", action::OpenPage{page});
      r.selected = page_row_selected(active, page);
      rows.push_back(std::move(r));
    }
    // Starting points for a connection that has no data subscription yet; they go away once one
    // exists.
    if (c.state == StateCode::Connected && !has_data_subscription(c)) {
      rows.push_back(fixed_row(OPC_GLYPH("plus"), "New subscription\xE2\x80\xA6",
                               action::NewSubscription{c.id}));
      rows.push_back(
          fixed_row(OPC_GLYPH("folder-open"), "Open watch list\xE2\x80\xA6", action::OpenWatchList{}));
    }
  }
  for (std::size_t i = 0; i < c.subscriptions.size(); ++i) {
    const SubscriptionModel& s = c.subscriptions[i];
    if (filter && !korv::folded_contains(s.name, search)) continue;
    const Page page = subscription_page(c, s);
    ExplorerRow r = fixed_row(s.events ? OPC_GLYPH("bell") : OPC_GLYPH("list"), s.name, action::OpenPage{page});
    // The search text is passed on even when the connection's name was what matched, so the label
    // need not contain it.
    r.highlight = std::string(search);
    // Ids up to 255 get a pill; from 256 on the row has none, and the id can still be read in the
    // menu's heading.
    if (s.id < 256) r.pill = std::to_string(s.id);
    if (s.events) {
      r.marks.push_back(muted("events"));
    } else {
      // The top two bits of an OPC UA status code hold its severity, and 0x3FFFFFFF is the highest
      // value with both clear. Uncertain codes (from 0x40000000) and bad ones (from 0x80000000)
      // therefore both raise the triangle, and one such item is enough.
      const bool troubled =
          std::any_of(s.rows.begin(), s.rows.end(), [](const SubscriptionRow& row) { return row.status > 0x3FFFFFFFu; });
      if (troubled) r.marks.push_back({vantry::TrailKind::glyph, OPC_GLYPH("alert-triangle")});
      std::string interval = interval_ms_text(s.revised_publishing_ms);
      // The star tells that the interval in force differs from the one asked for: with 100
      // requested and 250 revised, the row shows the text for 250 followed by "*".
      if (s.revised_publishing_ms != s.publishing_ms) interval += "*";
      r.marks.push_back({vantry::TrailKind::mono_text, std::move(interval)});
    }
    r.selected = page_row_selected(active, page);
    r.more = true;
    // This is the position in c.subscriptions, not in rows. If a search keeps just the third
    // subscription, the first row carries 2. The index holds until the connection's subscription
    // list changes.
    r.subscription = i;
    rows.push_back(std::move(r));
  }
  return rows;
}

// Page entries and "Copy name" are there for every subscription, while the entries that change one
// need it to be live and to carry data.
std::vector<MenuEntry> subscription_menu(const LiveConnection& c, const SubscriptionModel& s) {
  std::vector<MenuEntry> out;
  MenuEntry heading;
  heading.kind = MenuEntry::Heading;
  heading.label = fmt::format("subscription {} \xC2\xB7 {}", s.id, s.name);
  out.push_back(std::move(heading));
  if (s.events) {
    out.push_back(item(OPC_GLYPH("bell"), "Alarms & events", action::OpenPage{subscription_page(c, s)}));
  } else {
    // Each tab entry names the subscription and the tab to show, where the event branch opens a
    // whole page.
    auto tab = [&](std::string glyph, std::string label, SubscriptionTab which) {
      out.push_back(item(std::move(glyph), std::move(label), action::OpenSubscriptionTab{c.id, s.id, which}));
    };
    tab(OPC_GLYPH("panels-top-bottom"), "Items", SubscriptionTab::Items);
    tab(OPC_GLYPH("chart-line"), "Chart", SubscriptionTab::Chart);
    tab(OPC_GLYPH("activity"), "Publishing", SubscriptionTab::Publishing);
    tab(OPC_GLYPH("arrow-left-right"), "Trace", SubscriptionTab::Trace);
  }
  const bool live_data = s.live && !s.events;
  if (live_data) {
    out.push_back(separator());
    // A read-only guard takes away just "Add items"; modifying, saving and deleting the
    // subscription stay on offer.
    if (c.write_guard != WriteGuard::ReadOnly)
      out.push_back(item(OPC_GLYPH("plus"), "Add items\xE2\x80\xA6", action::OpenAddItems{c.id, s.id, {}}));
    out.push_back(item(OPC_GLYPH("sliders-horizontal"), "Modify subscription\xE2\x80\xA6",
                       action::EditSubscription{c.id, s.id}));
    out.push_back(item(OPC_GLYPH("save"), "Save as watch list\xE2\x80\xA6",
                       action::SaveAsWatchList{c.id, s.id}));
  }
  // Tied to the stored path and not to live_data, so a subscription that is no longer live can
  // still lead to its watch list.
  if (s.watch_list_path) {
    out.push_back(item(OPC_GLYPH("file-braces"), fmt::format("Open {}", file_name_part(*s.watch_list_path)),
                       action::OpenPage{WatchListPage{*s.watch_list_path}}));
  }
  out.push_back(separator());
  {
    out.push_back(item(OPC_GLYPH("copy"), "Copy name", action::CopyText{"Subscription name", s.name}));
  }
  // Deletion is kept at the end behind its own separator and flagged as dangerous, apart from the
  // harmless copy entry above it.
  if (live_data) {
    out.push_back(separator());
    out.push_back(item(OPC_GLYPH("trash-2"), "Delete subscription",
                       action::AskDeleteSubscription{c.id, s.id}, true));
  }
  return out;
}

}  // namespace opc::ui
