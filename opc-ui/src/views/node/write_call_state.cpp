/*
 * Orders target keys for the maps of the write and call state, joins a paragraph's spans and
 * appends to the write history, each connection's oldest entry at the front.
 */
#include "views/node/write_call_state.hpp"

#include <tuple>

namespace opc::ui {

bool operator<(const TargetKey& a, const TargetKey& b) {
  if (a.connection != b.connection) return a.connection < b.connection;
  if (a.node.namespace_index != b.node.namespace_index) return a.node.namespace_index < b.node.namespace_index;
  const Identifier& x = a.node.identifier;
  const Identifier& y = b.node.identifier;
  // Ordering by alternative first means each std::get below runs only when both identifiers hold
  // the same alternative; on a mixed pair it would throw.
  if (x.index() != y.index()) return x.index() < y.index();
  switch (x.index()) {
    case 0: return std::get<0>(x) < std::get<0>(y);
    case 1: return std::get<1>(x) < std::get<1>(y);
    case 2: {
      const Guid& g = std::get<2>(x);
      const Guid& h = std::get<2>(y);
      return std::tie(g.data1, g.data2, g.data3, g.data4) < std::tie(h.data1, h.data2, h.data3, h.data4);
    }
    default: return std::get<3>(x) < std::get<3>(y);
  }
}

std::string paragraph_text(const ReportParagraph& paragraph) {
  std::string out;
  for (const ReportSpan& span : paragraph.spans) out += span.text;
  return out;
}

void append_write_history(WriteHistory& history, const std::string& connection, WriteHistoryEntry entry) {
  auto& ring = history[connection];
  // At 200 entries the oldest leaves before the new one enters.
  if (ring.size() >= write_history_limit) ring.pop_front();
  ring.push_back(std::move(entry));
}

}  // namespace opc::ui
