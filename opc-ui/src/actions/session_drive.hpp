#pragma once
// What the front end keeps beside each live session while it drives it: the subscriptions to
// restore, the item-details pass, the browse bookkeeping and names, the address-space search,
// the pending condition calls, the Project tags nodes not yet confirmed and the queued notices.
// One record per engine connection number, made anew on every connect.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "opc/engine/commands.hpp"
#include "opc/engine/handle.hpp"
#include "opc/engine/node_table.hpp"
#include "opc/engine/shared.hpp"
#include "actions/node_places.hpp"
#include "model/front_end_notice.hpp"
#include "model/connection_codes.hpp"
#include "model/time_budget.hpp"

namespace opc::ui {

// Where the steps post their commands and take their ids; a test collects the commands.
struct EnginePort {
  std::function<void(OpcEngineCommand)> post;
  EngineIdCounters* ids = nullptr;

  RequestId new_request() { return ids->new_request(); }
  SubId new_sub() { return ids->new_sub(); }
  ItemHandle new_item() { return ids->new_item(); }
  // The port of a running engine.
  static EnginePort of(OpcEngineHandle& engine) {
    return {[&engine](OpcEngineCommand c) { engine.post(std::move(c)); }, engine.ids().get()};
  }
};

struct SavedItem {
  std::string label;
  NodeId node;
  double sampling_ms = -1;
  std::uint32_t queue_size = 1;
};
struct SavedSubscription {
  std::string name;
  std::vector<SavedItem> items;
  double publishing_ms = 500;
};

enum class DetailsPhase : std::uint8_t { Restore = 0, Locate = 1, Properties = 2, Reading = 3, Done = 4 };

enum class PropertyKind : std::uint32_t { EURange = 0, EngineeringUnits = 1 };
struct PropertyRef {
  NodeId owner;
  PropertyKind kind = PropertyKind::EURange;
};

enum class EventRequest : std::uint8_t { None = 0, Requested = 1 };
struct EventSubscriptionRef {
  EventRequest state = EventRequest::None;
  std::uint32_t id = 0;
};


// A breadth-first walk over the browsed address space.
struct AddressWalk {
  std::deque<std::pair<NodeId, std::uint64_t>> queue;  // still to expand, oldest first
  std::unordered_set<NodeId, NodeIdHash> seen;         // every node reached so far
  std::uint64_t deepest = 0;
  std::uint64_t depth_limit = 8;    // children at this depth or deeper are not queued
  std::uint64_t node_limit = 5000;  // the most nodes the walk may reach
  bool truncated = false;
};

// The address-space search: a walk whose nodes are browsed when the cache lacks their children,
// several nodes to a request and a few requests in flight at once.
struct NodeSearch {
  static constexpr std::size_t requests_in_flight = 4;
  static constexpr std::size_t nodes_per_request = 64;
  AddressWalk walk;  // its seen set is the search's visited set
  std::map<std::uint64_t, std::vector<std::pair<NodeId, std::uint64_t>>> in_flight;  // request id: nodes, depths
  SearchState state = SearchState::Running;
};

struct PendingCondition {
  std::string label;   // the row acted on; may be empty
  std::string method;  // "ConditionRefresh", "Acknowledge", "Confirm"
  RequestId request;
};

struct SessionDrive {
  // The subscriptions to make once connected, and those made since, until the details pass has
  // listed their nodes: their copy is then let go of (the engine keeps what a reconnect makes
  // again), and their nodes, each once and in order, kept in `subscribed_nodes`.
  std::vector<SavedSubscription> saved;
  std::vector<NodeId> subscribed_nodes;
  // What the drive let go of, for the module to free on a worker: a plant-sized list's copy is
  // a hundred thousand blocks of the heap. The listing below adds to it as it reads the lists.
  mutable std::vector<std::shared_ptr<const void>> let_go;
  // The saved copy let go of was a plant-sized list's: once it is freed, the heap's free pages
  // go back to the system. Cleared by the module once it has asked.
  bool hand_back_due = false;
  EventSubscriptionRef events;
  DetailsPhase phase = DetailsPhase::Restore;
  bool rerun = false;
  // The Reading phase's Reads in the order asked: the details nodes' Description and
  // UserAccessLevel, then the properties' values, `details_read_window` nodes each and at most
  // `details_reads_in_flight` unanswered, so no frame copies or applies a plant-sized list at
  // once. Each answer is held from the frame it is seen (the engine keeps only its latest) and
  // its values applied in order, over as many frames as they take.
  struct DetailsRead {
    RequestId request;
    bool answered = false;
    std::shared_ptr<const RequestPayload> answer;  // none when the Read failed
  };
  std::deque<DetailsRead> details_reads;
  std::size_t items_read_asked = 0;       // details nodes asked for so far
  std::size_t properties_read_asked = 0;  // property nodes asked for so far
  std::size_t values_applied = 0;         // of the oldest Read's answer
  // A multiple of the pairs the engine sends in one request, for one attribute and for two.
  static constexpr std::size_t details_read_window = 2000;
  static constexpr std::size_t details_reads_in_flight = 4;
  std::unordered_map<NodeId, PropertyRef, NodeIdHash> property_refs;

  std::unordered_set<NodeId, NodeIdHash> requested_browses, failed_browses;
  std::map<std::uint64_t, NodeId> pending_browses;
  std::unordered_set<NodeId, NodeIdHash> names_requested;
  std::vector<RequestId> pending_names;
  std::optional<std::uint64_t> cache_stamp;
  std::uint64_t name_passes = 0;
  // A pass over a large browse cache for the nodes never named, bucket by bucket of its table
  // for at most `name_scan_time` a frame, which counts against the frame's `listing_time`; none
  // between passes.
  struct NameScan {
    std::size_t bucket = 0;
    std::size_t bucket_count = 0;  // the table's when the pass started; another starts it again
    std::vector<NodeId> fresh;     // the nodes never named found so far, asked for at the end
  };
  std::optional<NameScan> name_scan;
  std::chrono::microseconds name_scan_time{1000};
  // A large cache that keeps changing is passed again at most this often, from the start of the
  // last pass; `names_due` is when a change held back is to be passed.
  static constexpr std::chrono::milliseconds large_names_every{1000};
  std::chrono::steady_clock::time_point name_pass_started{};
  std::optional<std::chrono::steady_clock::time_point> names_due;
  static constexpr std::size_t names_timed_from = 4096;  // nodes; a smaller cache is passed whole
  std::optional<NodeSearch> search;

  std::vector<PendingCondition> conditions;
  std::vector<FrontEndNotice> notices;
  // Nodes sent for the Project tags subscription and not yet confirmed by the engine.
  std::unordered_set<NodeId, NodeIdHash> tag_pending;
  // Every node the Project tags subscription was asked to monitor, in order: the details pass
  // covers them after the saved subscriptions' nodes.
  std::vector<NodeId> tag_nodes;
  // Nodes the user added to a subscription of this session (by NodeId or from the address
  // space), in order: the details pass covers them too.
  std::vector<NodeId> added_nodes;
  // The browses of the Properties phase were all asked for; the phase's next steps only wait.
  bool properties_browsed = false;
  // How many of the details nodes the Properties phase has come to: it asks for their Browses a
  // window at a time, so that the engine, which keeps only its latest answers, never answers
  // more between two frames than it keeps.
  std::size_t properties_asked = 0;
  // Once every Browse is answered: how many nodes have been looked at for their properties, and
  // the properties found so far; a large list is looked at over several frames.
  std::size_t properties_scanned = 0;
  std::vector<NodeId> property_nodes;
  static constexpr std::size_t browses_in_flight = 512;
  // The Properties phase's Browses each end in `requested_browses` (answered) or in
  // `failed_browses`, most of a plant-sized list's in the same one. Once `browses_sampled` of
  // them are answered, each set is given room for its share of the rest at once, while it is
  // small: a set of a million nodes rehashed as it grows would hold up its frame for milliseconds.
  // Their sizes when the phase began, and whether the room was made.
  std::size_t answered_browses_before = 0, failed_browses_before = 0;
  bool browse_room_made = false;
  static constexpr std::size_t browses_sampled = 4096;
  // A browse set's room, made on a worker (clearing a million nodes' buckets takes a frame
  // milliseconds) and taken in by the first sync after it is ready, the set's nodes moved into
  // it. None while no room is coming.
  struct BrowseRoom {
    std::atomic<bool> ready{false};
    std::unordered_set<NodeId, NodeIdHash> set;
  };
  std::shared_ptr<BrowseRoom> answered_room, failed_room;
  // A details pass over a plant-sized list ended: its thousands of requests and answers were
  // many small blocks of the heap, whose pages the module hands back to the system (on a
  // worker, so that no frame waits). Cleared by the module once it has done so.
  bool trim_due = false;
  static constexpr std::size_t nodes_worth_trimming = 10'000;
  // Answers a step has taken all it needs from: the engine lets them go once the module has
  // left its read of the engine's state (the details Read of a plant-sized list holds tens of
  // megabytes until then). Cleared by the module once it has asked.
  std::vector<RequestId> taken;
  // The details pass's nodes as last listed, with the shape of the lists they came from, so a
  // plant-sized list is not listed again every frame. A large one is listed over several
  // frames: `given` holds the nodes listed so far and `list`, `at` where the listing has come to
  // (the saved subscriptions in order, then the Project tags nodes, then the added ones).
  struct DetailsNodes {
    std::vector<std::size_t> shape;
    std::vector<NodeId> nodes;
    NodePlaces given;
    std::size_t list = 0, at = 0;
    bool done = false;
    std::size_t saved_end = 0;  // the nodes listed from the subscriptions, before the tags' ones
    // The Locate phase's look for the nodes in the browse cache: how many, from the first, it
    // found there, and whether the frame's time cut the look short.
    std::size_t located = 0;
    bool locating = false;
  };
  mutable DetailsNodes details_listed;
  // A frame's time for the drive's work made over several frames: the names pass, the listing
  // and the details steps share it, from the start of the frame's sync (`work_until`, none
  // outside one), so that a frame never spends a full share on each.
  std::chrono::microseconds listing_time{375};
  std::optional<std::chrono::steady_clock::time_point> work_until;
  // What is left of it, for a list of `nodes`; a shorter list than `listed_whole_below` is done
  // whole.
  TimeBudget work_left(std::size_t nodes) const {
    if (nodes < listed_whole_below) return {};
    return TimeBudget{work_until.value_or(std::chrono::steady_clock::now() + listing_time)};
  }
  static constexpr std::size_t listed_whole_below = 10'000;  // nodes; a shorter list is listed at once
  // Each subscription's nodes as the Project tags pass last saw them, by subscription, with the
  // item count and the first and last handle they were made from. A plant-sized subscription's
  // are gathered over several frames, for at most `item_nodes_time` a frame: `gathered` items so
  // far.
  struct ItemNodes {
    std::size_t count = 0;
    std::uint32_t first = 0, last = 0;
    std::size_t gathered = 0;
    std::unordered_set<NodeId, NodeIdHash> nodes;
  };
  std::map<std::uint32_t, ItemNodes> item_nodes;
  std::chrono::microseconds item_nodes_time{1500};
};

// The Objects folder, where discovery and the search start.
inline NodeId objects_folder() { return NodeId::numeric(0, 85); }

}  // namespace opc::ui
