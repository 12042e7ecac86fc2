/*
 * Turns a session record into a flat list of rows in drawing order, where a row's depth alone says
 * where it sits in the tree. Pages are at depth 2; edge nodes (3) and their devices (4) follow the
 * Sparkplug page, a device coming right after its own node. The search filter rebuilds ancestry
 * from that order and depth, so a row put in out of place would be shown under the wrong parent.
 * Rows own their texts and hold nothing of the session once built.
 */
#include "explorer/explorer_rows.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "korv/text/durations.hpp"
#include "korv/text/fold_case.hpp"
#include "mqtt/engine/queries.hpp"
#include "views/common/glyph.hpp"
#include "views/sparkplug/sparkplug_model.hpp"

namespace mqtt::ui {
namespace {

using mqtt::engine::PhaseTag;

// Leaves the depth at 2 and the item empty, which is right for a page; node and device rows
// overwrite both afterwards.
ExplorerRow page_row(std::string title, std::string icon, PageKind page, std::vector<RowCell> cells) {
  ExplorerRow r;
  r.title = std::move(title);
  r.icon = std::move(icon);
  r.page = page;
  r.cells = std::move(cells);
  return r;
}

RowCell cell(RowCell::Kind kind, std::string text, std::string glyph = {}) { return RowCell{kind, std::move(text), std::move(glyph)}; }

}  // namespace

std::vector<ExplorerRow> explorer_rows(const mqtt::engine::MqttSessionRecord& s, bool sim, std::size_t faults,
                                       std::int64_t now_ms) {
  using K = RowCell::Kind;
  std::vector<ExplorerRow> rows;
  if (sim)
    rows.push_back(page_row("Simulator", MQ_GLYPH("flask-conical"), PageKind::sim,
                            {faults == 0 ? cell(K::quiet, "serving")
                                         : cell(K::alert, fmt::format("{} fault{}", faults, faults == 1 ? "" : "s"))}));
  // Reconnecting is tested first, so it hides the keep-alive of an earlier connack. Without a
  // connack the cell is a dash; with one but no negotiated values it reads "0 s".
  std::string session_cell = s.phase.tag == PhaseTag::Reconnecting ? std::string("reconnecting")
                             : !s.connack                          ? std::string("\xE2\x80\x94")
                                                                   : fmt::format("{} s", s.negotiated ? s.negotiated->keep_alive : 0);
  rows.push_back(page_row("Session", MQ_GLYPH("plug"), PageKind::session, {cell(K::plain, std::move(session_cell))}));
  rows.push_back(page_row("Topics", MQ_GLYPH("rss"), PageKind::topics,
                          {cell(K::plain, fmt::format("{} \xC2\xB7 {:.1f}/s", s.topics.size(),
                                                      mqtt::engine::topic_rate_per_s(s, now_ms)))}));
  // The total counts nodes and devices alike: a node with three devices adds 4. An offline entry
  // whose birth was not seen counts in the total but not as dead, matching its quiet "no birth
  // yet" cell below.
  std::size_t dead = 0, total = 0;
  for (const auto& [key, node] : s.sparkplug.nodes) {
    total += 1 + node.devices.size();
    if (!node.online && !birth_unseen(node)) ++dead;
    for (const auto& [id, device] : node.devices)
      if (!device.online && !birth_unseen(node, device)) ++dead;
  }
  std::vector<RowCell> sparkplug_cells;
  if (dead > 0) sparkplug_cells.push_back(cell(K::warn, fmt::format("{}", dead), MQ_GLYPH("skull")));
  sparkplug_cells.push_back(cell(K::plain, fmt::format("{}", total)));
  rows.push_back(page_row("Sparkplug", MQ_GLYPH("radio-tower"), PageKind::sparkplug, std::move(sparkplug_cells)));
  for (const auto& [key, node] : s.sparkplug.nodes) {
    ExplorerRow n = page_row(node.edge_node, MQ_GLYPH("router"), PageKind::sparkplug, {});
    n.item = node.edge_node;
    n.depth = 3;
    n.mono = true;
    n.menu = true;
    // The unseen birth is tested before the offline state, otherwise a node that has not announced
    // itself would be shown as dead.
    if (birth_unseen(node)) n.cells.push_back(cell(K::quiet, "no birth yet"));
    else if (!node.online) n.cells.push_back(cell(K::alert, "NDEATH"));
    else n.cells.push_back(cell(K::plain, node.last_seq ? fmt::format("seq {}", *node.last_seq) : std::string()));
    rows.push_back(std::move(n));
    std::vector<const mqtt::engine::SparkplugDevice*> devices;
    for (const auto& [id, device] : node.devices) devices.push_back(&device);
    // Online devices come first, and the stable partition keeps the existing order within both
    // groups, so rows do not shuffle between rebuilds. Only pointers into the session are
    // reordered.
    std::stable_partition(devices.begin(), devices.end(), [](const auto* d) { return d->online; });
    for (const auto* d : devices) {
      ExplorerRow r = page_row(d->device, MQ_GLYPH("radio"), PageKind::sparkplug, {});
      r.item = d->device;
      r.depth = 4;
      r.mono = true;
      // An online device gets no cell at all.
      if (birth_unseen(node, *d)) r.cells.push_back(cell(K::quiet, "no birth yet"));
      else if (!d->online) r.cells.push_back(cell(K::warn, std::string(death_message(*d)), MQ_GLYPH("skull")));
      rows.push_back(std::move(r));
    }
  }
  rows.push_back(page_row("Packets", MQ_GLYPH("arrow-left-right"), PageKind::packets,
                          {cell(K::plain, korv::group_digits(s.packet_counter))}));
  rows.push_back(page_row("Subscriptions", MQ_GLYPH("list-filter"), PageKind::subs,
                          {cell(K::plain, fmt::format("{}", s.subscription_rows.size()))}));
  return rows;
}

bool row_title_matches(const ExplorerRow& row, std::string_view search) {
  return korv::folded_contains(row.title, search);
}

// Walks back from each match and keeps a row only when it is shallower than the last one kept.
// With depths 2, 3, 4, 3, 4 and a match on the last row, the second 3 and the 2 are kept, while
// the first 3 and its 4 are not. Children of a match are not kept unless they match too.
std::vector<ExplorerRow> filter_rows(std::vector<ExplorerRow> rows, std::string_view search) {
  if (search.empty()) return rows;
  std::vector<bool> keep(rows.size(), false);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (!row_title_matches(rows[i], search)) continue;
    keep[i] = true;
    std::uint32_t smallest = rows[i].depth;
    for (std::size_t j = i; j-- > 0;) {
      if (rows[j].depth < smallest) {
        keep[j] = true;
        smallest = rows[j].depth;
      }
    }
  }
  std::vector<ExplorerRow> out;
  // Rows are moved out only after the scan is done, since the scan still reads their titles and
  // depths.
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (keep[i]) out.push_back(std::move(rows[i]));
  return out;
}

}  // namespace mqtt::ui
