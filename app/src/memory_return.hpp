#pragma once
// Memory a replaced project held, given back to the system. The C library keeps what a large
// project freed for its own reuse, so without a trim the process stays as large as it was with
// the old project open. The trim runs on its own thread a few frames after the replacement,
// once the frame's copies of the old project's tags have gone too.
#include <cstdint>
#include <optional>
#include <thread>

namespace korvel {

class MemoryReturn {
 public:
  MemoryReturn() = default;
  ~MemoryReturn();  // waits for a trim under way
  MemoryReturn(const MemoryReturn&) = delete;
  MemoryReturn& operator=(const MemoryReturn&) = delete;

  // A project was replaced in frame `frame`.
  void ask(std::uint64_t frame) { at_ = frame + frames_after; }
  // Whether a trim waits for a later frame.
  bool waiting() const { return at_.has_value(); }
  // Called once a frame: starts the trim once its frame is reached.
  void frame(std::uint64_t frame);

 private:
  static constexpr std::uint64_t frames_after = 2;
  std::optional<std::uint64_t> at_;
  std::thread thread_;
};

}  // namespace korvel
