#pragma once
// The server's type hierarchy: which DataTypes, ReferenceTypes, ObjectTypes, VariableTypes and
// event types derive from which, and the properties added to types at browse paths. Node
// managers fill it when the server starts; services read it from any task.
#include <optional>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "ua/types/builtins.hpp"

namespace ua::server {

struct NodeIdHash {
  std::size_t operator()(const NodeId& id) const noexcept;
};

class TypeTree {
 public:
  enum class Kind : std::uint8_t { DataType, ReferenceType, ObjectType, VariableType };
  // Records `type` as a direct subtype of `super` (a null `super` for a root type).
  void add_type(Kind kind, const NodeId& type, const NodeId& super);
  bool knows(const NodeId& type) const;
  // Whether `type` is `ancestor` or derives from it.
  bool is_subtype(const NodeId& type, const NodeId& ancestor) const;
  // Whether `type` is an event type (BaseEventType or below).
  bool is_event_type(const NodeId& type) const;
  std::optional<NodeId> super_type(const NodeId& type) const;
  // `type` and every type below it.
  std::vector<NodeId> subtypes(const NodeId& type) const;
  // A property of `type` reached by the browse names of `path` (e.g. {"EnabledState", "Id"}).
  void add_property(const NodeId& type, std::vector<std::string> path, const NodeId& property);
  // The property at `path` on `type` or the nearest supertype that holds one.
  std::optional<NodeId> find_property(const NodeId& type, const std::vector<std::string>& path) const;

 private:
  struct Entry {
    Kind kind;
    NodeId super;
    std::vector<NodeId> children;
  };
  mutable std::shared_mutex mutex_;
  std::unordered_map<NodeId, Entry, NodeIdHash> types_;
  std::unordered_map<NodeId, std::vector<std::pair<std::vector<std::string>, NodeId>>, NodeIdHash> properties_;
};

}  // namespace ua::server
