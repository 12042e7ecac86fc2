#include "memory_return.hpp"

#include <malloc.h>

#include "korv/thread.hpp"

namespace korvel {

MemoryReturn::~MemoryReturn() {
  if (thread_.joinable()) thread_.join();
}

void MemoryReturn::frame(std::uint64_t frame) {
  if (!at_ || frame < *at_) return;
  at_.reset();
  if (thread_.joinable()) thread_.join();
  auto body = [] { malloc_trim(0); };
  auto thread = korv::spawn_thread("korv-trim", body);
  if (thread) thread_ = std::move(*thread);
  else body();
}

}  // namespace korvel
