/*
 * Turns the engine's record of a live subscription into a watch list and offers a file name for
 * it. watch_list_of_record fills in the interval and counts, then walks the items in record order,
 * taking each label from item_label and each node from saved_node. The first node that cannot be
 * converted ends the walk, so the caller gets the full list or an error, never part of a list. No
 * state is kept between calls.
 */
#include "watch/watch_save.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "korv/text/slug.hpp"
#include "model/texts.hpp"
#include "opc/nodeid/namespace_table.hpp"

namespace opc::ui {
namespace {

// The node as the saved file names it: namespace 0 as it stands, any other namespace by its URI
// written out ("nsu=urn:plant;s=Tank.Level"), so each item reads alone against any server.
// (Files that name a namespace through an alias still read.)
std::expected<WatchNode, NodeIdError> saved_node(NamespaceTable namespaces, const NodeId& node) {
  if (node.namespace_index == 0) return WatchNode{WatchNode::Standard{node.identifier}};
  auto expanded = to_nsu_form(namespaces, node);
  if (!expanded) return std::unexpected(std::move(expanded.error()));
  return WatchNode{WatchNode::Uri{*expanded->namespace_uri, node.identifier}};
}

template <class Map>
const typename Map::mapped_type* lookup(const Map& map, const NodeId& node) {
  auto it = map.find(node);
  return it == map.end() ? nullptr : &it->second;
}

std::optional<std::string> item_label(const ItemRecord& item, const WatchSaveSource& source) {
  // Sources are tried in order: the record's own label, the one made for this handle from a watch
  // list, then the row's display name. An empty string counts as missing and falls through to the
  // next.
  if (!item.label.empty()) return item.label;
  if (source.settings != nullptr) {
    if (auto made = source.settings->labels.of(item.handle); made && !made->empty()) return std::string(*made);
  }
  if (const std::string* shown = lookup(source.display_names, item.node); shown != nullptr && !shown->empty())
    return *shown;
  return std::nullopt;
}

}  // namespace

std::expected<WatchList, std::string> watch_list_of_record(const SubscriptionRecord& record,
                                                           std::span<const std::string> namespaces,
                                                           const WatchSaveSource& source) {
  WatchList list;
  // OPC UA reserves index 1 for the server's own application URI; a shorter array leaves the field
  // unset.
  if (namespaces.size() >= 2) list.application_uri = namespaces[1];
  list.subscription.name = source.name;
  // The revised interval wins over the requested one. With 0.0 as the first argument, -1 and NaN
  // both become 0, while 500 stays 500.
  list.subscription.publishing_interval_ms =
      std::max(0.0, record.revised_publishing_ms.value_or(record.requested_publishing_ms));
  list.subscription.keep_alive_count = record.revised_keep_alive ? record.revised_keep_alive : record.requested_keep_alive;
  list.subscription.lifetime_count = record.revised_lifetime ? record.revised_lifetime : record.requested_lifetime;
  for (const ItemRecord& record_item : record.items) {
    WatchItem item;
    // Set before the node is converted, so that the error below can name the item.
    item.label = item_label(record_item, source);
    auto node = saved_node(namespaces, record_item.node);
    if (!node)
      return std::unexpected(fmt::format("{} ({}) cannot be saved: {}", item.label.value_or(std::string()),
                                         node_id_text(record_item.node), node.error().text()));
    item.node = std::move(*node);
    if (record_item.revised && std::isfinite(record_item.revised->sampling_ms))
      item.sampling_ms = record_item.revised->sampling_ms;
    item.queue_size = record_item.queue_size;
    if (source.settings != nullptr) {
      // Labels go by handle but deadbands by node, so two items on one node get the same deadband.
      if (const Deadband* made = lookup(source.settings->deadbands, record_item.node)) item.deadband = *made;
    }
    list.items.push_back(std::move(item));
  }
  return list;
}

std::string watch_list_file_name(std::string_view subscription_name) {
  const std::string slug = korv::file_name_slug(subscription_name);
  return (slug.empty() ? std::string("watch-list") : slug) + ".uawatch.yaml";
}

}  // namespace opc::ui
