// Poll plans and the scheduling rules.
#include "mb/engine/scheduler.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "mb/line_timing.hpp"
#include "mb/plan.hpp"
#include "mb/value.hpp"

namespace mb::engine {

namespace {
RequestKind read_kind_of(RegisterKind kind) {
  switch (kind) {
    case RegisterKind::Coil: return RequestKind::ReadCoils;
    case RegisterKind::Discrete: return RequestKind::ReadDiscreteInputs;
    case RegisterKind::Input: return RequestKind::ReadInputRegisters;
    case RegisterKind::Holding: break;
  }
  return RequestKind::ReadHoldingRegisters;
}
// A decode that a run can take: one word of this block, its history none or a 16-bit integer.
bool one_word_in(const BlockDecode& d, std::size_t block) {
  if (d.first_block != block || d.words != 1) return false;
  return d.history.kind == HistoryRule::None || d.history.kind == HistoryRule::U16 ||
         d.history.kind == HistoryRule::I16;
}

// Whether `next` carries on the run that `prev` ends.
bool continues(const BlockDecode& prev, const BlockDecode& next) {
  return next.register_index == prev.register_index + 1 && next.offset == prev.offset + 1 &&
         next.history.kind == prev.history.kind && next.history.swap == prev.history.swap;
}

std::vector<DecodeRun> decode_runs(const std::vector<BlockDecode>& decodes, std::size_t block) {
  std::vector<DecodeRun> runs;
  for (std::size_t i = 0; i < decodes.size();) {
    if (!one_word_in(decodes[i], block)) {
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    while (j < decodes.size() && one_word_in(decodes[j], block) && continues(decodes[j - 1], decodes[j])) ++j;
    runs.push_back(DecodeRun{static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(j)});
    i = j;
  }
  return runs;
}

}  // namespace

namespace {

// Each register's decode, in the block that holds its last word; the runs; fresh block words.
void assign_decodes(DevicePoll& poll) {
  for (auto& b : poll.plan) {
    b.decodes.clear();
    b.runs.clear();
  }
  if (poll.map) {
    const auto& map = *poll.map;
    for (std::size_t i = 0; i < map.registers.size(); ++i) {
      const auto& reg = map.registers[i];
      std::uint32_t words = register_width(reg);
      std::uint32_t addr = reg.address;
      std::optional<std::size_t> first, last;
      for (std::size_t b = 0; b < poll.plan.size(); ++b) {
        const auto& blk = poll.plan[b];
        if (blk.kind != reg.kind) continue;
        std::uint32_t s = blk.request.address, q = blk.request.quantity;
        if (!first && s <= addr && addr < s + q) first = b;
        if (!last && s < addr + words && addr + words <= s + q) last = b;
      }
      if (first && last) {
        poll.plan[*last].decodes.push_back(BlockDecode{
            i, *first, static_cast<std::uint16_t>(addr - poll.plan[*first].request.address),
            static_cast<std::uint16_t>(words), history_rule(reg)});
      }
    }
  }
  for (std::size_t b = 0; b < poll.plan.size(); ++b) poll.plan[b].runs = decode_runs(poll.plan[b].decodes, b);
  poll.block_words.assign(poll.plan.size(), {});
  poll.plan_published = false;
}

}  // namespace

void build_poll_plan(DevicePoll& poll, const std::shared_ptr<const DeviceMap>& map, std::uint16_t max_per_read) {
  poll.plan.clear();
  poll.map = map;
  if (map) {
    DeviceMap limited = *map;
    limited.max_per_read = read_limit(max_per_read, map->max_per_read);
    for (auto table : map_tables(map->registers)) {
      for (auto& r : plan_table_reads(limited, table)) {
        ReadBlock b;
        b.kind = table;
        b.request = ModbusRequest::read(read_kind_of(table), r.start, r.count);
        poll.plan.push_back(std::move(b));
      }
    }
  }
  assign_decodes(poll);
}

std::vector<ReadRange> plan_ranges(const DevicePoll& poll) {
  std::vector<ReadRange> out;
  out.reserve(poll.plan.size());
  for (const auto& b : poll.plan) out.push_back(ReadRange{b.request.address, b.request.quantity, b.kind});
  return out;
}

std::uint16_t read_limit(std::uint16_t connection_limit, std::uint16_t map_limit) {
  return std::clamp<std::uint16_t>(std::min(connection_limit, map_limit), 1, max_units_per_read);
}

bool split_at_holes(DevicePoll& poll, std::size_t block) {
  if (!poll.map || block >= poll.plan.size()) return false;
  const ReadBlock& b = poll.plan[block];
  const std::uint32_t start = b.request.address, end = start + b.request.quantity;
  // The addresses of the block that a register of its table covers.
  std::vector<bool> mapped(b.request.quantity, false);
  for (const auto& reg : poll.map->registers) {
    if (reg.kind != b.kind) continue;
    const std::uint32_t from = std::max<std::uint32_t>(reg.address, start);
    const std::uint32_t to = std::min<std::uint32_t>(reg.address + register_width(reg), end);
    for (std::uint32_t a = from; a < to; ++a) mapped[a - start] = true;
  }
  std::vector<ReadBlock> runs;
  for (std::uint32_t i = 0; i < mapped.size();) {
    if (!mapped[i]) {
      ++i;
      continue;
    }
    std::uint32_t j = i;
    while (j < mapped.size() && mapped[j]) ++j;
    ReadBlock r;
    r.kind = b.kind;
    r.request = ModbusRequest::read(b.request.kind, static_cast<std::uint16_t>(start + i), static_cast<std::uint16_t>(j - i));
    runs.push_back(std::move(r));
    i = j;
  }
  if (runs.size() == 1 && runs[0].request.quantity == b.request.quantity) return false;  // no hole
  if (runs.empty()) return false;
  poll.plan.erase(poll.plan.begin() + static_cast<long>(block));
  poll.plan.insert(poll.plan.begin() + static_cast<long>(block), std::make_move_iterator(runs.begin()),
                   std::make_move_iterator(runs.end()));
  assign_decodes(poll);
  return true;
}

std::uint64_t poll_backoff_us(std::uint32_t n) {
  std::uint32_t shift = std::min<std::uint32_t>(n == 0 ? 0 : n - 1, 3);
  return 1'000'000ULL << shift;
}

std::uint64_t reconnect_delay_us(std::uint32_t n) {
  std::uint32_t shift = std::min<std::uint32_t>(n == 0 ? 0 : n - 1, 5);
  return std::min<std::uint64_t>(1'000'000ULL << shift, 30'000'000ULL);
}

std::uint32_t inter_frame_delay_us(std::optional<std::uint32_t> inter_frame_us, std::uint32_t baud) {
  if (inter_frame_us) return *inter_frame_us;
  return t35_us(baud);
}

std::uint32_t bits_per_character(const LineSettings& line) {
  std::uint32_t data = (line.data_bits >= 5 && line.data_bits <= 7) ? line.data_bits : 8;
  std::uint32_t stop = line.stop_bits == 2 ? 2 : 1;
  return 1 + data + (line.parity != Parity::None ? 1 : 0) + stop;
}

float character_time_us(const LineSettings& line) {
  double baud = line.baud < 2 ? 1.0 : static_cast<double>(line.baud);
  return static_cast<float>(bits_per_character(line) * 1'000'000.0 / baud);
}

std::uint64_t transmission_time_us(const std::optional<LineSettings>& line, std::size_t bytes) {
  if (!line) return 0;
  std::uint64_t baud = line->baud < 2 ? 1 : line->baud;
  std::uint64_t num = static_cast<std::uint64_t>(bits_per_character(*line)) * bytes * 1'000'000ULL;
  return (num + baud - 1) / baud;
}

std::uint32_t device_interval_ms(const DeviceProfile& device, std::uint32_t connection_interval_ms) {
  std::uint32_t v = device.interval_ms ? *device.interval_ms : connection_interval_ms;
  return v == 0 ? 1 : v;
}

std::uint32_t percentile95(std::vector<std::uint32_t>& v) {
  if (v.empty()) return 0;
  std::size_t n = v.size();
  std::size_t c = (n * 95 + 99) / 100;
  std::size_t idx = std::min(n - 1, std::max<std::size_t>(c, 1) - 1);
  return v[idx];
}

namespace {
// How many of the n sorted values are below a and how many below b: one pass the compiler
// vectorises, which reads the values in order instead of hopping through them as a binary
// search does (each hop a cache miss when the device's figures went cold since its last poll).
std::pair<std::size_t, std::size_t> count_below(const std::uint32_t* sorted, std::size_t n, std::uint32_t a,
                                                std::uint32_t b) {
  std::uint32_t below_a = 0, below_b = 0;  // 32-bit counts, so a vector step takes four values
  for (std::size_t k = 0; k < n; ++k) {
    below_a += sorted[k] < a ? 1u : 0u;
    below_b += sorted[k] < b ? 1u : 0u;
  }
  return {below_a, below_b};
}
}  // namespace

LatencyFigures add_latency(DevicePoll& poll, std::uint32_t latency_us) {
  auto& ring = poll.latencies;
  // sort_scratch keeps the ring's values in order, one value out and one in per call, so the
  // percentile is a look-up. A ring whose size changed elsewhere is sorted afresh.
  // latency_sum keeps their sum the same way.
  auto& sorted = poll.sort_scratch;
  auto resort = [&] {
    sorted.assign(ring.begin(), ring.end());
    std::sort(sorted.begin(), sorted.end());
    poll.latency_sum = 0;
    for (auto l : ring) poll.latency_sum += l;
  };
  if (sorted.size() != ring.size()) resort();
  if (ring.size() < latency_ring_capacity) {
    // Filling: oldest first from the start.
    poll.latency_head = 0;
    ring.push_back(latency_us);
    poll.latency_sum += latency_us;
    sorted.insert(std::upper_bound(sorted.begin(), sorted.end(), latency_us), latency_us);
  } else {
    // Full: the newest value takes the oldest's slot, and in the sorted values the stretch
    // between the two moves by one.
    if (poll.latency_head >= ring.size()) poll.latency_head = 0;
    std::uint32_t& slot = ring[poll.latency_head];
    const std::uint32_t oldest = slot;
    slot = latency_us;
    poll.latency_head = poll.latency_head + 1 == ring.size() ? 0 : poll.latency_head + 1;
    poll.latency_sum += latency_us;
    poll.latency_sum -= oldest;
    std::uint32_t* const s = sorted.data();
    const std::size_t n = sorted.size();
    // `out` is where the oldest value is, `below` how many values are under the newest.
    const auto [out, below] = count_below(s, n, oldest, latency_us);
    if (out == n || s[out] != oldest) {
      resort();
    } else if (latency_us > oldest) {
      // The oldest is among those under the newest: the ones between move down by one.
      const std::size_t in = below - 1;
      std::copy(s + out + 1, s + in + 1, s + out);
      s[in] = latency_us;
    } else if (latency_us < oldest) {
      // The ones from the newest's place up to the oldest move up by one.
      const std::size_t in = below;
      std::copy_backward(s + in, s + out, s + out + 1);
      s[in] = latency_us;
    }
  }
  LatencyFigures f;
  f.last = latency_us;
  f.p95 = percentile95(sorted);
  f.average = static_cast<std::uint32_t>(poll.latency_sum / ring.size());
  return f;
}

std::uint64_t due_after_poll(std::uint64_t start_us, std::uint64_t interval_us, std::uint64_t now) {
  return std::max(start_us + interval_us, now);
}

}  // namespace mb::engine
