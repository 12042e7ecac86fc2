#pragma once
// The simulator's RTU request framer: a pure function of the bytes a serial line delivers
// and the silences between them, as a slave on a bus frames what it hears.
#include <cstdint>
#include <span>
#include <vector>

namespace mb::engine {

class RtuFramer {
 public:
  // The longest RTU frame; more bytes than this without a frame are dropped.
  static constexpr std::size_t max_frame = 256;

  // Takes bytes off the line; every whole request whose CRC holds goes to `frames`.
  // Function codes 1 to 6 are 8 bytes, 15 and 16 are 9 bytes and their byte count; any other
  // code runs to the next silence. A request whose CRC fails is dropped with everything up
  // to the next silence.
  void feed(std::span<const std::uint8_t> bytes, std::vector<std::vector<std::uint8_t>>& frames);
  // The line was quiet for the inter-frame gap: a request of another code ends here, an
  // incomplete one is dropped, and dropping after a bad frame stops.
  void silence(std::vector<std::vector<std::uint8_t>>& frames);
  // Whether bytes wait for more or for a silence (the caller then times the gap).
  bool pending() const { return !held_.empty() || discarding_; }
  // Bytes dropped so far (for tests and the fuzzer's invariants).
  std::uint64_t dropped() const { return dropped_; }

 private:
  void drop_held();
  std::vector<std::uint8_t> held_;
  bool discarding_ = false;
  std::uint64_t dropped_ = 0;
};

}  // namespace mb::engine
