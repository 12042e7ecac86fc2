#include "sim/rtu_framer.hpp"

#include <optional>

#include "korv/crc16.hpp"

namespace mb::engine {

namespace {

// The whole length of a request from its first bytes; nullopt while unknown or for codes
// whose frame ends only at a silence.
std::optional<std::size_t> known_length(const std::vector<std::uint8_t>& b) {
  if (b.size() < 2) return std::nullopt;
  const std::uint8_t fc = b[1];
  if (fc >= 1 && fc <= 6) return 8;
  if (fc == 15 || fc == 16) {
    if (b.size() < 7) return std::nullopt;
    return 9 + static_cast<std::size_t>(b[6]);
  }
  return std::nullopt;
}

bool crc_holds(std::span<const std::uint8_t> frame) {
  if (frame.size() < 4) return false;
  auto crc = korv::crc16_modbus(frame.first(frame.size() - 2));
  return frame[frame.size() - 2] == (crc & 0xFF) && frame[frame.size() - 1] == (crc >> 8);
}

}  // namespace

void RtuFramer::drop_held() {
  dropped_ += held_.size();
  held_.clear();
}

void RtuFramer::feed(std::span<const std::uint8_t> bytes, std::vector<std::vector<std::uint8_t>>& frames) {
  for (std::uint8_t byte : bytes) {
    if (discarding_) {
      ++dropped_;
      continue;
    }
    held_.push_back(byte);
    if (auto len = known_length(held_); len && held_.size() >= *len) {
      if (crc_holds(held_)) {
        frames.push_back(held_);
        held_.clear();
      } else {
        drop_held();
        discarding_ = true;
      }
      continue;
    }
    if (held_.size() > max_frame) {
      drop_held();
      discarding_ = true;
    }
  }
}

void RtuFramer::silence(std::vector<std::vector<std::uint8_t>>& frames) {
  discarding_ = false;
  if (held_.empty()) return;
  // Only a code of unknown length can end at a silence; a known one is incomplete here.
  if (!known_length(held_) && held_.size() >= 2 && crc_holds(held_) &&
      !(held_[1] >= 1 && held_[1] <= 6) && held_[1] != 15 && held_[1] != 16) {
    frames.push_back(held_);
    held_.clear();
    return;
  }
  drop_held();
}

}  // namespace mb::engine
