#pragma once
// Heap pages put in place ahead of a frame that will draw far more than the frames before it.
// The software GL driver copies a frame's vertices and keeps its per-triangle data in memory it
// takes from the heap for that frame; the first frame that draws a screen of text more than any
// before takes a page fault for each fresh page of it (a millisecond and more). A view that
// knows such a frame is coming (its text still being written on a worker) warms the heap on the
// frames before, a step a frame.
#include <cstddef>

namespace vantry {

// The heap a frame takes in the driver for each glyph it draws, about (its four vertices, six
// indices and the rasteriser's data of two triangles).
inline constexpr std::size_t kHeapBytesPerGlyph = 512;

// Allocates `bytes` in blocks, writes each of their pages and frees them, so that the heap
// holds that much memory already in place for the allocations after. First it lets glibc keep
// that much free: a mapped block of `bytes`, freed, raises its trim threshold to twice that (up
// to 64 MiB). Under another allocator it costs the writes and nothing else.
void kit_warm_heap(std::size_t bytes);

// The most a HeapWarmth warms: a large screen's view of text is counted in cells it will not
// all fill, and what is warmed stays with the heap.
inline constexpr std::size_t kHeapWarmthMost = std::size_t{16} << 20;

// A heap warmed toward a size over frames: each call warms at most `step` bytes more than the
// call before.
class HeapWarmth {
 public:
  // True once `bytes` (at most kHeapWarmthMost) are warm; otherwise warms one step more.
  bool warm_toward(std::size_t bytes, std::size_t step = std::size_t{1} << 20);
  std::size_t warm() const { return warm_; }

 private:
  std::size_t warm_ = 0;
};

}  // namespace vantry
