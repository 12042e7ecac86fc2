#pragma once
// An item's values counted second by second over the last minute. An item counted in one second
// only (a steady value, or one never sent again) holds that second's count in place, in the
// 8 bytes a pointer takes; one counted at most once in each second (a value a publish, the usual
// pace of a plant's list) holds a bit a second there; the 60 counters are made once a second
// counts two values besides another counted, or a counter is written. An item never counted
// holds nothing. Reads of counters never made give 0.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <utility>

namespace opc {

inline constexpr std::size_t rate_slot_count = 60;

class RateSlots {
 public:
  using Counters = std::array<std::uint16_t, rate_slot_count>;

  RateSlots() = default;
  RateSlots(const RateSlots& other) : word_(other.made_yet() ? word_of(new Counters(*other.counters())) : other.word_) {}
  RateSlots& operator=(const RateSlots& other) {
    if (this != &other) {
      RateSlots copy(other);
      std::swap(word_, copy.word_);
    }
    return *this;
  }
  RateSlots(RateSlots&& other) noexcept : word_(std::exchange(other.word_, 0)) {}
  RateSlots& operator=(RateSlots&& other) noexcept {
    if (this != &other) {
      release();
      word_ = std::exchange(other.word_, 0);
    }
    return *this;
  }
  ~RateSlots() { release(); }

  // Second s's counter is slot s mod 60.
  std::uint16_t operator[](std::size_t slot) const {
    if (made_yet()) return (*counters())[slot];
    if (bits_form()) return has_bit(slot) ? 1 : 0;
    return in_place() && one_slot() == slot ? one_count() : 0;
  }
  // The counter to write; makes the 60 the first time.
  std::uint16_t& operator[](std::size_t slot) { return made()[slot]; }
  // One more value in the slot, up to the most a counter holds.
  void add_one(std::size_t slot) {
    if (word_ == 0 || (in_place() && one_slot() == slot)) {
      const std::uint16_t count = in_place() ? one_count() : 0;
      set_one(slot, count == std::numeric_limits<std::uint16_t>::max() ? count : static_cast<std::uint16_t>(count + 1));
      return;
    }
    if (in_place() && one_count() == 1) word_ = bits_of(one_slot());
    if (bits_form() && !has_bit(slot)) {
      word_ |= bit_of(slot);
      return;
    }
    std::uint16_t& counter = made()[slot];
    if (counter != std::numeric_limits<std::uint16_t>::max()) ++counter;
  }
  // The slot back to 0; makes nothing.
  void clear(std::size_t slot) {
    if (made_yet()) (*counters())[slot] = 0;
    else if (bits_form()) word_ = (word_ & ~bit_of(slot)) == bits_tag ? 0 : word_ & ~bit_of(slot);
    else if (in_place() && one_slot() == slot) word_ = 0;
  }
  void fill(std::uint16_t count) {
    if (count == 0 && !made_yet()) word_ = 0;
    else made().fill(count);
  }
  static constexpr std::size_t size() { return rate_slot_count; }

  // The 60 counters in slot order, made or not.
  class const_iterator {
   public:
    using value_type = std::uint16_t;
    using difference_type = std::ptrdiff_t;
    const_iterator() = default;
    const_iterator(const RateSlots* slots, std::size_t at) : slots_(slots), at_(at) {}
    std::uint16_t operator*() const { return (*slots_)[at_]; }
    const_iterator& operator++() {
      ++at_;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator before = *this;
      ++at_;
      return before;
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.at_ == b.at_; }

   private:
    const RateSlots* slots_ = nullptr;
    std::size_t at_ = 0;
  };
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, rate_slot_count}; }
  // Whether the 60 counters were made (two values counted in a second and one in another, or a
  // counter written).
  bool made_yet() const { return word_ != 0 && (word_ & 3U) == 0; }

  friend bool operator==(const RateSlots& a, const RateSlots& b) { return std::equal(a.begin(), a.end(), b.begin()); }

 private:
  // 0: nothing counted; low bit 1: one slot's count in place (the count in bits 1 to 16, the
  // slot in bits 17 to 22); low bits 10: a count of 1 in each slot whose bit is set (slot s in
  // bit 2 + s), 0 in the others; else the address of the 60 counters, owned (aligned past 2).
  std::uintptr_t word_ = 0;
  static constexpr std::uintptr_t bits_tag = 2;
  static_assert(sizeof(std::uintptr_t) * 8 >= 2 + rate_slot_count, "a bit a slot past the two low ones");
  static_assert(__STDCPP_DEFAULT_NEW_ALIGNMENT__ >= 4, "the counters' address leaves the two low bits clear");

  static std::uintptr_t bit_of(std::size_t slot) { return std::uintptr_t{1} << (2 + slot); }
  static std::uintptr_t bits_of(std::size_t slot) { return bits_tag | bit_of(slot); }
  bool bits_form() const { return (word_ & 3U) == bits_tag; }
  bool has_bit(std::size_t slot) const { return (word_ & bit_of(slot)) != 0; }

  static std::uintptr_t word_of(Counters* counters) { return reinterpret_cast<std::uintptr_t>(counters); }
  Counters* counters() const { return reinterpret_cast<Counters*>(word_); }
  bool in_place() const { return (word_ & 1U) != 0; }
  std::uint16_t one_count() const { return static_cast<std::uint16_t>((word_ >> 1) & 0xFFFFU); }
  std::size_t one_slot() const { return static_cast<std::size_t>((word_ >> 17) & 0x3FU); }
  void set_one(std::size_t slot, std::uint16_t count) {
    word_ = count == 0 ? 0 : (std::uintptr_t{1} | std::uintptr_t{count} << 1 | std::uintptr_t{slot} << 17);
  }
  Counters& made() {
    if (!made_yet()) {
      auto* counters = new Counters{};
      if (in_place()) (*counters)[one_slot()] = one_count();
      if (bits_form())
        for (std::size_t slot = 0; slot < rate_slot_count; ++slot) (*counters)[slot] = has_bit(slot) ? 1 : 0;
      word_ = word_of(counters);
    }
    return *counters();
  }
  void release() {
    if (made_yet()) delete counters();
    word_ = 0;
  }
};

static_assert(sizeof(RateSlots) == sizeof(void*), "a plant-sized list holds one an item");

}  // namespace opc
