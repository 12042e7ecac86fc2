#pragma once
// The "Project tags" subscription: per connected server, one subscription whose items are the
// project's tagged nodes of that server that no other subscription of the session monitors. It
// is created, added to, trimmed and deleted as the project's tags change.
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "korv/records.hpp"
#include "opc/engine/shared.hpp"
#include "flows/session_drive.hpp"
#include "live/model.hpp"

namespace opc::ui {

inline constexpr std::string_view project_tags_name = "Project tags";

using NodeSet = std::unordered_set<NodeId, NodeIdHash>;

// (connection id, node text) of every OPC UA tag, in the project's order.
using TagPairs = std::vector<std::pair<std::string, std::string>>;
TagPairs opc_tag_pairs(const std::vector<korv::Tag>& tags);

struct ProjectTagsPlan {
  std::vector<NodeId> add;
  std::vector<ItemHandle> remove;
  bool would_be_empty = false;
};

// What to do with one session's Project tags subscription: the wanted nodes, its items (handle
// and node, in engine order), the nodes other subscriptions monitor and the nodes still pending.
ProjectTagsPlan project_tags_plan(const NodeSet& wanted, const std::vector<std::pair<ItemHandle, NodeId>>& items,
                                  const NodeSet& elsewhere, const NodeSet& pending);

struct ProjectTagsState {
  TagPairs last;
  std::optional<double> last_run;  // seconds
};

// A session the step may work on, with its publishing interval for a new subscription.
struct TagSession {
  LiveSession* session = nullptr;
  SessionDrive* drive = nullptr;
  double publishing_ms = 500;
};

using DeletedSubscriptions = std::set<std::pair<std::string, std::uint32_t>>;

// Runs when the tags changed or 0.5 s after the last run; true when a command was posted.
bool project_tags_step(ProjectTagsState& state, const std::vector<korv::Tag>& tags, double now_s,
                       std::vector<TagSession>& sessions, EnginePort* engine, const EngineModel* model,
                       DeletedSubscriptions& deleted);

// The session's subscription `name` created with these items at the interval.
SubId create_named_subscription(LiveSession& session, EnginePort& engine, std::string name, double publishing_ms,
                                std::vector<ItemRequest> items);
// Removes the session's subscription and posts its deletion.
void delete_session_subscription(LiveSession& session, EnginePort& engine, SubId sub);

}  // namespace opc::ui
