#pragma once
// What the live model keeps between rebuilds, per engine connection: the namespace list and
// session data, the alarm snapshot, the browse-path and node indexes, each with the engine stamp
// it was made at; the subscription row cache with its count of rows built afresh; and the rows
// of the stored certificates.
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <unordered_map>
#include <vector>

#include "model/model.hpp"
#include "model/row_tally.hpp"

namespace opc::ui {

// A node's browse path and caption, shared with the rows of the node's items.
struct PathEntry {
  SharedPath path;
  OptionalText caption;
};
using BrowsePathIndex = std::unordered_map<NodeId, PathEntry, NodeIdHash>;

struct SessionCache {
  std::uint64_t stamp = 0;
  std::shared_ptr<const std::vector<std::string>> namespaces;
  std::shared_ptr<const SessionInfo> session;
};
struct AlarmCache {
  std::uint64_t stamp = 0;
  std::uint64_t events_total = 0;
  std::shared_ptr<const AlarmSnapshot> snapshot;
};
struct IndexStamp {
  std::uint64_t node_changes = 0;
  std::size_t node_count = 0;
  std::uint64_t generation = 0;
  friend bool operator==(const IndexStamp&, const IndexStamp&) = default;
};
// A node index being made over several frames: the walk from the Objects folder that finds
// the browse paths, then the summaries of the engine's nodes, bucket by bucket of its table.
// Nodes the table gains in buckets already passed wait for the next build, whose stamp says so.
struct IndexBuild {
  struct Step {
    NodeId node;
    SharedPath path;
    OptionalText caption;
  };
  IndexStamp stamp;  // what the build started from
  std::shared_ptr<BrowsePathIndex> paths = std::make_shared<BrowsePathIndex>();
  std::shared_ptr<NodeIndex> nodes = std::make_shared<NodeIndex>();
  std::vector<Step> walk;  // the nodes still to walk below, depth first
  std::size_t bucket = 0;
  std::size_t bucket_count = 0;  // the table's when the summaries started; another starts them again
};
struct IndexCache {
  IndexStamp stamp;
  std::shared_ptr<const BrowsePathIndex> paths;
  std::shared_ptr<const NodeIndex> nodes;
  std::chrono::steady_clock::time_point built_at{};
  std::optional<IndexBuild> building;  // the next index, while its build is unfinished
};

// What a subscription row was built from besides its item's handle and version, which the row
// holds itself: while these hold, the row is kept as it is. The details' version and the index
// build are kept in their low 31 bits (`of`): one that wrapped round only has the row built again.
struct RowStamp {
  static constexpr std::uint32_t of(std::uint64_t version) { return static_cast<std::uint32_t>(version) & 0x7FFF'FFFFu; }
  std::uint32_t details : 31 = 0;
  std::uint32_t with_history : 1 = 0;
  std::uint32_t index_build : 31 = 0;
  std::uint32_t built : 1 = 0;
};
static_assert(sizeof(RowStamp) == 8, "a plant-sized list keeps one a row");
// A subscription's rows as the latest model holds them, each with its stamp. The model takes
// the rows for its build and gives them back before the next (`keep_rows`), so a rebuild
// touches only the rows whose item changed and no row is held twice.
struct SubscriptionRows {
  std::uint32_t conn = 0;  // the engine's connection
  std::vector<SubscriptionRow> rows;
  std::vector<RowStamp> stamps;
  // What the rows were last made whole from: while these hold and no row's age is shown, the
  // rows are taken as they are without looking at each, and otherwise only the items that took
  // a version since are looked at.
  bool complete = false;
  std::uint64_t sub_version = 0, details_version = 0, index_build = 0;
  bool chart_open = false;
  RowTally tally;  // the rows' kinds, counted over every row and kept up as each changes
  // A pass over every row, from `resume` on and round, made over as many builds as its time
  // takes: `swept` rows of it are done, each brought up to the items of `sweep_version` or
  // later. Once all are, the rows are whole from that version.
  std::size_t resume = 0;
  std::size_t swept = 0;
  std::uint64_t sweep_version = 0;
  // Of the items that took a version since `sub_version`, how many a build cut short by its
  // time has looked at already.
  std::size_t changes_done = 0;
};
using RowKey = std::pair<std::string, std::uint32_t>;  // connection id, subscription

// The rows of the store's certificates, built when the engine publishes a changed list; each
// with the normalised SHA-1 thumbprint its saved connection is found by.
struct CertificateRowsCache {
  std::optional<std::uint64_t> published;
  std::vector<CertificateRow> rows;
  std::vector<std::string> sha1;
  std::uint64_t builds = 0;  // lists built, for the tests
};

struct LiveCaches {
  std::unordered_map<std::uint32_t, SessionCache> sessions;
  std::unordered_map<std::uint32_t, AlarmCache> alarms;
  std::unordered_map<std::uint32_t, IndexCache> indexes;
  std::uint64_t index_builds = 0;  // one counter for every connection's index builds
  std::map<RowKey, SubscriptionRows> rows;
  std::uint64_t rows_built = 0;  // rows built afresh, for the benchmark and the tests
  std::uint64_t rows_visited = 0;  // rows looked at by a build, for the tests
  // When set, the subscription rows are built until then, and the node index of a large table
  // for at most `index_build_time` a build; what is left is built in the next build,
  // `rows_pending` says so.
  std::optional<std::chrono::steady_clock::time_point> row_deadline;
  bool rows_pending = false;
  std::chrono::microseconds index_build_time{1500};
  static constexpr std::size_t index_timed_from = 4096;  // nodes; a smaller table is indexed whole
  // A large table that keeps changing (a plant-sized details pass being answered) is indexed
  // again at most this often; `index_due` is when a change held back is to be indexed.
  static constexpr std::chrono::milliseconds large_index_every{1000};
  std::optional<std::chrono::steady_clock::time_point> index_due;
  // What a build replaced of a large index, for the caller to free away from the frame.
  std::vector<std::shared_ptr<const void>> let_go;
  CertificateRowsCache certificates;

  // Drops every entry of a connection not in `running`.
  void keep_only(const std::vector<std::uint32_t>& running);
  // Takes back the rows of the model's subscriptions, before the model is built again.
  void keep_rows(std::vector<LiveConnection>& connections);
};

}  // namespace opc::ui
