#pragma once
// A list of one pointer whose elements never move, each in a block of the pool: a broker
// session holds its subscriptions in one, and most sessions hold one or two.
#include <cstddef>
#include <iterator>
#include <utility>

#include "sim/broker/block_pool.hpp"

namespace mqtt::engine::sim {

// Singly linked, appended at the tail by walking to it (the lists are short); erasing takes
// the iterator's link, so it costs no walk.
template <class T>
class SlimList {
  struct Node {
    T value{};
    Node* next = nullptr;
  };

  template <class V, class N>
  class Iter {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = V*;
    using reference = V&;

    Iter() = default;
    Iter(N* const* link) : link_(link), node_(link ? *link : nullptr) {}
    // A mutable iterator passes for a constant one.
    template <class V2, class N2>
    Iter(const Iter<V2, N2>& other) : link_(other.link_), node_(other.node_) {}

    reference operator*() const { return node_->value; }
    pointer operator->() const { return &node_->value; }
    Iter& operator++() {
      link_ = &node_->next;
      node_ = node_->next;
      return *this;
    }
    Iter operator++(int) {
      Iter was = *this;
      ++*this;
      return was;
    }
    template <class V2, class N2>
    bool operator==(const Iter<V2, N2>& other) const {
      return node_ == other.node_;
    }

   private:
    template <class, class>
    friend class Iter;
    friend class SlimList;
    N* const* link_ = nullptr;  // the pointer that points at node_
    N* node_ = nullptr;
  };

 public:
  using value_type = T;
  using iterator = Iter<T, Node>;
  using const_iterator = Iter<const T, Node>;

  SlimList() = default;
  SlimList(const SlimList&) = delete;
  SlimList& operator=(const SlimList&) = delete;
  SlimList(SlimList&& other) noexcept : head_(std::exchange(other.head_, nullptr)) {}
  SlimList& operator=(SlimList&& other) noexcept {
    if (this != &other) {
      clear();
      head_ = std::exchange(other.head_, nullptr);
    }
    return *this;
  }
  ~SlimList() { clear(); }

  iterator begin() { return iterator(&head_); }
  iterator end() { return iterator(); }
  const_iterator begin() const { return const_iterator(&head_); }
  const_iterator end() const { return const_iterator(); }
  bool empty() const { return !head_; }
  std::size_t size() const {
    std::size_t n = 0;
    for (const Node* p = head_; p; p = p->next) ++n;
    return n;
  }
  // Not empty.
  T& front() { return head_->value; }
  const T& front() const { return head_->value; }

  T& emplace_back() {
    Node** link = &head_;
    while (*link) link = &(*link)->next;
    PoolAllocator<Node> alloc;
    *link = ::new (alloc.allocate(1)) Node;
    return (*link)->value;
  }
  // The element after the erased one.
  iterator erase(const_iterator at) {
    Node** link = const_cast<Node**>(at.link_);
    Node* gone = *link;
    *link = gone->next;
    destroy(gone);
    return iterator(link);
  }
  void clear() {
    while (head_) destroy(std::exchange(head_, head_->next));
  }

 private:
  static void destroy(Node* n) noexcept {
    n->~Node();
    PoolAllocator<Node>().deallocate(n, 1);
  }

  Node* head_ = nullptr;
};

}  // namespace mqtt::engine::sim
