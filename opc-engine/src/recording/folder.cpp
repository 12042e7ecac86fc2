// The recording folder's name and creation, and the node and data type texts of its files.
#include "opc/recording/folder.hpp"

#include <cerrno>

#include <sys/stat.h>

#include "opc/nodeid/node_id.hpp"

namespace opc {

// Checks and creates recording folders, and renders node ids and data types as text. The check and
// the creation are separate steps: create_recording_folder joins the name to the root as it is, so
// a caller has to run plain_folder_name first.
bool plain_folder_name(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  return name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

std::expected<std::filesystem::path, std::error_code> create_recording_folder(const std::filesystem::path& root,
                                                                              std::string_view name) {
  // mkdir itself is the test for a free name, so the returned folder is one this call made. With
  // "run" and "run-2" taken, the third attempt makes "run-3"; an error other than EEXIST, such as
  // a missing root, ends the search.
  for (std::uint64_t n = 1;; ++n) {
    std::string candidate(name);
    if (n > 1) candidate += "-" + std::to_string(n);
    std::filesystem::path path = root / candidate;
    if (::mkdir(path.c_str(), 0755) == 0) return path;
    if (errno != EEXIST) return std::unexpected(std::error_code(errno, std::generic_category()));
  }
}

std::string recording_node_text(std::span<const std::string> namespaces, const NodeId& node) {
  if (node.namespace_index == 0) return identifier_text(node.identifier);
  // An index past the end of the table has no URI to show, so such a node falls through to
  // node_id_text.
  if (node.namespace_index < namespaces.size()) {
    ExpandedNodeId expanded;
    expanded.namespace_uri = namespaces[node.namespace_index];
    expanded.node = node;
    return expanded_node_id_text(expanded);
  }
  return node_id_text(node);
}

std::optional<std::string> data_type_name(const std::optional<VariantValue>& value) {
  if (!value || value->is_null()) return std::nullopt;
  if (const VariantArray* array = value->as_array()) return std::string(builtin_type_name(array->element_type)) + "[]";
  // The null and array cases have returned by now, so the scalar pointer is dereferenced without a
  // check.
  const WireValue& scalar = *value->as_scalar();
  if (scalar.builtin_id() != 0) return std::string(builtin_type_name(scalar.builtin_id()));
  return std::string(variant_type_name(scalar));
}

}  // namespace opc
