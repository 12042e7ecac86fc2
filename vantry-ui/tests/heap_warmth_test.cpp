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

// Takes `bytes` as the driver takes a frame's memory (blocks of 64 KiB and one copy of the
// vertices of half a MiB), writes each page and frees it all: the minor page faults that took.
long faults_of_a_frame(std::size_t bytes) {
  const long before = minor_faults();
  std::vector<char*> blocks;
  for (std::size_t taken = 0; taken < bytes;) {
    const std::size_t size = blocks.size() == 1 ? std::size_t{512} << 10 : std::size_t{64} << 10;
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

TEST(HeapWarmth, WarmsAtMostItsLimit) {
  vantry::HeapWarmth warmth;
  while (!warmth.warm_toward(std::size_t{1} << 30, std::size_t{8} << 20)) {
  }
  EXPECT_EQ(warmth.warm(), vantry::kHeapWarmthMost);
  EXPECT_TRUE(warmth.warm_toward(std::size_t{1} << 30));
}
