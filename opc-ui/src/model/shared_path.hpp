#pragma once
// A node's browse path as the node index makes it once and every row of the node holds: an
// immutable list of browse names, one pointer wide, that reads as a const std::vector<NodeName>.
// Copies share the list; assigning makes a new one. Safe to copy and drop on any thread.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include "opc/engine/node_table.hpp"
#include "korv/shared_block.hpp"

namespace opc::ui {

class SharedPath {
 public:
  using value_type = NodeName;
  using const_iterator = const NodeName*;
  using iterator = const NodeName*;

  SharedPath() = default;
  SharedPath(std::vector<NodeName> names) : block_(names.empty() ? Block() : Block(std::move(names))) {}
  SharedPath(std::initializer_list<NodeName> names) : SharedPath(std::vector<NodeName>(names)) {}

  const std::vector<NodeName>& names() const noexcept { return block_.get() != nullptr ? *block_.get() : no_names(); }
  operator const std::vector<NodeName>&() const noexcept { return names(); }

  bool empty() const noexcept { return block_.get() == nullptr; }
  std::size_t size() const noexcept { return names().size(); }
  const NodeName* data() const noexcept { return names().data(); }
  const NodeName* begin() const noexcept { return names().data(); }
  const NodeName* end() const noexcept { return names().data() + names().size(); }
  const NodeName& front() const noexcept { return names().front(); }
  const NodeName& back() const noexcept { return names().back(); }
  const NodeName& operator[](std::size_t i) const noexcept { return names()[i]; }
  void clear() noexcept { SharedPath().swap(*this); }
  void swap(SharedPath& other) noexcept { block_.swap(other.block_); }
  // Whether both hold the one shared list (not merely equal names).
  bool shares_with(const SharedPath& other) const noexcept { return block_.same_as(other.block_); }

  friend bool operator==(const SharedPath& a, const SharedPath& b) noexcept {
    return a.shares_with(b) || a.names() == b.names();
  }
  friend bool operator==(const SharedPath& a, const std::vector<NodeName>& b) noexcept { return a.names() == b; }

 private:
  using Block = korv::SharedBlock<std::vector<NodeName>>;
  static const std::vector<NodeName>& no_names() {
    static const std::vector<NodeName> none;
    return none;
  }
  Block block_;
};

}  // namespace opc::ui
