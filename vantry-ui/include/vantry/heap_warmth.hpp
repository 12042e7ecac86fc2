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

// What glibc keeps free at the top of its heaps before it gives memory back to the system,
// raised once at the window's first frame to twice this (see kit_keep_heap_free). The driver
// takes about a megabyte a frame for a window of text and frees it when the frame ends; under
// glibc's first threshold of 128 KiB the heap gave it back each time, and the next frame took a
// page fault for each of its pages again (200 faults, a third of an idle frame's time) until a
// mapped block of that size happened to be freed, which some runs did early on and some never:
// the same window drew in 1.2 ms in one run and 1.8 in the next.
inline constexpr std::size_t kFrameHeapKept = std::size_t{4} << 20;

// Raises glibc's trim threshold to twice `bytes` (up to 64 MiB) and its mmap threshold to
// `bytes`, as freeing a mapped block of that size does; never lowers them. Under another
// allocator it does nothing that stays. No page of it is written.
void kit_keep_heap_free(std::size_t bytes);

// kit_keep_heap_free(kFrameHeapKept), once a process: the kit's first frame calls it.
void kit_keep_frame_heap();

// Allocates `bytes` in blocks, writes each of their pages and frees them, so that the heap
// holds that much memory already in place for the allocations after. First it lets glibc keep
// that much free (kit_keep_heap_free). Under another allocator it costs the writes and nothing
// else.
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
