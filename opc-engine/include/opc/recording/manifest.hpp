#pragma once
// recording.json: the manifest of one recording folder (who was recorded, when, how it ended,
// the nodes seen and the counts written), its pretty-printed text, its atomic save and its
// strict reader.
//
//   Manifest m = ...;
//   if (auto saved = save_manifest(folder, m); !saved) ...saved.error()...   // recording.json.tmp, renamed
//   auto back = read_manifest(text);   // "duplicate field `state` at line 4 column 9", ...
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace opc {

inline constexpr std::uint32_t manifest_format_version = 1;

enum class RecordingState : std::uint8_t { Recording = 0, Complete = 1, Failed = 2 };
// "recording", "complete", "failed".
std::string_view recording_state_name(RecordingState state);

struct ManifestInitial {
  std::string value;
  std::string status;
  friend bool operator==(const ManifestInitial&, const ManifestInitial&) = default;
};

struct ManifestItem {
  std::string node;  // as in the node column of values.csv
  std::string name;
  std::optional<std::string> data_type;
  std::optional<ManifestInitial> initial;  // only for nodes of the snapshot taken at the start
  std::string unit;
  friend bool operator==(const ManifestItem&, const ManifestItem&) = default;
};

struct Manifest {
  std::uint32_t version = manifest_format_version;
  std::string name;  // the folder's own name
  std::string server, server_name, endpoint_url, policy, mode;
  std::uint64_t started_ms = 0;
  std::optional<std::uint64_t> ended_ms;  // only in the final save
  RecordingState state = RecordingState::Recording;
  std::optional<std::string> error;  // only in the final save of a failed recording
  std::vector<std::string> namespaces;
  std::vector<ManifestItem> items;
  std::uint64_t values = 0, chunks = 0, messages = 0, dropped_values = 0, dropped_chunks = 0;
  friend bool operator==(const Manifest&, const Manifest&) = default;
};

// The file's text: two-space indentation, every key in table order, no final line break.
std::string manifest_text(const Manifest& manifest);

// Writes <folder>/recording.json through recording.json.tmp (flushed, then renamed over it);
// on failure the previous recording.json is intact and the error of the failed step returned.
std::expected<void, std::error_code> save_manifest(const std::filesystem::path& folder, const Manifest& manifest);

// The manifest of a whole recording.json text, or the reader's message with " at line L column C"
// where it knows the place; only format version 1 is read.
std::expected<Manifest, std::string> read_manifest(std::string_view text);

}  // namespace opc
