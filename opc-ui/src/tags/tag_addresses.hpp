#pragma once
// Tag addresses of OPC UA connections: the portable node text "nsu=<URI>;<identifier>", the
// tag keys, the choices a connection offers the tag form and the parse of a typed address.
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korv/records.hpp"
#include "opc/nodeid/node_id.hpp"
#include "model/model.hpp"

namespace opc::ui {

// ASCII letters lower-cased and digits kept; every other run of characters one "_", none at
// the start or the end.
std::string tag_key(std::string_view text);

// "nsu=<URI>;<identifier>" with the URI the array gives the node's namespace; none without one.
std::optional<std::string> node_id_nsu_text(const std::vector<std::string>& namespaces, const NodeId& node);

// The tag a monitored item of the connection offers (its key, portable address, unit and
// "subscription · NodeId"); none when the model lacks the connection or its namespace URI.
std::optional<korv::TagDraft> item_tag_choice(const LiveModel& model, std::string_view connection,
                                              const SubscriptionModel& subscription, const SubscriptionRow& row);

// The monitored items of the data subscriptions, then the Variables browsing has met, each
// address once; empty for a connection the model lacks.
std::vector<korv::TagDraft> connection_tag_choices(const LiveModel& model, std::string_view connection);

// A typed address: "nsu=..." as typed (trimmed), or an index-form NodeId written portably
// through the connection's NamespaceArray; else the sentence for the tag form.
std::expected<korv::TagAddress, std::string> parse_tag_address(const LiveModel& model, std::string_view connection,
                                                               std::string_view text);

}  // namespace opc::ui
