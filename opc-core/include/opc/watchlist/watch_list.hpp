#pragma once
// Watch lists: a saved set of nodes to monitor and the settings of the subscription that
// monitors them, stored as ".uawatch.yaml" files, format version 1. The reader and the writer
// keep no state and touch no file but the one read_watch_list_text (or _file) reads.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "korv/yaml/writer.hpp"
#include "opc/watchlist/watch_node.hpp"
#include "opc/watchlist/yaml.hpp"

namespace opc {

struct WatchSubscription {
  std::string name;
  double publishing_interval_ms = 0;  // finite, zero or more
  std::optional<std::uint32_t> keep_alive_count;
  std::optional<std::uint32_t> lifetime_count;
  friend bool operator==(const WatchSubscription&, const WatchSubscription&) = default;
};

struct Deadband {
  struct Absolute {
    double value = 0;
    friend bool operator==(const Absolute&, const Absolute&) = default;
  };
  struct Percent {
    double value = 0;
    friend bool operator==(const Percent&, const Percent&) = default;
  };
  std::variant<std::monostate, Absolute, Percent> value;  // monostate: no deadband
  friend bool operator==(const Deadband&, const Deadband&) = default;
};

struct WatchItem {
  WatchNode node;
  std::optional<std::string> label;
  std::optional<double> sampling_ms;
  std::optional<std::uint32_t> queue_size;
  Deadband deadband;
  friend bool operator==(const WatchItem&, const WatchItem&) = default;
};

struct WatchList {
  std::string application_uri;            // the server the list was made for
  std::vector<NamespaceAlias> namespaces;  // in file order
  WatchSubscription subscription;
  std::vector<WatchItem> items;  // in file order
  friend bool operator==(const WatchList&, const WatchList&) = default;
};

// The watch list of a file's text.
std::expected<WatchList, WatchListError> parse_watch_list_text(std::string_view text);

// Reads the file at `path` as UTF-8 text and parses it. A failure is one text: the path, ": "
// and the reason (the system's text when the file cannot be read or is not UTF-8, else the
// WatchListError's text).
std::expected<WatchList, std::string> read_watch_list_text(const std::filesystem::path& path);

// A watch-list file as read: its text (what is not valid UTF-8 replaced by U+FFFD; empty when
// the file could not be read) and the list it holds, or the failure read_watch_list_text gives.
struct WatchListFile {
  std::string text;
  std::expected<WatchList, std::string> list;
};
WatchListFile read_watch_list_file(const std::filesystem::path& path);

// One element of `items`.
std::expected<WatchItem, WatchListError> read_watch_item(const YamlNode& node);

// The file's text, or the first value the file cannot hold (a Field error on line 0). The caller
// writes the text to the file.
std::expected<std::string, WatchListError> write_watch_list(const WatchList& list);

// Appends a text as a YAML scalar, plain when that is safe, else double-quoted.
using korv::yaml::write_yaml_scalar;

}  // namespace opc
