#pragma once
// The recording folder: its three file names, the folder made under the recordings root
// ("Line 3", then "Line 3-2", "Line 3-3" ...), and the node and data type texts that
// values.csv and recording.json share.
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

#include "opc/codec/values.hpp"
#include "opc/nodeid/node_id.hpp"

namespace opc {

inline constexpr std::string_view manifest_file_name = "recording.json";
inline constexpr std::string_view values_file_name = "values.csv";
inline constexpr std::string_view trace_file_name = "trace.pcapng";
// The application named in every trace.pcapng section header.
inline constexpr std::string_view recording_application_name = "Korvel 0.2.0";

// Whether a recording name can serve as one folder name below the root: not empty, not "." or
// "..", and without "/" or a NUL byte (a name from a file of another computer must not reach
// outside the recordings root).
bool plain_folder_name(std::string_view name);

// Creates <root>/<name>, or <root>/<name>-2, -3 ... when that exists (only the last component is
// created here); the path made, or the first error other than "exists".
std::expected<std::filesystem::path, std::error_code> create_recording_folder(const std::filesystem::path& root,
                                                                              std::string_view name);

// The node as values.csv and recording.json write it: the identifier alone in namespace 0,
// "nsu=<escaped URI>;" for an index inside the namespace array, else "ns=<index>;".
std::string recording_node_text(std::span<const std::string> namespaces, const NodeId& node);

// "Int32", "Double[]" ...; none without a value or for a null one.
std::optional<std::string> data_type_name(const std::optional<VariantValue>& value);

}  // namespace opc
