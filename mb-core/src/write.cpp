/*
 * Checks blocks of register values against a register map before they are written, and builds the
 * multi-register write request for each block that passes. preview_write_blocks runs check_block
 * on the blocks in turn, each judged on its own. check_block gathers errors instead of stopping at
 * the first, so one result can list several problems. An error carries the fields its kind needs,
 * and WriteError::text turns them into a message.
 */
#include "mb/write.hpp"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <limits>

#include "korv/text/shortest_decimal.hpp"
#include "mb/value.hpp"

namespace mb {
namespace {

WriteError make(WriteError::Kind kind) {
  WriteError e;
  e.kind = kind;
  return e;
}

WriteError named(WriteError::Kind kind, std::string name) {
  WriteError e = make(kind);
  e.name = std::move(name);
  return e;
}

BlockCheck check_block(const WriteBlock& block, const std::vector<MapRegister>& registers, bool allow_broadcast) {
  BlockCheck out;
  auto& errors = out.errors;
  if (block.unit == 0 && !allow_broadcast) errors.push_back(make(WriteError::Kind::Broadcast));
  if (block.unit >= 248) {
    WriteError e = make(WriteError::Kind::UnitOutOfRange);
    e.unit = block.unit;
    errors.push_back(e);
  }
  const std::size_t count = block.values.size();
  // An empty block stops here, because the last address is worked out as first + count - 1 and
  // would fall before the first.
  if (count == 0) {
    errors.push_back(make(WriteError::Kind::NoValues));
    return out;
  }
  if (count > 123) {
    WriteError e = make(WriteError::Kind::TooManyValues);
    e.count = count;
    errors.push_back(e);
  }
  // A block may end exactly on 65535: address 65535 with one value gives 65536 and passes, with
  // two it gives 65537 and is reported.
  if (std::size_t{block.address} + count > 65536) errors.push_back(make(WriteError::Kind::PastEnd));

  const std::uint32_t first = block.address;
  // Clamped so that a block already reported as running past the end still has its existing
  // addresses checked.
  const std::uint32_t last = static_cast<std::uint32_t>(std::min<std::size_t>(first + count - 1, 65535));
  std::vector<const MapRegister*> holding;
  for (const auto& r : registers) {
    if (r.kind == RegisterKind::Holding) holding.push_back(&r);
  }
  auto span_of = [](const MapRegister& r) {
    const std::uint32_t a = r.address;
    // The range is half-open, with its end capped at 65536, one past the highest address.
    return std::pair<std::uint32_t, std::uint32_t>{a, std::min<std::uint32_t>(a + register_width(r), 65536)};
  };
  // The counter is 32 bits wide because a 16-bit one would wrap from 65535 to 0 and never get past
  // a last of 65535.
  for (std::uint32_t a = first; a <= last; ++a) {
    const bool occupied = std::any_of(holding.begin(), holding.end(), [&](const MapRegister* r) {
      const auto [s, e] = span_of(*r);
      return a >= s && a < e;
    });
    if (!occupied) {
      WriteError e = make(WriteError::Kind::NotInMap);
      e.address = static_cast<std::uint16_t>(a);
      errors.push_back(e);
    }
  }
  if (holding.empty()) return out;

  auto wholly_inside = [&](const MapRegister& r) {
    const auto [s, e] = span_of(r);
    return s >= first && e - 1 <= last;
  };
  std::vector<std::string> groups;
  for (const MapRegister* r : holding) {
    const auto [s, e] = span_of(*r);
    if (e <= first || s > last) continue;
    if (!r->writable) {
      errors.push_back(named(WriteError::Kind::NotWritable, r->name));
      continue;
    }
    if (!wholly_inside(*r)) {
      errors.push_back(named(WriteError::Kind::PartlyInside, r->name));
      continue;
    }
    // Only a writable register wholly inside the block records its group, so a group without such
    // a member gives no GroupSplit error.
    if (r->extras->group && std::find(groups.begin(), groups.end(), *r->extras->group) == groups.end())
      groups.push_back(*r->extras->group);
    // The register's words are found by position: for a block at 10 and a two-word register at 12,
    // they start at index 2 and number 2. The wholly_inside test above keeps this slice within the
    // block's values.
    const std::span<const std::uint16_t> words(block.values.data() + (s - first), e - s);
    const auto v = register_value_text(*r, words).value.number();
    if (!v) continue;
    const double min = r->min.value_or(-std::numeric_limits<double>::infinity());
    const double max = r->max.value_or(std::numeric_limits<double>::infinity());
    // Slack for rounding in the decoded value, growing with its size: 1e-9 at 0, about 1.01e-7 at
    // 100.
    const double t = (std::fabs(*v) + 1) * 1e-9;
    // NaN needs its own test, since comparing it with either limit gives false.
    if (std::isnan(*v) || *v < min - t || *v > max + t) {
      WriteError err = named(WriteError::Kind::OutOfRange, r->name);
      err.value = *v;
      err.min = min;
      err.max = max;
      errors.push_back(err);
    }
  }
  for (const auto& g : groups) {
    // Goes through all holding registers again, not just those that overlap the block, because a
    // member lying wholly outside splits the group too.
    const bool split = std::any_of(holding.begin(), holding.end(),
                                   [&](const MapRegister* r) { return r->extras->group == g && !wholly_inside(*r); });
    if (split) errors.push_back(named(WriteError::Kind::GroupSplit, g));
  }
  return out;
}

}  // namespace

std::string WriteError::text() const {
  switch (kind) {
    case Kind::Broadcast: return "unit 0 is broadcast: every device on the line would apply it, and none answers";
    case Kind::UnitOutOfRange: return fmt::format("unit {} is outside 1..=247", unit);
    case Kind::NoValues: return "no values";
    case Kind::TooManyValues: return fmt::format("{} values: one FC16 carries at most 123", count);
    case Kind::PastEnd: return "block runs past address 65535";
    case Kind::NotInMap: return fmt::format("address {} is not in the map", address);
    case Kind::NotWritable: return fmt::format("{} is not writable", name);
    case Kind::PartlyInside: return fmt::format("{} is only partly inside the block", name);
    case Kind::OutOfRange:
      return fmt::format("{}: {} is outside {}..={}", name, korv::text::shortest_decimal(value), korv::text::shortest_decimal(min),
                         korv::text::shortest_decimal(max));
    case Kind::Other: return fmt::format("{}: {}", name, message);
    case Kind::GroupSplit:
      return fmt::format("group \"{}\" must be written together; the block covers only part of it", name);
  }
  return {};
}

std::vector<BlockCheck> preview_write_blocks(const std::vector<WriteBlock>& blocks,
                                             const std::vector<MapRegister>& registers, bool allow_broadcast) {
  std::vector<BlockCheck> out;
  out.reserve(blocks.size());
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    BlockCheck check = check_block(blocks[i], registers, allow_broadcast);
    check.index = i;
    // The request is filled in only when there are no errors, so a caller has to look at errors
    // before using it.
    if (check.errors.empty()) {
      check.request = ModbusRequest::write_multiple_registers(blocks[i].address, blocks[i].values);
    }
    out.push_back(std::move(check));
  }
  return out;
}

}  // namespace mb
