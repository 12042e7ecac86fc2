/*
 * Converts pages to the workbench's tab references and back, and gives pages their titles.
 * page_panel writes a page as a view name with a connection, an item and a protocol kind where it
 * has them, and panel_page reads the views it knows, so the two must agree on names and fields.
 * Titles come in layers: from the page alone, then with names from the model, then with a memory
 * of names found earlier. default_view_of and page_row_selected also go through page_panel, so
 * they share its idea of which tab a page is.
 */
#include "actions/pages.hpp"

#include <filesystem>

#include <fmt/format.h>

#include "actions/slots.hpp"
#include "opc/nodeid/node_id.hpp"
#include "views/node/read_results.hpp"

namespace opc::ui {
namespace {

korv::TabRef panel_of(std::string view, std::optional<std::string> connection, std::optional<std::string> item,
                      korv::ProtocolKind kind) {
  korv::TabRef tab = korv::TabRef::make(std::move(view));
  tab.connection = std::move(connection);
  tab.item = std::move(item);
  tab.kind = kind;
  return tab;
}

// Tabs with a connection carry no protocol kind; panel_page looks at the kind only when the
// connection is missing.
korv::TabRef connection_panel(std::string view, const std::string& conn, std::optional<std::string> item = {}) {
  return panel_of(std::move(view), conn, std::move(item), no_protocol_kind);
}

// An optional "+", then decimal digits only, within 32 bits.
std::optional<std::uint32_t> subscription_number(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char ch : text) {
    if (ch < '0' || ch > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(ch - '0');
    // Checked after each digit, so `value` stays far below the 64-bit limit however long the text
    // is. 4294967295 passes, 4294967296 gives none.
    if (value > 0xFFFFFFFFu) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

std::string whole_or_tenth(double value, std::string_view unit) {
  // The cast drops the fraction, so equality means a whole number: 2.0 is written as `2 s`, 1.5 as
  // `1.5 s`. The value must not be negative, as the cast is to an unsigned type.
  const double rounded = static_cast<double>(static_cast<std::uint64_t>(value));
  if (rounded == value) return fmt::format("{:.0f} {}", value, unit);
  return fmt::format("{:.1f} {}", value, unit);
}

// The name the node page read for the node on the connection's session, if it has read it.
std::optional<std::string> read_node_name(const std::vector<LiveSession>& sessions, std::string_view conn,
                                          const NodeId& node) {
  // The first session with the connection's id decides; a node whose summary has not been read
  // gives none, and node_title goes on to its next source.
  for (const LiveSession& s : sessions) {
    if (s.profile_id != conn) continue;
    if (!s.node_reads || !s.node_reads->entries) return std::nullopt;
    auto it = s.node_reads->entries->find(node);
    if (it == s.node_reads->entries->end() || !it->second.state.summary) return std::nullopt;
    return it->second.state.summary->label;
  }
  return std::nullopt;
}

// Sources are tried in order: a subscription row's display name, the name the node page read, the
// label in the address-space index, and last the NodeId text itself. That last answer is how the
// page_title overload with a memory sees that no name was found.
std::string node_title(const NodePage& page, const LiveModel& model, const std::vector<LiveSession>* sessions) {
  const LiveConnection* c = nullptr;
  for (const LiveConnection& row : model.connections) {
    if (row.id == page.conn) {
      c = &row;
      break;
    }
  }
  if (c == nullptr) return page.node;
  for (const SubscriptionModel& sub : c->subscriptions) {
    for (const SubscriptionRow& item : sub.rows) {
      // Compared as text, so the page must hold the form node_id_text writes, which is what
      // open_target stores in it.
      if (node_id_text(item.node) == page.node) return item.display_name;
    }
  }
  auto node = node_id_from_text(page.node);
  if (!node) return page.node;
  if (sessions != nullptr) {
    if (auto name = read_node_name(*sessions, page.conn, *node); name && !name->empty()) return *name;
  }
  if (c->node_index) {
    auto it = c->node_index->nodes.find(*node);
    if (it != c->node_index->nodes.end() && !it->second.label.empty()) return it->second.label;
  }
  return page.node;
}

std::string watch_title(const std::string& path) {
  const std::filesystem::path p(path);
  std::string name = p.filename().string();
  // A path that ends in a separator has an empty file name, so the last folder is used:
  // `lists/plant/` gives `plant`. When that is empty too, the whole path is the title.
  if (name.empty() && p.has_parent_path()) name = p.parent_path().filename().string();
  return name.empty() ? path : name;
}

}  // namespace

korv::TabRef page_panel(const Page& page) {
  struct Visit {
    korv::TabRef operator()(const SubscriptionPage& p) const {
      return connection_panel("items", p.conn, std::to_string(p.sub));
    }
    korv::TabRef operator()(const NodePage& p) const { return connection_panel("node", p.conn, p.node); }
    korv::TabRef operator()(const ConnectionPage& p) const {
      return connection_panel(p.which == ConnectionView::History ? "history" : "trace", p.conn);
    }
    korv::TabRef operator()(const ServerPage& p) const { return connection_panel("server", p.conn); }
    korv::TabRef operator()(const AlarmsPage& p) const { return connection_panel("alarms", p.conn); }
    korv::TabRef operator()(const SimulatorPage&) const { return connection_panel("sim", "uasim"); }
    korv::TabRef operator()(const DecoderPage&) const {
      return panel_of("decoder", std::nullopt, std::nullopt, no_protocol_kind);
    }
    korv::TabRef operator()(const CertificatesPage&) const {
      // Without a connection, the OPC UA kind is what lets panel_page recognise this tab, as with
      // the watch-list and recording tabs below.
      return panel_of("certs", std::nullopt, std::nullopt, korv::kind_opcua);
    }
    korv::TabRef operator()(const WatchListPage& p) const {
      return panel_of("watch", std::nullopt, p.path, korv::kind_opcua);
    }
    korv::TabRef operator()(const RecordingPage& p) const {
      return panel_of("recording", std::nullopt, p.folder, korv::kind_opcua);
    }
  };
  return std::visit(Visit{}, page);
}

std::optional<Page> panel_page(const korv::TabRef& tab) {
  const std::string& v = tab.view;
  if (!tab.connection) {
    // View names alone do not show which protocol a tab without a connection belongs to, so any
    // other kind is turned away before they are compared.
    if (tab.kind != korv::kind_opcua) return std::nullopt;
    if (v == "recording" && tab.item) return RecordingPage{*tab.item};
    if (v == "certs") return CertificatesPage{};
    if (v == "watch" && tab.item) return WatchListPage{*tab.item};
    return std::nullopt;
  }
  const std::string& c = *tab.connection;
  if (v == "node") {
    if (!tab.item) return std::nullopt;
    return NodePage{c, *tab.item};
  }
  if (v == "items") {
    if (!tab.item) return std::nullopt;
    // The item is text in a tab, so it may not be a number: `7` gives subscription 7, while
    // `seven` gives no page.
    auto sub = subscription_number(*tab.item);
    if (!sub) return std::nullopt;
    return SubscriptionPage{c, *sub};
  }
  if (v == "trace") return ConnectionPage{c, ConnectionView::Trace};
  if (v == "history") return ConnectionPage{c, ConnectionView::History};
  if (v == "server") return ServerPage{c};
  if (v == "alarms") return AlarmsPage{c};
  if (v == "sim") return SimulatorPage{};
  return std::nullopt;
}

namespace {

// With `sessions` null, a node's title skips the names read by the node page. A subscription
// missing from the model still gets a title made from its number.
std::string model_title(const Page& page, const LiveModel& model, const std::vector<LiveSession>* sessions) {
  if (const auto* sub = std::get_if<SubscriptionPage>(&page)) {
    for (const LiveConnection& c : model.connections) {
      if (c.id != sub->conn) continue;
      for (const SubscriptionModel& s : c.subscriptions) {
        if (s.id == sub->sub) return s.name;
      }
    }
    return fmt::format("Subscription {}", sub->sub);
  }
  if (const auto* node = std::get_if<NodePage>(&page)) return node_title(*node, model, sessions);
  return page_title(page);
}

}  // namespace

std::string page_title(const Page& page, const LiveModel& model) { return model_title(page, model, nullptr); }

std::string page_title(const Page& page, const LiveModel& model, NodeTitleMemory& known,
                       const std::vector<LiveSession>* sessions) {
  std::string title = model_title(page, model, sessions);
  const auto* node = std::get_if<NodePage>(&page);
  if (node == nullptr) return title;
  auto key = std::pair{node->conn, node->node};
  // A title equal to the NodeId text means no name was found. If `ns=2;s=Speed` was once shown as
  // `Speed` and its item is then removed, the lookup below still returns `Speed`. The key is moved
  // only in this branch, which returns, so it is intact for that lookup.
  if (title != node->node) {
    known.insert_or_assign(std::move(key), title);
    return title;
  }
  auto it = known.find(key);
  return it != known.end() ? it->second : title;
}

std::string page_title(const Page& page) {
  struct Visit {
    std::string operator()(const SubscriptionPage& p) const { return fmt::format("Subscription {}", p.sub); }
    std::string operator()(const NodePage& p) const { return p.node; }
    std::string operator()(const ConnectionPage& p) const {
      return p.which == ConnectionView::History ? "History" : "Trace";
    }
    std::string operator()(const ServerPage&) const { return "Server"; }
    std::string operator()(const AlarmsPage&) const { return "Alarms & events"; }
    std::string operator()(const SimulatorPage&) const { return "Simulator"; }
    std::string operator()(const DecoderPage&) const { return "Decoder"; }
    std::string operator()(const CertificatesPage&) const { return "Certificates"; }
    std::string operator()(const WatchListPage& p) const { return watch_title(p.path); }
    std::string operator()(const RecordingPage& p) const { return p.folder; }
  };
  return std::visit(Visit{}, page);
}

std::optional<korv::TabRef> default_view_of(const LiveModel& model, std::string_view connection) {
  for (const LiveConnection& c : model.connections) {
    if (c.id != connection) continue;
    // A connected server opens on its first subscription that is not for events; without one, or
    // while not connected, it opens on the server page. An unknown connection gives none.
    if (c.state == StateCode::Connected) {
      for (const SubscriptionModel& s : c.subscriptions) {
        if (!s.events) return page_panel(SubscriptionPage{c.id, s.id});
      }
    }
    return page_panel(ServerPage{c.id});
  }
  return std::nullopt;
}

std::optional<std::string> page_connection(const Page& page) {
  return std::visit(
      [](const auto& p) -> std::optional<std::string> {
        // Decided at compile time for each page type, so a new page with a `conn` member is
        // covered without a change here.
        if constexpr (requires { p.conn; }) {
          return p.conn;
        } else {
          return std::nullopt;
        }
      },
      page);
}

std::optional<std::string> page_server(const Page& page) {
  // The simulator page has no `conn` member, so page_connection gives none for it, yet it does
  // belong to a server; this is where the two functions differ.
  if (std::holds_alternative<SimulatorPage>(page)) return std::string(bench_connection);
  return page_connection(page);
}

bool page_row_selected(const std::optional<korv::TabRef>& active, const Page& page) {
  return korv::TabRef::same_tab(active, page_panel(page));
}

std::string interval_ms_text(std::uint32_t ms) {
  if (ms < 1000) return fmt::format("{} ms", ms);
  if (ms < 60000) return whole_or_tenth(ms / 1000.0, "s");
  return whole_or_tenth(ms / 60000.0, "min");
}

}  // namespace opc::ui
