#pragma once
// The NodeId the user typed on the History page, turned into a node of the connected server or
// into one sentence that says what to type.
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "opc/nodeid/node_id.hpp"

namespace opc::ui::views {

// The index form (ns=2;s=Tag, i=2258) is taken as it is, without looking at the array; the
// "nsu=" form is resolved against the server's NamespaceArray.
std::expected<NodeId, std::string> node_id_hint(std::string_view text, const std::vector<std::string>& namespaces);

}  // namespace opc::ui::views
