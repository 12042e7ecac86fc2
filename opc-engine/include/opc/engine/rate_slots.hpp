#pragma once
// An item's values counted second by second over the last minute: 60 counters made with the
// first value counted, so an item that never gets one (a node the server does not have) holds a
// pointer and nothing more. Reads of counters never made give 0.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace opc {

inline constexpr std::size_t rate_slot_count = 60;

class RateSlots {
 public:
  using Counters = std::array<std::uint16_t, rate_slot_count>;

  RateSlots() = default;
  RateSlots(const RateSlots& other) : counters_(other.counters_ ? std::make_unique<Counters>(*other.counters_) : nullptr) {}
  RateSlots& operator=(const RateSlots& other) {
    if (this != &other) counters_ = other.counters_ ? std::make_unique<Counters>(*other.counters_) : nullptr;
    return *this;
  }
  RateSlots(RateSlots&&) noexcept = default;
  RateSlots& operator=(RateSlots&&) noexcept = default;

  // Second s's counter is slot s mod 60.
  std::uint16_t operator[](std::size_t slot) const { return counters_ ? (*counters_)[slot] : 0; }
  // The counter to write; makes the 60 (all 0) the first time.
  std::uint16_t& operator[](std::size_t slot) { return made()[slot]; }
  void fill(std::uint16_t count) {
    if (counters_ || count != 0) made().fill(count);
  }
  static constexpr std::size_t size() { return rate_slot_count; }
  const std::uint16_t* begin() const { return counters_ ? counters_->data() : zeros().data(); }
  const std::uint16_t* end() const { return begin() + rate_slot_count; }
  // Whether the counters were made (a value was counted, or a counter written).
  bool made_yet() const { return counters_ != nullptr; }

  friend bool operator==(const RateSlots& a, const RateSlots& b) { return std::equal(a.begin(), a.end(), b.begin()); }

 private:
  static const Counters& zeros() {
    static const Counters none{};
    return none;
  }
  Counters& made() {
    if (!counters_) counters_ = std::make_unique<Counters>();
    return *counters_;
  }
  std::unique_ptr<Counters> counters_;
};

}  // namespace opc
