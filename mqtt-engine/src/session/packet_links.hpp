#pragma once
// The packet number last captured with each packet identifier, in each direction: what a later
// packet with that identifier links to. A table of both directions' 65,536 identifiers in pages
// of 256, each made when one of its identifiers is first used: a capture costs a store and a
// look-up a load, and a session that uses few identifiers holds few pages.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "korv/packet_direction.hpp"

namespace mqtt::engine {

class PacketLinks {
 public:
  void set(korv::PacketDirection direction, std::uint16_t id, std::uint64_t number) {
    const std::size_t at = slot(direction, id);
    if (pages_.empty()) pages_.resize(page_count);
    auto& page = pages_[at / page_size];
    if (!page) page = std::make_unique<Page>();
    (*page)[at % page_size] = number;
  }
  std::optional<std::uint64_t> get(korv::PacketDirection direction, std::uint16_t id) const {
    const std::size_t at = slot(direction, id);
    if (pages_.empty() || !pages_[at / page_size]) return std::nullopt;
    const std::uint64_t n = (*pages_[at / page_size])[at % page_size];
    if (n == 0) return std::nullopt;  // packet numbers start at 1
    return n;
  }
  void clear() { pages_.clear(); }

 private:
  static constexpr std::size_t page_size = 256;
  static constexpr std::size_t page_count = 2 * 65536 / page_size;
  using Page = std::array<std::uint64_t, page_size>;  // value-initialised: 0, no number

  static std::size_t slot(korv::PacketDirection direction, std::uint16_t id) {
    return static_cast<std::size_t>(direction == korv::PacketDirection::received) << 16 | id;
  }
  std::vector<std::unique_ptr<Page>> pages_;
};

}  // namespace mqtt::engine
