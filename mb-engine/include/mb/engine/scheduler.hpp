#pragma once
// The poll scheduler's pure rules: poll plans, due times, back-off, reconnect delays, line
// timing and latency figures, as functions of explicit times.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "mb/engine/model.hpp"
#include "mb/map.hpp"
#include "mb/pdu.hpp"

namespace mb::engine {

struct BlockDecode {
  std::size_t register_index = 0;
  std::size_t first_block = 0;
  std::uint16_t offset = 0;
  std::uint16_t words = 0;
  HistoryRule history;  // how the register's history value is taken (kind None: not numeric)
};

// Decodes [begin, end) of a block that its reply's words fill one for one: registers of one
// word, all in this block at consecutive offsets, with consecutive indexes and one history rule
// (none, or a plain 16-bit integer), so a good reply takes them in one tight loop.
struct DecodeRun {
  std::uint32_t begin = 0;
  std::uint32_t end = 0;
};

struct ReadBlock {
  std::vector<BlockDecode> decodes;
  std::vector<DecodeRun> runs;  // in decode order, not overlapping
  ModbusRequest request;
  RegisterKind kind = RegisterKind::Holding;
};

struct DevicePoll {
  std::vector<ReadBlock> plan;
  std::vector<std::vector<std::uint16_t>> block_words;
  // The latest good replies' latencies, at most latency_ring_capacity: oldest first while it
  // fills, then a ring whose oldest value is at latency_head.
  std::vector<std::uint32_t> latencies;
  std::size_t latency_head = 0;
  std::vector<std::uint32_t> sort_scratch;  // the ring's values in order, kept by add_latency
  std::uint64_t latency_sum = 0;            // of the ring's values, kept with sort_scratch
  std::uint64_t interval_us = 1000;
  std::uint64_t next_due_us = 0;
  std::shared_ptr<const DeviceMap> map;
  std::uint32_t no_reply_count = 0;
  BadReplyCounts bad_replies{};  // of the no_reply_count failed reads, by the bad reply that ended them
  std::uint32_t late_reply_ms = 0;  // the newest reply that came after its timeout, since the last good cycle
  bool enabled = true;
  bool plan_published = false;  // whether the device entry shows this plan
  std::uint8_t unit = 0;

  void clear_failures() {
    no_reply_count = 0;
    bad_replies = {};
    late_reply_ms = 0;
  }
};

// Replaces the plan from the map (or none) and resets the block words.
void build_poll_plan(DevicePoll& poll, const std::shared_ptr<const DeviceMap>& map, std::uint16_t max_per_read);
// Replaces the plan's block with the runs of addresses that the map's registers cover in it,
// for a device that refuses a read over addresses it does not have. False, leaving the plan
// as it was, when the block has no unmapped address.
bool split_at_holes(DevicePoll& poll, std::size_t block);
// What a good reply of block `b` does to the device entry, its words in `poll.block_words[b]`:
// each register of the block gets its reading (those words, time `at`) and its history the
// value the map's rule takes from them. Nothing for a block the plan or the map does not have.
void take_block_into(DeviceEntry& d, const DevicePoll& poll, std::size_t b, std::uint64_t at);
// The plan's reads in the order they are sent.
std::vector<ReadRange> plan_ranges(const DevicePoll& poll);
// The most registers (or bits) one read asks for: the smaller of the connection's and the
// map's limits, within 1..125.
std::uint16_t read_limit(std::uint16_t connection_limit, std::uint16_t map_limit);

// 1 s << min(n - 1, 3), in microseconds, for the n-th no reply in a row (n >= 1).
std::uint64_t poll_backoff_us(std::uint32_t no_reply_count);
// 1 s << min(n - 1, 5), at most 30 s, in microseconds, for the n-th failure in a row.
std::uint64_t reconnect_delay_us(std::uint32_t attempts);
// inter_frame_us when set; else t3.5 at the baud (t35_us).
std::uint32_t inter_frame_delay_us(std::optional<std::uint32_t> inter_frame_us, std::uint32_t baud);
// Bits per character times 1e6 / baud.
float character_time_us(const LineSettings& line);
// The bits of one character on the line (start, data, parity, stop).
std::uint32_t bits_per_character(const LineSettings& line);
// ceil(bits per character × bytes × 1e6 / baud); 0 without line settings.
std::uint64_t transmission_time_us(const std::optional<LineSettings>& line, std::size_t bytes);
// The interval of a device: its own, else the connection's; 0 counts as 1 ms.
std::uint32_t device_interval_ms(const DeviceProfile& device, std::uint32_t connection_interval_ms);
// Ring append (capacity 100) then the 95th percentile and the average over the ring.
struct LatencyFigures {
  std::uint32_t last = 0;
  std::uint32_t average = 0;
  std::uint32_t p95 = 0;
};
LatencyFigures add_latency(DevicePoll& poll, std::uint32_t latency_us);
// The value at index min(n - 1, max(ceil(n * 95 / 100), 1) - 1) of the sorted values.
std::uint32_t percentile95(std::vector<std::uint32_t>& sorted_scratch);
// Due time after a completed poll: the later of start + interval and now.
std::uint64_t due_after_poll(std::uint64_t start_us, std::uint64_t interval_us, std::uint64_t now);

}  // namespace mb::engine
