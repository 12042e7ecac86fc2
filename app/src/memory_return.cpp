#include "memory_return.hpp"

#include <malloc.h>

#include <utility>

#include "korv/thread.hpp"

namespace korvel {

MemoryReturn::~MemoryReturn() {
  if (thread_.joinable()) thread_.join();
}

void MemoryReturn::frame(std::uint64_t frame) {
  if (!at_ || frame < *at_) return;
  // The last one still under way: this one starts in a later frame, so the frame never waits.
  if (thread_.joinable() && !done_->load()) return;
  at_.reset();
  if (thread_.joinable()) thread_.join();
  done_ = std::make_shared<std::atomic<bool>>(false);
  // Shared, so that whichever copy of the body the thread runs frees them there.
  auto held = std::make_shared<std::vector<std::shared_ptr<const void>>>(std::exchange(held_, {}));
  auto body = [held, done = done_] {
    held->clear();
    malloc_trim(0);
    done->store(true);
  };
  held.reset();
  auto thread = korv::spawn_thread("korv-trim", body);
  if (thread) thread_ = std::move(*thread);
  else body();
}

}  // namespace korvel
