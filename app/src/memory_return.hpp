#pragma once
// Memory a replaced project held, given back to the system. The C library keeps what a large
// project freed for its own reuse, so without a trim the process stays as large as it was with
// the old project open. The trim runs on its own thread a few frames after the replacement,
// once the frame's copies of the old project's tags have gone too. What the frame hands over
// (the old tags, the old project's text) is freed on that thread first: a million tags freed in
// a frame held it some 45 ms.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace korvel {

class MemoryReturn {
 public:
  MemoryReturn() = default;
  ~MemoryReturn();  // waits for a trim under way
  MemoryReturn(const MemoryReturn&) = delete;
  MemoryReturn& operator=(const MemoryReturn&) = delete;

  // A project was replaced in frame `frame`.
  void ask(std::uint64_t frame) { at_ = frame + frames_after; }
  // Lets `held` go on the trim's thread, before the trim, which it asks for as of `frame`.
  void let_go(std::shared_ptr<const void> held, std::uint64_t frame) {
    if (held) held_.push_back(std::move(held));
    ask(frame);
  }
  // Whether a trim waits for a later frame.
  bool waiting() const { return at_.has_value(); }
  // Called once a frame: starts the trim once its frame is reached.
  void frame(std::uint64_t frame);

 private:
  static constexpr std::uint64_t frames_after = 2;
  std::optional<std::uint64_t> at_;
  std::vector<std::shared_ptr<const void>> held_;
  std::thread thread_;
  std::shared_ptr<std::atomic<bool>> done_ = std::make_shared<std::atomic<bool>>(true);
};

}  // namespace korvel
