#pragma once
// Blocks of one size carved from large slabs, and the allocator that takes them: a broker holds
// a few small objects for every client, and the heap's own header and rounding would add a
// tenth to each.
#include <cstddef>
#include <memory>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

namespace mqtt::engine::sim {

// Every block of `Size` bytes (aligned to `Align`) that the process takes: a freed block waits
// for the next taker of its size and is never handed back to the heap. Under AddressSanitizer
// each block is its own heap allocation, so that a use after free is still caught.
template <std::size_t Size, std::size_t Align>
class BlockPool {
  static constexpr std::size_t block = (Size + Align - 1) / Align * Align;
  static constexpr std::size_t per_slab = block >= 4096 ? 1 : 65536 / block;

  struct Free {
    Free* next;
  };
  static_assert(block >= sizeof(Free));

  struct Shared {
    std::mutex lock;
    Free* free = nullptr;
    std::byte* fresh = nullptr;  // the rest of the newest slab
    std::size_t fresh_left = 0;
    std::vector<std::unique_ptr<std::byte[]>> slabs;
  };
  // Never destroyed: blocks may come back from objects that outlive static destruction.
  static Shared& shared() {
    static Shared& s = *new Shared;
    return s;
  }

 public:
  static void* take() {
#if defined(__SANITIZE_ADDRESS__)
    return ::operator new(Size, std::align_val_t(Align));
#else
    auto& s = shared();
    std::lock_guard lock(s.lock);
    if (s.free) return std::exchange(s.free, s.free->next);
    if (s.fresh_left == 0) {
      static_assert(Align <= __STDCPP_DEFAULT_NEW_ALIGNMENT__, "slabs are aligned as the heap aligns");
      s.slabs.emplace_back(new std::byte[block * per_slab]);
      s.fresh = s.slabs.back().get();
      s.fresh_left = per_slab;
    }
    --s.fresh_left;
    return std::exchange(s.fresh, s.fresh + block);
#endif
  }
  static void give(void* p) noexcept {
#if defined(__SANITIZE_ADDRESS__)
    ::operator delete(p, std::align_val_t(Align));
#else
    auto& s = shared();
    std::lock_guard lock(s.lock);
    s.free = ::new (p) Free{s.free};
#endif
  }
};

// Single objects from the pool of their size; arrays from the heap.
template <class T>
struct PoolAllocator {
  using value_type = T;
  PoolAllocator() = default;
  template <class U>
  PoolAllocator(const PoolAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) {
    if (n == 1) return static_cast<T*>(BlockPool<sizeof(T), alignof(T)>::take());
    return std::allocator<T>().allocate(n);
  }
  void deallocate(T* p, std::size_t n) noexcept {
    if (n == 1)
      BlockPool<sizeof(T), alignof(T)>::give(p);
    else
      std::allocator<T>().deallocate(p, n);
  }
  template <class U>
  bool operator==(const PoolAllocator<U>&) const noexcept {
    return true;
  }
};

}  // namespace mqtt::engine::sim
