// Kept buffers of dropped captures: one list per thread, so the engine thread takes no lock.
#include "session/packet_buffers.hpp"

#include <vector>

namespace mqtt::engine {
namespace {

constexpr std::size_t kept_buffers = 64;
constexpr std::size_t smallest_kept = 256, largest_kept = 8192;

std::vector<Bytes>& kept() {
  thread_local std::vector<Bytes> buffers;
  return buffers;
}

}  // namespace

Bytes packet_buffer(ByteView bytes) {
  auto& buffers = kept();
  if (buffers.empty()) return Bytes(bytes.begin(), bytes.end());
  Bytes out = std::move(buffers.back());
  buffers.pop_back();
  out.assign(bytes.begin(), bytes.end());
  return out;
}

void recycle_packet_buffer(Bytes&& bytes) {
  auto& buffers = kept();
  if (bytes.capacity() < smallest_kept || bytes.capacity() > largest_kept || buffers.size() >= kept_buffers) return;
  bytes.clear();
  buffers.push_back(std::move(bytes));
}

}  // namespace mqtt::engine
