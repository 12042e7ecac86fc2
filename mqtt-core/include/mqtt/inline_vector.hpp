#pragma once
// A vector that keeps its first N elements inside itself and moves them to the heap only when
// more arrive. Property lists use it: nearly every packet carries a handful of properties, and
// decoding one then costs no allocation for the list.
#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <memory>
#include <new>
#include <utility>

namespace mqtt {

template <class T, std::size_t N>
class InlineVector {
  static_assert(N > 0);

 public:
  using value_type = T;
  using size_type = std::size_t;
  using difference_type = std::ptrdiff_t;
  using reference = T&;
  using const_reference = const T&;
  using pointer = T*;
  using const_pointer = const T*;
  using iterator = T*;
  using const_iterator = const T*;

  InlineVector() noexcept {}  // user-provided: the storage stays uninitialised, even in a const object
  InlineVector(std::initializer_list<T> items) { append_copies(items.begin(), items.size()); }
  InlineVector(const InlineVector& other) { append_copies(other.begin(), other.size()); }
  InlineVector(InlineVector&& other) noexcept { take(other); }
  ~InlineVector() { release(); }

  InlineVector& operator=(const InlineVector& other) {
    if (this != &other) {
      clear();
      append_copies(other.begin(), other.size());
    }
    return *this;
  }
  InlineVector& operator=(InlineVector&& other) noexcept {
    if (this != &other) {
      release();
      take(other);
    }
    return *this;
  }
  InlineVector& operator=(std::initializer_list<T> items) {
    clear();
    append_copies(items.begin(), items.size());
    return *this;
  }

  T* data() { return heap_ ? heap_ : inline_data(); }
  const T* data() const { return heap_ ? heap_ : inline_data(); }
  T* begin() { return data(); }
  T* end() { return data() + size_; }
  const T* begin() const { return data(); }
  const T* end() const { return data() + size_; }
  std::size_t size() const { return size_; }
  std::size_t capacity() const { return capacity_; }
  bool empty() const { return size_ == 0; }

  // Unchecked, like std::vector's: the caller keeps `i` below size().
  T& operator[](std::size_t i) { return data()[i]; }
  const T& operator[](std::size_t i) const { return data()[i]; }
  T& front() { return data()[0]; }
  const T& front() const { return data()[0]; }
  T& back() { return data()[size_ - 1]; }
  const T& back() const { return data()[size_ - 1]; }

  void reserve(std::size_t n) {
    if (n > capacity_) move_to(n);
  }

  template <class... Args>
  T& emplace_back(Args&&... args) {
    if (size_ == capacity_) [[unlikely]]
      return grow_and_emplace(std::forward<Args>(args)...);
    return *::new (static_cast<void*>(data() + size_++)) T(std::forward<Args>(args)...);
  }
  void push_back(const T& item) { emplace_back(item); }
  void push_back(T&& item) { emplace_back(std::move(item)); }

  void clear() {
    std::destroy_n(data(), size_);
    size_ = 0;
  }

  friend bool operator==(const InlineVector& a, const InlineVector& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }

 private:
  T* inline_data() { return std::launder(reinterpret_cast<T*>(storage_)); }
  const T* inline_data() const { return std::launder(reinterpret_cast<const T*>(storage_)); }

  void append_copies(const T* from, std::size_t n) {
    reserve(size_ + n);
    std::uninitialized_copy_n(from, n, data() + size_);
    size_ += n;
  }

  template <class... Args>
  [[gnu::noinline]] T& grow_and_emplace(Args&&... args) {
    // The arguments may refer to an element of this vector: build the new one first.
    T item(std::forward<Args>(args)...);
    move_to(capacity_ * 2);
    return *::new (static_cast<void*>(data() + size_++)) T(std::move(item));
  }

  // Moves the elements into a heap block of `n` places (n > capacity).
  void move_to(std::size_t n) {
    std::allocator<T> alloc;
    T* block = alloc.allocate(n);
    std::uninitialized_move_n(data(), size_, block);
    std::destroy_n(data(), size_);
    if (heap_) alloc.deallocate(heap_, capacity_);
    heap_ = block;
    capacity_ = n;
  }

  // Destroys the elements and gives back a heap block; leaves an empty inline vector.
  void release() {
    clear();
    if (heap_) std::allocator<T>().deallocate(heap_, capacity_);
    heap_ = nullptr;
    capacity_ = N;
  }

  // Takes the elements of `other` (this one is empty and inline); `other` is left empty.
  void take(InlineVector& other) noexcept {
    if (other.size_ == 0 && !other.heap_) return;
    if (other.heap_) {
      heap_ = std::exchange(other.heap_, nullptr);
      size_ = std::exchange(other.size_, 0);
      capacity_ = std::exchange(other.capacity_, N);
      return;
    }
    std::uninitialized_move_n(other.inline_data(), other.size_, inline_data());
    size_ = other.size_;
    other.clear();
  }

  alignas(T) unsigned char storage_[N * sizeof(T)];
  T* heap_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = N;
};

}  // namespace mqtt
