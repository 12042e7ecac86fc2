#pragma once
// The "Project tags" subscription: per connected server, one subscription whose items are the
// project's tagged nodes of that server that no other subscription of the session monitors. It
// is created, added to, trimmed and deleted as the project's tags change.
#include <cstddef>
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
#include "actions/session_drive.hpp"
#include "model/model.hpp"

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

// The tags' pairs as of the last whole pass, and a pass over a newer list in progress. A known
// list is gone over in slices, one a frame, so a plant-sized project never holds a frame; until
// its pass ends, the sessions keep the pairs of the list before it.
struct ProjectTagsState {
  TagPairs last;
  std::optional<double> last_run;  // seconds
  std::uint64_t last_revision = 0;  // the list `last` was made from; 0: none known
  std::uint64_t pass_revision = 0;  // the list the pass below goes over
  std::size_t pass_next = 0;
  TagPairs pass;
  // A session's plan waits for a plant-sized subscription's nodes, gathered over several frames:
  // the next step runs at once, not half a second later.
  bool gathering = false;
};

// How many tags one step goes over of a list it knows by its revision.
inline constexpr std::size_t tags_pass_slice = 65536;

// A session the step may work on, with its publishing interval for a new subscription.
struct TagSession {
  LiveSession* session = nullptr;
  SessionDrive* drive = nullptr;
  double publishing_ms = 500;
};

using DeletedSubscriptions = std::set<std::pair<std::string, std::uint32_t>>;

// Runs when the tags changed, 0.5 s after the last run or, while a session's plan waits for a
// subscription's nodes, at once; true when a command was posted.
// `tags_revision` changes whenever the tags do: an unchanged list is not gone over again, and a
// changed one in slices of `tags_pass_slice`; 0 reads the whole list at once, as new.
bool project_tags_step(ProjectTagsState& state, const std::vector<korv::Tag>& tags, std::uint64_t tags_revision,
                       double now_s,
                       std::vector<TagSession>& sessions, EnginePort* engine, const EngineModel* model,
                       DeletedSubscriptions& deleted);

// The session's subscription `name` created with these items at the interval.
SubId create_named_subscription(LiveSession& session, EnginePort& engine, std::string name, double publishing_ms,
                                std::vector<ItemRequest> items);
// Removes the session's subscription and posts its deletion.
void delete_session_subscription(LiveSession& session, EnginePort& engine, SubId sub);

}  // namespace opc::ui
