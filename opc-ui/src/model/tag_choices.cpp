/*
 * Turns a node of a live connection into a tag draft, taking the key from the display text and,
 * where a subscription row shows the node, the label and unit from that row.
 */
#include "model/tag_choices.hpp"

#include "actions/slots.hpp"
#include "tags/tag_addresses.hpp"

namespace opc::ui {

std::string tag_key_from_text(std::string_view text) { return tag_key(text); }

std::optional<korv::TagDraft> address_choice_for_node(const LiveModel& model, std::string_view connection,
                                                      const NodeId& node, std::string_view display) {
  const LiveConnection* row = find_connection(model, connection);
  if (row == nullptr) return std::nullopt;
  // The first row in subscription order wins, and event subscriptions are passed over. Without a
  // row the draft is still made, with an empty unit.
  const SubscriptionRow* item = nullptr;
  for (const SubscriptionModel& sub : row->subscriptions) {
    if (sub.events) continue;
    for (const SubscriptionRow& r : sub.rows) {
      if (r.node == node) {
        item = &r;
        break;
      }
    }
    if (item != nullptr) break;
  }
  std::string key = tag_key_from_text(display);
  // Label "Pump 1" with display "Speed" gives "pump_1.speed"; a label that yields no key adds no
  // leading dot.
  if (item != nullptr && item->value_label) {
    const std::string label_key = tag_key_from_text(*item->value_label);
    if (!label_key.empty()) key = label_key + "." + key;
  }
  static const std::vector<std::string> no_namespaces;
  auto address = node_id_nsu_text(row->namespaces ? *row->namespaces : no_namespaces, node);
  if (!address) return std::nullopt;
  korv::TagDraft draft;
  draft.connection = std::string(connection);
  draft.address = korv::TagAddress{korv::OpcUaAddress{std::move(*address)}};
  draft.name = std::move(key);
  draft.unit = item != nullptr ? item->unit.str() : std::string();
  // The detail keeps the session's own node id text, while the address above names the namespace
  // by URI.
  draft.detail = node_id_text(node);
  return draft;
}

}  // namespace opc::ui
