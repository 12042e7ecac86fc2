#pragma once
// Where each browsed node sits below the Objects folder (its browse path and the caption of the
// object above it) and one summary per node the engine has cached, rebuilt only when the
// engine's node cache or the session's generation has moved. A timed build (a frame's) makes
// the index of a large cache over several frames, the last one kept until the new one is whole.
#include "opc/engine/shared.hpp"
#include "model/caches.hpp"

namespace opc::ui {

inline constexpr std::size_t max_browse_depth = 33;

// The node's display name when it has one (even empty), else its browse name, else its NodeId
// in index form.
std::string node_caption(const AddressNode& node);

void build_node_index(LiveCaches& caches, const LiveSession& session, const ConnectionRecord& record);

// A new empty index, build number 0.
std::shared_ptr<const NodeIndex> empty_node_index();

}  // namespace opc::ui
