#pragma once
// The server's namespace table: index 0 the OPC UA namespace, 1 the server's ApplicationUri,
// further URIs as node managers record them.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ua::server {

inline constexpr std::string_view opc_ua_namespace_uri = "http://opcfoundation.org/UA/";

class NamespaceTable {
 public:
  explicit NamespaceTable(std::string application_uri);
  // The index of `uri`: the one it has when recorded already, else one more than the highest
  // index in use.
  std::uint16_t add(std::string_view uri);
  // Records `uri` at a given index (a node manager's own numbering); false when the index holds
  // another URI.
  bool set(std::uint16_t index, std::string_view uri);
  std::optional<std::uint16_t> find(std::string_view uri) const;
  // The URIs by index, an empty text where an index is unused.
  std::vector<std::string> uris() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> uris_;
};

}  // namespace ua::server
