/*
 * Translates pages to workbench tab references and back, and gives pages their titles. page_tab
 * and tab_page must agree on the view names and on what the connection and item fields hold, since
 * a tab is turned back into a page from those strings alone. A new page type needs an entry in
 * both, and in page_title.
 */
#include "opc/ui/app/page_tab.hpp"

#include <charconv>
#include <string_view>

#include <fmt/format.h>

namespace opc::ui {
namespace {

// Stamps each tab with the OPC UA kind, which tab_page requires before it reads the other fields.
korv::TabRef tab_of(std::string view, std::optional<std::string> connection, std::optional<std::string> item) {
  korv::TabRef tab = korv::TabRef::make(std::move(view));
  tab.connection = std::move(connection);
  tab.item = std::move(item);
  tab.kind = korv::kind_opcua;
  return tab;
}

// Whole values print without decimals, others with one: 2.0 gives "2 s" and 1.5 gives "1.5 s". The
// cast cuts off the fraction and needs a value that is not negative.
std::string whole_or_tenth(double value, std::string_view unit) {
  const double rounded = static_cast<double>(static_cast<std::uint64_t>(value));
  if (rounded == value) return fmt::format("{:.0f} {}", value, unit);
  return fmt::format("{:.1f} {}", value, unit);
}

}  // namespace

korv::TabRef page_tab(const Page& page) {
  struct Visit {
    korv::TabRef operator()(const ServerPage& p) const { return tab_of("server", p.conn, std::nullopt); }
    korv::TabRef operator()(const AlarmsPage& p) const { return tab_of("alarms", p.conn, std::nullopt); }
    // The page's own which string becomes the view name, so trace and history share one page type.
    korv::TabRef operator()(const ConnectionPage& p) const { return tab_of(p.which, p.conn, std::nullopt); }
    korv::TabRef operator()(const NodePage& p) const { return tab_of("node", p.conn, p.node); }
    korv::TabRef operator()(const SubscriptionPage& p) const {
      return tab_of("subscription", p.conn, std::to_string(p.sub));
    }
    korv::TabRef operator()(const CertificatesPage&) const { return tab_of("certificates", std::nullopt, std::nullopt); }
    korv::TabRef operator()(const DecoderPage&) const { return tab_of("ua-decoder", std::nullopt, std::nullopt); }
    // The simulator's connection is a fixed name; tab_page does not read it back.
    korv::TabRef operator()(const SimulatorPage&) const { return tab_of("simulator", "uasim", std::nullopt); }
    korv::TabRef operator()(const WatchListPage& p) const { return tab_of("watch", std::nullopt, p.path); }
    korv::TabRef operator()(const RecordingPage& p) const { return tab_of("recording", std::nullopt, p.folder); }
  };
  return std::visit(Visit{}, page);
}

// Gives nothing for tabs of another kind, unknown views and malformed subscription numbers. Absent
// connection or item fields become empty strings.
std::optional<Page> tab_page(const korv::TabRef& tab) {
  if (tab.kind != korv::kind_opcua) return std::nullopt;
  const std::string conn = tab.connection.value_or("");
  const std::string item = tab.item.value_or("");
  const std::string& v = tab.view;
  if (v == "server") return ServerPage{conn};
  if (v == "alarms") return AlarmsPage{conn};
  if (v == "trace" || v == "history") return ConnectionPage{conn, v};
  if (v == "node") return NodePage{conn, item};
  if (v == "subscription") {
    std::uint32_t sub = 0;
    auto [end, ec] = std::from_chars(item.data(), item.data() + item.size(), sub);
    // The whole item must be one number that fits 32 bits: "12" passes, while "12x" stops early,
    // "4294967296" overflows and an empty item has no digits.
    if (ec != std::errc{} || end != item.data() + item.size() || item.empty()) return std::nullopt;
    return SubscriptionPage{conn, sub};
  }
  if (v == "certificates") return CertificatesPage{};
  if (v == "ua-decoder") return DecoderPage{};
  if (v == "simulator") return SimulatorPage{};
  if (v == "watch") return WatchListPage{item};
  if (v == "recording") return RecordingPage{item};
  return std::nullopt;
}

// Compares by tab reference, so a row is selected by the same identity the workbench uses for its
// tabs.
bool page_row_selected(const std::optional<korv::TabRef>& active, const Page& page) {
  return korv::TabRef::same_tab(active, page_tab(page));
}

// Picks the unit by size: 999 gives "999 ms", 1500 gives "1.5 s", 60000 gives "1 min" and 90000
// gives "1.5 min".
std::string interval_ms_text(std::uint32_t ms) {
  if (ms < 1000) return fmt::format("{} ms", ms);
  if (ms < 60000) return whole_or_tenth(ms / 1000.0, "s");
  return whole_or_tenth(ms / 60000.0, "min");
}

std::string page_title(const Page& page) {
  struct Visit {
    std::string operator()(const ServerPage&) const { return "Server"; }
    std::string operator()(const AlarmsPage&) const { return "Alarms & events"; }
    // Any which other than "history" is titled Trace.
    std::string operator()(const ConnectionPage& p) const { return p.which == "history" ? "History" : "Trace"; }
    std::string operator()(const NodePage& p) const { return p.node; }
    std::string operator()(const SubscriptionPage& p) const { return fmt::format("Subscription {}", p.sub); }
    std::string operator()(const CertificatesPage&) const { return "Certificates"; }
    std::string operator()(const DecoderPage&) const { return "OPC UA decoder"; }
    std::string operator()(const SimulatorPage&) const { return "Simulator"; }
    std::string operator()(const WatchListPage& p) const { return p.path; }
    std::string operator()(const RecordingPage& p) const { return p.folder; }
  };
  return std::visit(Visit{}, page);
}

// Gives the connection a page belongs to, if its type has one.
std::optional<std::string> page_connection(const Page& page) {
  return std::visit(
      [](const auto& p) -> std::optional<std::string> {
        // Checked at compile time for each page type, so a new type with a conn field is covered
        // without a change here.
        if constexpr (requires { p.conn; }) {
          return p.conn;
        } else {
          return std::nullopt;
        }
      },
      page);
}

}  // namespace opc::ui
