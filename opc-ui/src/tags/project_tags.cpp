/*
 * Turns the project's tags into (connection, node text) pairs and keeps one named subscription per
 * connected session in step with them. Control enters through project_tags_step once a frame: it
 * brings state.last up to date, finishes any waiting gathering of nodes, then has run_session
 * compare wanted nodes with what the session already monitors and post the difference to the
 * engine. Both gatherings, of pairs and of nodes, keep their position between calls in
 * ProjectTagsState and SessionDrive, so a large list costs several short steps. Nothing here waits
 * for the engine: posted nodes are remembered as pending until the model shows them.
 */
#include "tags/project_tags.hpp"

#include <algorithm>
#include <memory>
#include <span>
#include <utility>

#include "actions/node_texts.hpp"
#include "actions/session_driver.hpp"
#include "model/time_budget.hpp"

namespace opc::ui {
namespace {

// Runs repeat even with unchanged tags, because connection state, namespaces and the other
// subscriptions' items can change without a new tags revision.
constexpr double rerun_after_s = 0.5;

// Appends without clearing, so pairs taken slice by slice end up equal to those taken from the
// whole list at once. Tags with another kind of address are skipped.
void add_opc_pairs(TagPairs& out, std::span<const korv::Tag> tags) {
  for (const korv::Tag& tag : tags) {
    if (const auto* address = std::get_if<korv::OpcUaAddress>(&tag.address.value))
      out.emplace_back(tag.connection, address->node);
  }
}

ItemRequest tag_item(EnginePort& engine, const NodeId& node) {
  ItemRequest item;
  item.handle = engine.new_item();
  item.node = node;
  item.sampling_ms = -1;
  item.queue_size = 2;
  return item;
}

// The nodes of a subscription's items, kept in the drive while its items are the same; none
// while a plant-sized subscription's are still being gathered, within the budget's time.
const NodeSet* subscription_nodes(SessionDrive& drive, const SubscriptionRecord& sub, TimeBudget& budget) {
  SessionDrive::ItemNodes& kept = drive.item_nodes[sub.sub.value];
  const std::uint32_t first = sub.items.empty() ? 0 : sub.items.front().handle.value;
  const std::uint32_t last = sub.items.empty() ? 0 : sub.items.back().handle.value;
  // Items count as the same while their number and their first and last handles match. Otherwise
  // gathering starts over from the first item, since the kept set may hold nodes that have gone.
  if (kept.count != sub.items.size() || kept.first != first || kept.last != last || sub.items.empty()) {
    // A large old set is moved out to the drive's let_go list, so that clear() below does not have
    // to free its nodes here.
    if (kept.nodes.size() >= SessionDrive::nodes_worth_trimming)
      drive.let_go.push_back(std::make_shared<NodeSet>(std::exchange(kept.nodes, {})));
    kept.nodes.clear();
    kept.gathered = 0;
    kept.count = sub.items.size();
    kept.first = first;
    kept.last = last;
  }
  // The position lives in the drive, so a call after a spent budget goes on where the last one
  // stopped.
  for (; kept.gathered < sub.items.size(); ++kept.gathered) {
    if (budget.spent(256)) return nullptr;
    kept.nodes.insert(sub.items[kept.gathered].node);
  }
  return &kept.nodes;
}

// The session's Project tags subscription: the first of that name.
std::optional<SubId> project_tags_subscription(const LiveSession& session) {
  for (const LiveSessionSubscription& sub : session.subscriptions)
    if (sub.name == project_tags_name) return sub.sub;
  return std::nullopt;
}

// One session's run; true when it posted. Nothing is planned while a subscription's nodes are
// still being gathered: `gathering` is then set.
bool run_session(TagSession& s, const TagPairs& pairs, EnginePort& engine, const EngineModel& model,
                 DeletedSubscriptions& deleted, bool& gathering) {
  LiveSession& session = *s.session;
  SessionDrive& drive = *s.drive;
  const ConnectionRecord* record = model.find(session.conn);
  if (record == nullptr || record->state != state_connected) return false;

  NodeSet wanted;
  // A text that does not resolve against the server's namespaces is left out of this run and tried
  // again in the next.
  for (const auto& [connection, text] : pairs) {
    if (connection != session.profile_id) continue;
    if (auto node = resolve_node_id_text(text, record->namespaces)) wanted.insert(std::move(*node));
  }
  const std::optional<SubId> tags_sub = project_tags_subscription(session);
  std::vector<std::pair<ItemHandle, NodeId>> items;
  // The wanted nodes another subscription already monitors; each subscription's nodes are
  // gathered again only when its items changed, a plant-sized one not every pass.
  NodeSet elsewhere;
  bool whole = true;
  for (const LiveSessionSubscription& sub : session.subscriptions) {
    const SubscriptionRecord* engine_sub = record->find_subscription(sub.sub);
    if (engine_sub == nullptr) continue;
    if (tags_sub && sub.sub == *tags_sub) {
      for (const ItemRecord& item : engine_sub->items) items.emplace_back(item.handle, item.node);
      continue;
    }
    // With nothing wanted, the other subscriptions' nodes cannot affect the plan, so they are not
    // gathered.
    if (wanted.empty()) continue;
    TimeBudget budget =
        TimeBudget::of(engine_sub->items.size() >= SessionDrive::listed_whole_below, drive.item_nodes_time);
    const NodeSet* nodes = subscription_nodes(drive, *engine_sub, budget);
    if (nodes == nullptr) {
      whole = false;
      continue;
    }
    for (const NodeId& node : wanted)
      if (nodes->contains(node)) elsewhere.insert(node);
  }
  // Planning with a partial `elsewhere` would add nodes that another subscription already
  // monitors. The loop above still visits the remaining subscriptions, so each makes progress.
  if (!whole) {
    gathering = true;
    return false;
  }
  // Drops the kept nodes of subscriptions that the session no longer has.
  std::erase_if(drive.item_nodes, [&](const auto& e) {
    return std::none_of(session.subscriptions.begin(), session.subscriptions.end(),
                        [&](const LiveSessionSubscription& s) { return s.sub.value == e.first; });
  });
  // A pending mark left on an unwanted node would keep it from being added when it is wanted
  // again. Without a tags subscription no mark can be valid, and all wanted nodes must be free to
  // go into a new one.
  if (tags_sub) {
    std::erase_if(drive.tag_pending, [&](const NodeId& n) { return !wanted.contains(n); });
  } else {
    drive.tag_pending.clear();
  }
  const ProjectTagsPlan plan = project_tags_plan(wanted, items, elsewhere, drive.tag_pending);
  bool posted = false;
  if (!plan.add.empty()) {
    std::vector<ItemRequest> requests;
    for (const NodeId& node : plan.add) {
      drive.tag_pending.insert(node);
      if (std::find(drive.tag_nodes.begin(), drive.tag_nodes.end(), node) == drive.tag_nodes.end())
        drive.tag_nodes.push_back(node);
      requests.push_back(tag_item(engine, node));
    }
    refresh_item_details(session, drive);
    if (tags_sub) {
      engine.post(cmd::AddItems{session.conn, *tags_sub, std::move(requests)});
    } else {
      create_named_subscription(session, engine, std::string(project_tags_name), s.publishing_ms, std::move(requests));
    }
    posted = true;
  }
  if (tags_sub) {
    // Deleting the subscription takes its items with it, so the planned removals are not posted as
    // well.
    if (plan.would_be_empty) {
      delete_session_subscription(session, engine, *tags_sub);
      deleted.insert({session.profile_id, tags_sub->value});
      posted = true;
    } else if (!plan.remove.empty()) {
      engine.post(cmd::RemoveItems{session.conn, *tags_sub, plan.remove});
      posted = true;
    }
  }
  return posted;
}

// Goes on gathering the nodes of the session's other subscriptions; true once all are whole.
bool gather_nodes(TagSession& s, const EngineModel& model) {
  const ConnectionRecord* record = model.find(s.session->conn);
  // A session that is not connected counts as whole, so it cannot hold up the others.
  if (record == nullptr || record->state != state_connected) return true;
  const std::optional<SubId> tags_sub = project_tags_subscription(*s.session);
  bool whole = true;
  for (const LiveSessionSubscription& sub : s.session->subscriptions) {
    const SubscriptionRecord* engine_sub = record->find_subscription(sub.sub);
    if (engine_sub == nullptr || (tags_sub && sub.sub == *tags_sub)) continue;
    TimeBudget budget =
        TimeBudget::of(engine_sub->items.size() >= SessionDrive::listed_whole_below, s.drive->item_nodes_time);
    if (subscription_nodes(*s.drive, *engine_sub, budget) == nullptr) whole = false;
  }
  return whole;
}

}  // namespace

TagPairs opc_tag_pairs(const std::vector<korv::Tag>& tags) {
  TagPairs out;
  add_opc_pairs(out, tags);
  return out;
}

// A wanted node is added only if it is not elsewhere, present or pending; an item already present
// stays while wanted, even if it is also monitored elsewhere.
ProjectTagsPlan project_tags_plan(const NodeSet& wanted, const std::vector<std::pair<ItemHandle, NodeId>>& items,
                                  const NodeSet& elsewhere, const NodeSet& pending) {
  ProjectTagsPlan plan;
  NodeSet present;
  for (const auto& [handle, node] : items) present.insert(node);
  for (const NodeId& node : wanted) {
    if (!elsewhere.contains(node) && !present.contains(node) && !pending.contains(node)) plan.add.push_back(node);
  }
  for (const auto& [handle, node] : items) {
    if (!wanted.contains(node)) plan.remove.push_back(handle);
  }
  // Pending nodes keep a new subscription alive: with A wanted and pending and no items yet, add
  // and remove are both empty, but A is not elsewhere, so would_be_empty stays false. With nothing
  // wanted and one item A, it is true.
  const bool all_wanted_elsewhere =
      std::all_of(wanted.begin(), wanted.end(), [&](const NodeId& n) { return elsewhere.contains(n); });
  plan.would_be_empty = plan.remove.size() == items.size() && plan.add.empty() && all_wanted_elsewhere;
  return plan;
}

SubId create_named_subscription(LiveSession& session, EnginePort& engine, std::string name, double publishing_ms,
                                std::vector<ItemRequest> items) {
  const SubId sub = engine.new_sub();
  engine.post(cmd::CreateSubscription{session.conn, sub, publishing_ms, std::move(items), std::nullopt, std::nullopt});
  LiveSessionSubscription entry;
  entry.sub = sub;
  entry.name = std::move(name);
  // Entered at once, not when the engine reports it, so the next run finds the subscription by
  // name and does not create a second.
  session.subscriptions.push_back(std::move(entry));
  return sub;
}

void delete_session_subscription(LiveSession& session, EnginePort& engine, SubId sub) {
  std::erase_if(session.subscriptions, [&](const LiveSessionSubscription& s) { return s.sub == sub; });
  engine.post(cmd::DeleteSubscription{session.conn, sub});
}

namespace {

// Takes the next slice of a known list; true when its pass ended with other pairs than before.
bool pass_step(ProjectTagsState& state, const std::vector<korv::Tag>& tags, std::uint64_t tags_revision) {
  if (tags_revision == state.last_revision) return false;
  // A newer revision in mid-pass discards the pairs gathered so far, so slices of two lists never
  // mix.
  if (tags_revision != state.pass_revision) {
    state.pass_revision = tags_revision;
    state.pass_next = 0;
    state.pass.clear();
  }
  // With 150000 tags and slices of 65536, `end` is 65536, 131072, then 150000; only the third call
  // finishes the pass.
  const std::size_t end = std::min(tags.size(), state.pass_next + tags_pass_slice);
  add_opc_pairs(state.pass, std::span(tags).subspan(state.pass_next, end - state.pass_next));
  state.pass_next = end;
  if (end < tags.size()) return false;
  state.last_revision = tags_revision;
  state.pass_revision = 0;
  const bool changed = state.pass != state.last;
  if (changed) state.last = std::move(state.pass);
  state.pass = TagPairs{};
  return changed;
}

}  // namespace

bool project_tags_step(ProjectTagsState& state, const std::vector<korv::Tag>& tags, std::uint64_t tags_revision,
                       double now_s, std::vector<TagSession>& sessions, EnginePort* engine, const EngineModel* model,
                       DeletedSubscriptions& deleted) {
  bool same = true;
  if (tags_revision == 0) {
    TagPairs pairs = opc_tag_pairs(tags);
    same = pairs == state.last;
    if (!same) state.last = std::move(pairs);
    // Zero means no known list, so the next nonzero revision starts a fresh pass.
    state.last_revision = 0;
    state.pass_revision = 0;
  } else {
    same = !pass_step(state, tags, tags_revision);
  }
  // While a plan waits for a subscription's nodes, only they are gathered, frame by frame; the
  // sessions run once every one is whole.
  bool gathered = false;
  if (state.gathering && engine != nullptr && model != nullptr) {
    bool whole = true;
    // The call stands before `&& whole` so that every session gathers in this frame, even after
    // one is found incomplete.
    for (TagSession& s : sessions) whole = gather_nodes(s, *model) && whole;
    // A tag change seen in this call is not lost: state.last already holds it, and `gathering`
    // stays set until the run takes place.
    if (!whole) return false;
    gathered = true;
  }
  state.gathering = false;
  // After a run at 10.0 s, an unchanged list at 10.3 s returns here and one at 10.5 s runs;
  // changed pairs or finished gathering skip the wait.
  if (same && !gathered && state.last_run && now_s - *state.last_run < rerun_after_s) return false;
  state.last_run = now_s;
  if (engine == nullptr || model == nullptr) return false;
  bool posted = false;
  for (TagSession& s : sessions)
    posted = run_session(s, state.last, *engine, *model, deleted, state.gathering) || posted;
  return posted;
}

}  // namespace opc::ui
