#pragma once
// What decoding a session's values needs beyond the bytes: its namespace table and type
// registry, behind one lock.
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include "ua/types/extension_registry.hpp"

namespace ua {

// A session's namespace table (installed by the caller after it read NamespaceArray) and its
// type registry, shared between the stack's thread and readers elsewhere.
class DecodingContext {
 public:
  DecodingContext() : registry_(ExtensionRegistry::standard()) {}

  void set_namespaces(std::vector<std::string> uris) {
    std::unique_lock lock(mutex_);
    namespaces_ = std::move(uris);
  }
  std::vector<std::string> namespaces() const {
    std::shared_lock lock(mutex_);
    return namespaces_;
  }
  // Registers more body types (for example a server's own structures).
  template <class F>
  void update_registry(F&& f) {
    std::unique_lock lock(mutex_);
    f(registry_);
  }
  // The registry, read while the returned lock is held.
  std::shared_lock<std::shared_mutex> read_lock() const { return std::shared_lock(mutex_); }
  const ExtensionRegistry& registry() const { return registry_; }

 private:
  mutable std::shared_mutex mutex_;
  std::vector<std::string> namespaces_;
  ExtensionRegistry registry_;
};

}  // namespace ua
