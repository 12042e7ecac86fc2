#pragma once
// NodeId texts against a session's NamespaceArray: the parse of an index-form or "nsu=" text,
// and the node written in the notation the node pages use.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korv/records.hpp"
#include "actions/node_notation.hpp"
#include "opc/nodeid/node_id.hpp"
#include "model/model.hpp"

namespace opc::ui {

// "ns=2;s=Speed", "i=85" or "nsu=<URI>;s=Speed", blanks around it ignored (the URI looked up in the array); else the
// parser's sentence.
std::expected<NodeId, std::string> resolve_node_id_text(std::string_view text, const std::vector<std::string>& namespaces);

// The index form; the portable "nsu=" form (the index form when the array lacks the URI); the
// browse path when one is given, else the index form.
std::string node_id_notation_text(const NodeId& node, NodeNotation notation, const std::vector<std::string>& namespaces,
                                  const std::optional<std::string>& browse_path = std::nullopt);

// How the workbench shows an OPC UA tag's address: in the chosen notation once the tag's
// connection is open and the node resolves, else the stored text; empty for other protocols.
std::string address_label_text(const LiveModel& model, const korv::Tag& tag, NodeNotation notation);

}  // namespace opc::ui
