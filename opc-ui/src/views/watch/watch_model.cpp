// The watch-list page's chips, link, rows, alias rows and file colouring.
#include "views/watch/watch_model.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "korv/text/unicode.hpp"
#include "actions/slots.hpp"
#include "korv/text/durations.hpp"
#include "views/items/items_model.hpp"
#include "vantry/kit_fonts.hpp"

namespace opc::ui::views {

using vantry::Role;

namespace {
constexpr auto glyph_good = vantry::icon_glyph("check-circle-2");
constexpr auto glyph_info = vantry::icon_glyph("info");
constexpr auto glyph_warning = vantry::icon_glyph("alert-triangle");
}  // namespace

// The first chip is added without a check, so this is for a file that has already parsed;
// watch_list_page returns early on a reading error. An unopened file gets just two chips, since
// the resolve figures mean nothing without a server.
std::vector<WatchChip> watch_status_chips(const WatchPageInput& page, std::size_t item_count) {
  std::vector<WatchChip> chips;
  chips.push_back({glyph_good.view(), Role::success, "YAML valid"});
  if (!page.opened_on) {
    chips.push_back({glyph_info.view(), Role::link,
                     fmt::format("{} items, not opened on a server yet", item_count)});
    return chips;
  }
  const std::string resolve = fmt::format("{} of {} nodes resolve on {}", page.resolved, page.total, page.server_name);
  // The list of failures decides the colour, not a comparison of resolved with total.
  if (page.not_resolved.empty()) {
    chips.push_back({glyph_good.view(), Role::success, resolve});
  } else {
    chips.push_back({glyph_warning.view(), Role::warning, resolve});
  }
  if (page.other_server)
    chips.push_back({glyph_info.view(), Role::link, "made on another server: " + *page.other_server});
  return chips;
}

// Takes the first match in model order and skips event subscriptions. The pointers lead into the
// model, so they hold only while its connections and subscriptions are left in place. No match
// gives two null pointers.
WatchLink watch_link(const LiveModel& model, std::string_view path) {
  for (const LiveConnection& c : model.connections)
    for (const SubscriptionModel& s : c.subscriptions)
      if (!s.events && s.watch_list_path && *s.watch_list_path == path) return {&c, &s};
  return {};
}

namespace {
// A view into the connection's own table, not a copy. A null connection and one whose table is not
// known both give an empty span.
std::span<const std::string> table_of(const LiveConnection* conn) {
  if (conn == nullptr || !conn->namespaces) return {};
  return *conn->namespaces;
}
}  // namespace

// Joins three sources by position and node: the kept texts, the resolution against a server's
// namespace table, and the live rows of the linked subscription.
WatchItems watch_items(const KeptWatchList& list, const WatchPageInput& page, const LiveModel& model,
                       std::string_view path) {
  WatchItems out;
  const WatchLink link = watch_link(model, path);
  std::vector<ItemResolution> resolution;
  // The linked subscription's connection comes first, since its rows are compared with the
  // resolved nodes. The connection the file was last opened on is the fallback, and with neither
  // nothing is resolved.
  const LiveConnection* resolve_on = link.conn;
  if (!resolve_on && page.opened_on) resolve_on = find_connection(model, *page.opened_on);
  const std::size_t shown = std::min(list.size(), watch_row_limit);
  // Only the rows shown are resolved: a frame never walks the whole list.
  const WatchList head = list.head(shown);
  if (resolve_on) resolution = resolve_watch_items(head, table_of(resolve_on));
  out.note = link.sub ? "live from " + link.sub->name + " \xC2\xB7 " + link.conn->name
                      : "not subscribed: Subscribe shows their values";
  for (std::size_t i = 0; i < shown; ++i) {
    WatchItemRow row;
    const std::string node(list.node_text(i));
    const auto label = list.label(i);
    row.label = label ? std::string(*label) : node;
    // An item without a label shows its node text as the label, so the node is set only when it
    // would add something.
    if (row.label != node) row.node = node;
    // The resolution is empty when there is no server to resolve on. The right side then stays
    // unset, which differs from "not resolved".
    if (i < resolution.size()) {
      const auto* resolved = std::get_if<ItemResolution::Resolved>(&resolution[i].value);
      if (!resolved) {
        row.right = "not resolved";
        row.right_colour = Role::warning;
      } else if (link.sub) {
        // A linear search that stops at the first row with the same node. If the subscription has
        // no such row, the right side stays empty.
        for (const SubscriptionRow& r : link.sub->rows) {
          if (!(r.node == resolved->node)) continue;
          const ValueCell cell = value_cell(r);
          row.right = cell.text + (r.unit.empty() ? "" : " " + r.unit);
          row.right_colour = cell.colour;
          break;
        }
      }
    }
    out.rows.push_back(std::move(row));
  }
  if (list.size() > watch_row_limit) out.more = fmt::format("{} more in the file below", list.size() - watch_row_limit);
  return out;
}

std::string watch_reading_text(std::string_view path, std::uint64_t done_bytes, std::uint64_t total_bytes,
                               std::uint64_t items) {
  std::string out = "Reading " + path_title(path);
  const auto mb = [](std::uint64_t bytes) { return static_cast<double>(bytes) / 1e6; };
  // Megabytes are decimal, so 12,300,000 bytes reads 12.3. The done count is capped at the total,
  // so the line never claims more than the whole.
  if (total_bytes > 0) out += fmt::format(" \xC2\xB7 {:.1f} of {:.1f} MB", mb(std::min(done_bytes, total_bytes)), mb(total_bytes));
  if (items > 0) out += fmt::format(" \xC2\xB7 {} items", korv::group_digits(items));
  return out;
}

// With no connection the table is empty, so each alias is reported as not in the NamespaceArray.
std::vector<AliasRow> alias_rows(const KeptWatchList& list, const LiveConnection* opened_on) {
  std::vector<AliasRow> out;
  const std::span<const std::string> table = table_of(opened_on);
  for (std::size_t k = 0; k < list.namespaces.size(); ++k) {
    const NamespaceAlias& a = list.namespaces[k];
    // The use counts are matched to the aliases by position; an alias beyond the end of the counts
    // shows 0 items.
    const std::size_t uses = k < list.alias_uses().size() ? list.alias_uses()[k] : 0;
    AliasRow row{a.alias, a.uri, "", Role::text_muted};
    std::optional<std::size_t> index;
    // The first equal URI wins, and its position is the namespace index: a match in the third
    // entry reads "ns=2 today". The search ends at 65535, the highest index a 16-bit OPC UA
    // namespace index can hold.
    for (std::size_t i = 0; i < table.size() && i < 65536; ++i)
      if (table[i] == a.uri) {
        index = i;
        break;
      }
    if (opened_on && index) {
      row.right = fmt::format("ns={} today \xC2\xB7 {} items", *index, uses);
    } else {
      row.right = fmt::format("not in the NamespaceArray \xC2\xB7 {} items", uses);
      row.right_colour = Role::warning;
    }
    out.push_back(std::move(row));
  }
  return out;
}

// Colours by simple line patterns, not by parsing YAML, so it also works on a file that is not a
// valid list. "- rate: 500" becomes "- " in grey1, "rate" in purple, ":" in grey1 and " 500" in
// value2.
std::vector<FileRun> watch_file_runs(std::string_view text) {
  std::vector<FileRun> runs;
  // Drops empty pieces and joins a piece to the run before it when the colours match, so ":"
  // followed by " {" ends up as one grey run.
  auto add = [&](std::string_view t, Role colour) {
    if (t.empty()) return;
    if (!runs.empty() && runs.back().colour == colour) {
      runs.back().text += t;
    } else {
      runs.push_back({std::string(t), colour});
    }
  };
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    const bool last = end == std::string_view::npos;
    std::string_view line = text.substr(start, last ? std::string_view::npos : end - start);
    // Removes the carriage return of a CRLF line end, which would otherwise be part of the last
    // run.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::string_view rest = korv::text::trim_white_space_start(line);
    add(line.substr(0, line.size() - rest.size()), Role::text);
    std::string_view body = rest;
    if (body.starts_with("#")) {
      add(body, Role::grey2);
    } else {
      if (body.starts_with("- ")) {
        add(body.substr(0, 2), Role::grey1);
        body.remove_prefix(2);
      }
      // The first colon followed by a space splits the line, so later colons stay in the value. A
      // colon without a space, as in a URI, does not split.
      const std::size_t colon = body.find(": ");
      if (colon != std::string_view::npos) {
        add(body.substr(0, colon), Role::purple);
        add(":", Role::grey1);
        const std::string_view value = body.substr(colon + 2);
        if (!value.empty()) {
          const char first = value.front();
          const Role colour = first >= '0' && first <= '9' ? Role::value2 : first == '{' ? Role::grey1 : Role::value1;
          // The space was consumed with the separator and is put back here in front of the value.
          add(std::string(" ") + std::string(value), colour);
        }
      } else if (body.ends_with(":")) {
        add(body.substr(0, body.size() - 1), Role::purple);
        add(":", Role::grey1);
      } else {
        add(body, Role::text);
      }
    }
    // Only a line that ended in a newline gets one back, so a single line passed alone, as
    // watch_file_view does, yields no newline run.
    if (!last) add("\n", Role::text);
    start = last ? text.size() : end + 1;
  }
  return runs;
}

}  // namespace opc::ui::views
