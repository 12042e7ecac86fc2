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
#include <tuple>
#include <unordered_map>
#include <vector>

#include "live/model.hpp"

namespace opc::ui {

struct PathEntry {
  BrowsePath path;
  std::optional<std::string> caption;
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
struct IndexCache {
  IndexStamp stamp;
  std::shared_ptr<const BrowsePathIndex> paths;
  std::shared_ptr<const NodeIndex> nodes;
  std::chrono::steady_clock::time_point built_at{};
};

// A row as it was built, with what it was built from.
struct CachedRow {
  SubscriptionRow row;
  std::uint64_t revision = 0;
  std::uint64_t session_generation = 0;
  std::uint64_t index_build = 0;
  bool with_history = false;
};
using RowKey = std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>;  // connection, subscription, item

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
  std::map<RowKey, CachedRow> rows;
  std::uint64_t rows_built = 0;  // rows built afresh, for the benchmark and the tests
  CertificateRowsCache certificates;
  History empty_history = std::make_shared<const std::vector<Sample>>();

  // Drops every entry of a connection not in `running`.
  void keep_only(const std::vector<std::uint32_t>& running);
};

}  // namespace opc::ui
