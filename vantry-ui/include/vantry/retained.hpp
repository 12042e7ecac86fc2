#pragma once
// A block of a view drawn once and put back as it was while nothing it shows has changed.
//
// The owner keeps one RetainedBlock per block and hands it a key: a hash of everything the
// block shows. The block is put back from the vertices, draw records and layout it made the
// last time when the key, its place (window, cursor, clip, work area, line state, style
// alpha, theme and fonts) are those of that time, the pointer is off the block's area then and
// now, and no item of it holds the pointer or the keyboard. Otherwise it is drawn again, and
// kept for the next frame unless drawing it opened a window, asked for a repaint (an animation
// or a clock), changed the draw command, painted on another list, or ran into the pointer.
// Items of a block that is put back are the block's Tab stops as when drawn; they take no
// input that frame, which needs the pointer or the keyboard on them.
#include <cstdint>
#include <functional>
#include <memory>

namespace vantry {

class RetainedBlock {
 public:
  RetainedBlock();
  ~RetainedBlock();
  RetainedBlock(RetainedBlock&&) noexcept;
  RetainedBlock& operator=(RetainedBlock&&) noexcept;
  // A copy starts empty: a block is drawn in one place.
  RetainedBlock(const RetainedBlock&);
  RetainedBlock& operator=(const RetainedBlock&);

  // Draws the block at the cursor, or puts back what it drew the last time.
  void show(std::uint64_t key, const std::function<void()>& draw);
  // The last show put the block back instead of drawing it.
  bool put_back() const { return put_back_; }
  void forget();

 private:
  struct Kept;
  std::unique_ptr<Kept> kept_;
  bool put_back_ = false;
};

// Mixes a value into a block key.
std::uint64_t retained_mix(std::uint64_t key, std::uint64_t value);
std::uint64_t retained_mix_bytes(std::uint64_t key, const void* data, std::size_t size);

}  // namespace vantry
