// The heap warmed ahead of a frame that draws far more than the frames before: the allocations
// of that frame find their pages in place.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdlib>
#include <vector>

#include "vantry/heap_warmth.hpp"

namespace {

long minor_faults() {
  rusage use{};
  ::getrusage(RUSAGE_THREAD, &use);
  return use.ru_minflt;
}

// Takes `bytes` as the driver takes a frame's memory (blocks of 64 KiB and, unless told, one copy
// of the vertices of half a MiB), writes each page and frees it all: the minor page faults that
// took.
long faults_of_a_frame(std::size_t bytes, bool vertex_copy = true) {
  const long before = minor_faults();
  std::vector<char*> blocks;
  for (std::size_t taken = 0; taken < bytes;) {
    const std::size_t size = vertex_copy && blocks.size() == 1 ? std::size_t{512} << 10 : std::size_t{64} << 10;
    auto* block = static_cast<char*>(std::malloc(size));
    volatile char* pages = block;
    for (std::size_t at = 0; at < size; at += 4096) pages[at] = 1;
    blocks.push_back(block);
    taken += size;
  }
  for (char* block : blocks) std::free(block);
  return minor_faults() - before;
}

}  // namespace

TEST(HeapWarmth, AFrameAfterTheHeapIsWarmedTakesFewPageFaults) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer's allocator keeps freed blocks aside";
#endif
  constexpr std::size_t bytes = std::size_t{8} << 20;
  const long cold = faults_of_a_frame(bytes);
  vantry::HeapWarmth warmth;
  int steps = 0;
  while (!warmth.warm_toward(bytes)) ++steps;
  EXPECT_EQ(warmth.warm(), bytes);
  EXPECT_EQ(steps, 8);  // a MiB a call
  const long warm = faults_of_a_frame(bytes);
  // A frame on a cold heap faults on each of its 2,048 pages.
  EXPECT_LT(warm, 64) << "on a cold heap " << cold;
}

// The idle window's frames take a megabyte of the driver's small blocks and free it, a frame
// after another: once the kit's first frame has kept that much free in the heap, only the first
// frames find their pages fresh. On glibc's first thresholds the heap gave the megabyte back at
// the end of each frame and every frame faulted on its pages again.
TEST(HeapWarmth, FramesAfterTheFirstFindTheirPagesInPlace) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer's allocator keeps freed blocks aside";
#endif
  vantry::kit_keep_frame_heap();
  constexpr std::size_t frame_bytes = std::size_t{1} << 20;
  std::vector<long> faults;
  for (int frame = 0; frame < 6; ++frame) faults.push_back(faults_of_a_frame(frame_bytes, false));
  for (std::size_t frame = 2; frame < faults.size(); ++frame)
    EXPECT_LT(faults[frame], 8) << "frame " << frame << "; the first took " << faults[0] << ", the second "
                                << faults[1];
}

TEST(HeapWarmth, WarmsAtMostItsLimit) {
  vantry::HeapWarmth warmth;
  while (!warmth.warm_toward(std::size_t{1} << 30, std::size_t{8} << 20)) {
  }
  EXPECT_EQ(warmth.warm(), vantry::kHeapWarmthMost);
  EXPECT_TRUE(warmth.warm_toward(std::size_t{1} << 30));
}
