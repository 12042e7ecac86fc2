#include "vantry/heap_warmth.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace vantry {

namespace {

// Below glibc's least mmap threshold (128 KiB), so the blocks come from the heap itself.
constexpr std::size_t kBlock = std::size_t{64} << 10;

}  // namespace

void kit_keep_heap_free(std::size_t bytes) {
  if (bytes == 0) return;
  // Mapped (it is above the threshold) and freed untouched: the thresholds rise to its size.
  // Held in a volatile so that the pair is not left out.
  void* volatile mapped = std::malloc(bytes);
  std::free(mapped);
}

void kit_keep_frame_heap() {
  static const bool kept = [] {
    kit_keep_heap_free(kFrameHeapKept);
    return true;
  }();
  (void)kept;
}

void kit_warm_heap(std::size_t bytes) {
  if (bytes == 0) return;
  kit_keep_heap_free(bytes);
  const long page = std::max(::sysconf(_SC_PAGESIZE), 1L);
  std::vector<char*> blocks;
  blocks.reserve(bytes / kBlock + 1);
  for (std::size_t done = 0; done < bytes; done += kBlock) {
    auto* block = static_cast<char*>(std::malloc(kBlock));
    if (block == nullptr) break;
    volatile char* pages = block;
    for (std::size_t at = 0; at < kBlock; at += static_cast<std::size_t>(page)) pages[at] = 0;
    blocks.push_back(block);
  }
  // The last allocated first, so each block joins the free space above it.
  for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) std::free(*it);
}

bool HeapWarmth::warm_toward(std::size_t bytes, std::size_t step) {
  bytes = std::min(bytes, kHeapWarmthMost);
  if (warm_ >= bytes) return true;
  warm_ = std::min(bytes, warm_ + std::max<std::size_t>(step, 1));
  kit_warm_heap(warm_);
  return false;
}

}  // namespace vantry
