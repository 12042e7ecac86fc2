// Fuzz harness: bytes and silences off an RTU line through the simulator's framer, and every
// frame it gives through a simulated cold-room controller. Each input is a run of chunks: a
// control byte below 0xF0 feeds the next (control % 32 + 1) bytes, one of 0xF0 and above is a
// silence. Every frame must be a whole request with a good CRC, and every reply must answer
// its function code.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <span>

#include "korv/crc16.hpp"
#include "mb/engine/sim_device.hpp"
#include "mb/samples.hpp"
#include "sim/rtu_framer.hpp"

namespace {

std::shared_ptr<const mb::DeviceMap> cold_room() {
  static const auto map = [] {
    for (auto& [name, m] : mb::builtin_samples())
      if (m.title == "Cold-room controller") return std::make_shared<const mb::DeviceMap>(m);
    std::abort();
  }();
  return map;
}

void check(const std::vector<std::uint8_t>& frame) {
  if (frame.size() < 4 || frame.size() > mb::engine::RtuFramer::max_frame) std::abort();
  auto crc = korv::crc16_modbus(std::span(frame).first(frame.size() - 2));
  if (frame[frame.size() - 2] != (crc & 0xFF) || frame[frame.size() - 1] != (crc >> 8)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::tm noon{};
  noon.tm_year = 126;
  noon.tm_mon = 5;
  noon.tm_mday = 15;
  noon.tm_hour = 12;
  mb::engine::SimDevice device(cold_room(), 10, noon, 0x9E3779B97F4A7C15ull);
  mb::engine::RtuFramer framer;
  std::vector<std::vector<std::uint8_t>> frames;
  std::vector<std::uint8_t> reply;
  std::size_t at = 0;
  while (at < size) {
    const std::uint8_t control = data[at++];
    if (control >= 0xF0) {
      framer.silence(frames);
    } else {
      const std::size_t n = std::min<std::size_t>(control % 32 + 1, size - at);
      framer.feed(std::span(data + at, n), frames);
      at += n;
    }
    for (const auto& frame : frames) {
      check(frame);
      reply.clear();
      device.execute(std::span(frame).subspan(1, frame.size() - 3), reply);
      if (reply.empty() || (reply[0] & 0x7F) != (frame[1] & 0x7F)) std::abort();
    }
    frames.clear();
  }
  framer.silence(frames);
  for (const auto& frame : frames) check(frame);
  return 0;
}
