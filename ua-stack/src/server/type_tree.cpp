/*
 * Holds the type hierarchy as parent and child links, together with the properties declared on
 * each type by path. Writers take the mutex exclusively and readers share it. Questions about
 * ancestors climb the parent links for at most 64 steps, so a cycle in the links cannot hang a
 * reader.
 */
#include "ua/server/type_tree.hpp"

#include <functional>
#include <mutex>

namespace ua::server {

std::size_t NodeIdHash::operator()(const NodeId& id) const noexcept {
  std::size_t h = std::hash<std::uint16_t>()(id.namespace_index) * 1'000'003u;
  return std::visit(
      [h](const auto& v) -> std::size_t {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::uint32_t>) return h ^ std::hash<std::uint32_t>()(v);
        else if constexpr (std::is_same_v<T, String>) return h ^ std::hash<std::string>()(v.str());
        else if constexpr (std::is_same_v<T, Guid>)
          return h ^ std::hash<std::string_view>()(
                         std::string_view(reinterpret_cast<const char*>(v.bytes), sizeof v.bytes));
        else
          return h ^ std::hash<std::string_view>()(std::string_view(
                         reinterpret_cast<const char*>(v.bytes().data()), v.bytes().size()));
      },
      id.identifier);
}

void TypeTree::add_type(Kind kind, const NodeId& type, const NodeId& super) {
  std::unique_lock lock(mutex_);
  auto& e = types_[type];
  e.kind = kind;
  e.super = super;
  if (!super.is_null()) {
    // A parent named before it is added gets an entry here, so knows() is already true for it; its
    // own add_type later fills in kind and super and keeps the children.
    auto& parent = types_[super];
    if (std::find(parent.children.begin(), parent.children.end(), type) == parent.children.end())
      parent.children.push_back(type);
  }
}

bool TypeTree::knows(const NodeId& type) const {
  std::shared_lock lock(mutex_);
  return types_.contains(type);
}

bool TypeTree::is_subtype(const NodeId& type, const NodeId& ancestor) const {
  std::shared_lock lock(mutex_);
  NodeId at = type;
  for (int depth = 0; depth < 64; ++depth) {
    // Tested before the lookup, so a type counts as its own subtype even when the tree does not
    // know it.
    if (at == ancestor) return true;
    auto it = types_.find(at);
    if (it == types_.end() || it->second.super.is_null()) return false;
    at = it->second.super;
  }
  return false;
}

// Takes no lock of its own: is_subtype takes it, and one thread must not lock a shared mutex
// twice.
bool TypeTree::is_event_type(const NodeId& type) const { return is_subtype(type, NodeId::numeric(2041)); }

std::optional<NodeId> TypeTree::super_type(const NodeId& type) const {
  std::shared_lock lock(mutex_);
  auto it = types_.find(type);
  // An unknown type and a root type give the same empty answer.
  if (it == types_.end() || it->second.super.is_null()) return std::nullopt;
  return it->second.super;
}

std::vector<NodeId> TypeTree::subtypes(const NodeId& type) const {
  std::shared_lock lock(mutex_);
  std::vector<NodeId> out{type};
  // `out` is both the result and the work list, giving breadth-first order with the type itself
  // first. It is walked by index because push_back may reallocate it. The search before each push
  // keeps a type from being listed twice and ends cycles.
  for (std::size_t i = 0; i < out.size() && out.size() < 100'000; ++i) {
    auto it = types_.find(out[i]);
    if (it == types_.end()) continue;
    for (const auto& c : it->second.children)
      if (std::find(out.begin(), out.end(), c) == out.end()) out.push_back(c);
  }
  return out;
}

void TypeTree::add_property(const NodeId& type, std::vector<std::string> path, const NodeId& property) {
  std::unique_lock lock(mutex_);
  auto& list = properties_[type];
  // A path already declared on the type has its node replaced, so each path appears once per type.
  for (auto& [p, id] : list)
    if (p == path) {
      id = property;
      return;
    }
  list.emplace_back(std::move(path), property);
}

std::optional<NodeId> TypeTree::find_property(const NodeId& type, const std::vector<std::string>& path) const {
  std::shared_lock lock(mutex_);
  NodeId at = type;
  for (int depth = 0; depth < 64; ++depth) {
    // The type's own properties are searched before its parent's, so a redeclared path hides the
    // inherited one.
    if (auto it = properties_.find(at); it != properties_.end())
      for (const auto& [p, id] : it->second)
        if (p == path) return id;
    auto t = types_.find(at);
    if (t == types_.end() || t->second.super.is_null()) return std::nullopt;
    at = t->second.super;
  }
  return std::nullopt;
}

}  // namespace ua::server
