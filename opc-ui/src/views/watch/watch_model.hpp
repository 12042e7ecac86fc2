#pragma once
// What the watch-list page shows of one file: the status chips, the subscription linked to
// the file, the item rows (at most 200), the alias rows of "Resolve", the coloured file text
// line by line and the error banner's text, and the line that tells how far a file being read
// has got.
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "model/model.hpp"
#include "opc/watchlist/watch_list.hpp"
#include "vantry/theme.hpp"
#include "watch/file_text.hpp"
#include "watch/kept_list.hpp"

namespace opc::ui::views {

// The page's input for one file, as the watch flow keeps it.
struct WatchPageInput {
  std::expected<KeptWatchList, std::string> list;  // the parsed file as kept, or the reading error's text
  WatchFileText file_text;  // as read, packed
  std::optional<std::string> opened_on;  // the connection it was last opened on
  std::string server_name;
  std::vector<std::pair<std::string, std::string>> not_resolved;  // node text, reason
  std::optional<std::string> other_server;
  std::uint64_t total = 0;
  std::uint64_t resolved = 0;
};

struct WatchChip {
  std::string_view glyph;
  vantry::Role colour;
  std::string text;
};
std::vector<WatchChip> watch_status_chips(const WatchPageInput& page, std::size_t item_count);

// The first data subscription made from the file, and its connection.
struct WatchLink {
  const LiveConnection* conn = nullptr;
  const SubscriptionModel* sub = nullptr;
};
WatchLink watch_link(const LiveModel& model, std::string_view path);

// The rows the page lists: the items whose texts the kept list has.
inline constexpr std::size_t watch_row_limit = kept_watch_items;

struct WatchItemRow {
  std::string label;
  std::optional<std::string> node;  // shown when it differs from the label
  std::optional<std::string> right;  // "not resolved", or the live value and its unit
  vantry::Role right_colour = vantry::Role::text;
};
struct WatchItems {
  std::string note;
  std::vector<WatchItemRow> rows;
  std::optional<std::string> more;  // "1 more in the file below"
};
WatchItems watch_items(const KeptWatchList& list, const WatchPageInput& page, const LiveModel& model,
                       std::string_view path);

struct AliasRow {
  std::string alias;
  std::string uri;
  std::string right;
  vantry::Role right_colour = vantry::Role::text_muted;
};
std::vector<AliasRow> alias_rows(const KeptWatchList& list, const LiveConnection* opened_on);

// The file text as coloured runs, line by line.
struct FileRun {
  std::string text;
  vantry::Role colour = vantry::Role::text;
};
std::vector<FileRun> watch_file_runs(std::string_view text);

// "Reading tanks.uawatch.yaml · 12.3 of 49.0 MB · 250,000 items": the file a job reads for its
// page and how far it has got (the size left out while not known, the items while there are
// none).
std::string watch_reading_text(std::string_view path, std::uint64_t done_bytes, std::uint64_t total_bytes,
                               std::uint64_t items);

inline constexpr std::string_view watch_error_title = "The file is not a valid watch list.";

}  // namespace opc::ui::views
