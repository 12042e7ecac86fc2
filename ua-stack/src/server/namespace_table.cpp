/*
 * Keeps the namespace URIs under one mutex, a URI's position being its index. The OPC UA namespace
 * starts at 0 and the application's at 1.
 */
#include "ua/server/namespace_table.hpp"

namespace ua::server {

NamespaceTable::NamespaceTable(std::string application_uri)
    : uris_{std::string(opc_ua_namespace_uri), std::move(application_uri)} {}

std::uint16_t NamespaceTable::add(std::string_view uri) {
  std::lock_guard lock(mutex_);
  for (std::size_t i = 0; i < uris_.size(); ++i)
    if (uris_[i] == uri) return static_cast<std::uint16_t>(i);
  uris_.emplace_back(uri);
  return static_cast<std::uint16_t>(uris_.size() - 1);
}

// Fixes a URI at a given index, failing if another holds it. On a table of two, index 4 leaves 2
// and 3 empty for later calls to fill.
bool NamespaceTable::set(std::uint16_t index, std::string_view uri) {
  std::lock_guard lock(mutex_);
  if (index < uris_.size()) return uris_[index] == uri || (uris_[index].empty() && (uris_[index] = uri, true));
  uris_.resize(index + 1u);
  uris_[index] = uri;
  return true;
}

std::optional<std::uint16_t> NamespaceTable::find(std::string_view uri) const {
  std::lock_guard lock(mutex_);
  for (std::size_t i = 0; i < uris_.size(); ++i)
    if (uris_[i] == uri) return static_cast<std::uint16_t>(i);
  return std::nullopt;
}

std::vector<std::string> NamespaceTable::uris() const {
  std::lock_guard lock(mutex_);
  return uris_;
}

}  // namespace ua::server
