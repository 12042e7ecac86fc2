#pragma once
// The records the engine publishes: frame log entries, device entries with their readings,
// the write and read logs, scans, bus statistics, connection states and simulator snapshots.
#include <array>
#include <bit>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "mb/engine/failure_kind.hpp"
#include "mb/engine/profile.hpp"
#include "mb/map.hpp"
#include "mb/pdu.hpp"
#include "mb/plan.hpp"

namespace mb {
struct TypedValue;
}

namespace mb::engine {

// Why an exchange was made; Simulated marks a request that a simulated device answered.
enum class ExchangePurpose : std::uint8_t { Poll = 0, Requested = 1, Write = 2, ReadBack = 3, Scan = 4, Simulated = 5 };
inline constexpr ExchangePurpose origin_simulator = ExchangePurpose::Simulated;

struct FrameLogEntry {
  std::uint64_t seq = 0;
  std::vector<std::uint8_t> request;
  std::optional<std::vector<std::uint8_t>> reply;
  ExchangeOutcome outcome;
  std::uint64_t sent_us = 0;
  std::uint64_t done_us = 0;
  ExchangePurpose origin = ExchangePurpose::Poll;
  std::uint8_t unit = 0;
  std::uint8_t function = 0;
  // Without a request: a reply that came after its request's timeout (else one that matches
  // no request).
  bool late = false;
};

struct Reading {
  std::array<std::uint16_t, 16> words{};
  std::uint64_t time_us = 0;
  std::uint8_t count = 0;
};

// What ended a failed read whose reply came but could not be taken: a CRC that does not match,
// a reply that is not well formed (or so garbled that the stream lost its step), one from
// another unit, or only replies under another transaction id before the time ran out. A failed
// read with none of these got no reply: it timed out.
enum class BadReply : std::uint8_t { Crc = 0, Malformed = 1, OtherUnit = 2, OtherTransaction = 3 };
inline constexpr std::size_t bad_reply_kinds = 4;
using BadReplyCounts = std::array<std::uint32_t, bad_reply_kinds>;

struct DeviceStatus {
  enum class Kind : std::uint8_t { Idle = 0, Ok = 1, NoReply = 2, Exception = 3, Disabled = 4 };
  Kind kind = Kind::Idle;
  std::uint8_t exception = 0;
  // NoReply: the failed reads in a row (0 while the link is down and nothing was read).
  std::uint32_t no_replies = 0;
  std::uint64_t backoff_until_us = 0;
  // NoReply: of those failed reads, how many each kind of bad reply ended, by BadReply; the
  // others timed out.
  BadReplyCounts bad_replies{};
  // NoReply: a reply came after its timeout, this many milliseconds after its request (the
  // newest such); 0 when none did.
  std::uint32_t late_reply_ms = 0;
  bool operator==(const DeviceStatus&) const = default;
};

inline constexpr std::size_t history_capacity = 300;

// The history of one numeric register: its newest values, at most history_capacity, oldest
// first. The room is taken once (when the ring is made for a numeric register, or at the first
// value), so appending never allocates and touches one value's memory.
//
// The rings of one device may share one block, column by column: slot j of the ring in column
// k is at j * columns + k, and the rings' fills lie side by side in the block too, so one poll,
// which appends to each ring of the device, writes a few neighbouring cache lines of values
// and of fills instead of lines all over the device entry. A copy of a ring is a ring of its
// own with the same values.
class HistoryRing {
 public:
  HistoryRing() = default;
  HistoryRing(const HistoryRing& other) { copy_from(other); }
  HistoryRing& operator=(const HistoryRing& other) {
    if (this != &other) {
      leave();
      copy_from(other);
    }
    return *this;
  }
  // A ring moved from is empty and without room.
  HistoryRing(HistoryRing&& other) noexcept { take(other); }
  HistoryRing& operator=(HistoryRing&& other) noexcept {
    if (this != &other) {
      leave();
      take(other);
    }
    return *this;
  }
  ~HistoryRing() { leave(); }

  static HistoryRing with_room() {
    HistoryRing r;
    r.take_room();
    return r;
  }
  // `columns` rings in one block, for the columns that `numeric` marks (the others are rings
  // without room).
  static std::vector<HistoryRing> sharing_room(const std::vector<bool>& numeric) {
    const std::size_t columns = numeric.size();
    std::vector<HistoryRing> rings(columns);
    if (columns == 0) return rings;
    auto block = std::make_shared<Block>(static_cast<std::uint32_t>(columns));
    for (std::size_t k = 0; k < columns; ++k) {
      if (!numeric[k]) continue;
      rings[k].block_ = block;
      rings[k].column_ = static_cast<std::uint32_t>(k);
      block->fills[k].capacity = history_capacity;
    }
    return rings;
  }
  std::size_t size() const { return block_ ? fill().size : 0; }
  bool empty() const { return size() == 0; }
  std::size_t capacity() const { return block_ ? fill().capacity : 0; }
  // The i-th value, oldest first (i < size()).
  float operator[](std::size_t i) const {
    const Fill f = fill();
    return slot((f.head + i) % f.capacity);
  }
  float front() const { return (*this)[0]; }
  float back() const { return (*this)[size() - 1]; }
  void push_back(float v) {
    if (!block_) take_room();
    push_back_in_room(v);
  }
  // push_back for a ring that has its room (capacity() > 0), as every numeric register's ring
  // in a device entry has: what a good reply calls for each of them.
  void push_back_in_room(float v) {
    Fill& f = block_->fills[column_];
    slot(advance(f)) = v;
    ++block_->changes;  // out of step with its neighbours, maybe
  }
  // Appends values[k] to rings[k], k < n, for rings that lie side by side in one shared block
  // (the columns after the first's, filled alike), as the rings of a block of registers read
  // together do: the values then land in one row of the block. Stops at the first ring that is
  // not so laid out and returns how many it took; the caller appends the rest one by one.
  // The block remembers the last rings it found so laid out, until any of its rings changes
  // otherwise, so that the next row for them looks at none of them.
  static std::size_t push_row(HistoryRing* rings, std::size_t n, const float* values) {
    if (n == 0 || !rings[0].block_) return 0;
    Block& b = *rings[0].block_;
    const std::uint32_t first = rings[0].column_;
    Fill* const fills = b.fills.get() + first;
    std::size_t k = n;
    if (b.checked_changes != b.changes || b.checked_first != rings || b.checked_count < n) {
      // The next column of the same block, filled alike: two words compared.
      const auto fill_word = std::bit_cast<std::uint64_t>(fills[0]);
      for (k = 1; k < n; ++k) {
        const HistoryRing& r = rings[k];
        if (r.block_.get() != &b || r.column_ != first + k || std::bit_cast<std::uint64_t>(fills[k]) != fill_word)
          break;
      }
    }
    Fill next = fills[0];
    float* const row = b.slots.get() + advance(next) * b.columns + first;
    for (std::size_t j = 0; j < k; ++j) {
      row[j] = values[j];
      fills[j] = next;
    }
    b.checked_first = rings;
    b.checked_count = k;
    b.checked_changes = b.changes;
    return k;
  }
  void clear() {
    if (!block_) return;
    Fill& f = block_->fills[column_];
    f.head = f.size = 0;
    ++block_->changes;
  }
  // The values, oldest first.
  std::vector<float> values() const {
    std::vector<float> out;
    const std::size_t n = size();
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) out.push_back((*this)[i]);
    return out;
  }

 private:
  // Small fields: a device entry holds one ring per register, and a poll touches them all.
  static_assert(history_capacity <= 0xFFFF);
  struct Fill {
    std::uint16_t capacity = 0;
    std::uint16_t head = 0;
    std::uint16_t size = 0;
    std::uint16_t unused = 0;  // always 0
  };
  static_assert(sizeof(Fill) == 8);
  // The values of the block's rings and their fills, column by column. `changes` counts every
  // change that may leave a ring of the block out of step with its neighbours (a value of its
  // own, a clear, a ring leaving the block or moving); the rings a row was last appended to
  // stay side by side and filled alike until it moves.
  struct Block {
    explicit Block(std::uint32_t n)
        : columns(n),
          fills(new Fill[n]),
          slots(new float[history_capacity * std::size_t{n}]) {}  // a slot is read only once written
    std::uint32_t columns;
    std::unique_ptr<Fill[]> fills;
    std::unique_ptr<float[]> slots;
    std::uint64_t changes = 0;
    std::uint64_t checked_changes = ~std::uint64_t{0};
    const HistoryRing* checked_first = nullptr;
    std::size_t checked_count = 0;
  };

  // The slot the next value of a ring with fill `f` goes to; moves its head and size past it.
  static std::size_t advance(Fill& f) {
    std::size_t at = f.head;
    if (f.size < f.capacity) {
      at += f.size;
      if (at >= f.capacity) at -= f.capacity;
      ++f.size;
    } else if (++f.head == f.capacity) {
      f.head = 0;
    }
    return at;
  }
  const Fill& fill() const { return block_->fills[column_]; }
  float& slot(std::size_t j) { return block_->slots[j * block_->columns + column_]; }
  float slot(std::size_t j) const { return block_->slots[j * block_->columns + column_]; }
  void take_room() {
    block_ = std::make_shared<Block>(1);
    column_ = 0;
    block_->fills[0].capacity = history_capacity;
  }
  void copy_from(const HistoryRing& other) {
    if (!other.block_) return;
    const std::size_t n = other.size();
    take_room();
    for (std::size_t i = 0; i < n; ++i) block_->slots[i] = other[i];
    block_->fills[0].size = static_cast<std::uint16_t>(n);
  }
  // The ring lets go of its block, empty and without room.
  void leave() noexcept {
    if (!block_) return;
    ++block_->changes;
    block_.reset();
    column_ = 0;
  }
  void take(HistoryRing& other) noexcept {
    block_ = std::move(other.block_);
    column_ = std::exchange(other.column_, 0);
    if (block_) ++block_->changes;  // the ring is elsewhere now
  }

  std::shared_ptr<Block> block_;
  std::uint32_t column_ = 0;
};

// A read of the device's poll that the device refused with an exception reply.
struct RefusedRead {
  ModbusRequest request;
  RegisterKind kind = RegisterKind::Holding;  // the table the request reads
  std::uint8_t exception = 0;
};

struct DeviceEntry {
  std::string name;
  std::string map_file;
  std::vector<std::optional<Reading>> readings;
  std::vector<HistoryRing> history;  // without room for non-numeric registers
  std::optional<std::string> map_error;
  std::optional<std::string> last_error;
  std::vector<RefusedRead> refused;  // in the latest complete poll
  // The reads of one poll cycle, in the order the engine sends them (a block the device
  // refused over unmapped addresses appears split into its runs).
  std::vector<ReadRange> read_plan;
  DeviceStatus status;
  std::shared_ptr<const DeviceMap> map;
  std::uint64_t ok_count = 0;
  std::uint64_t error_count = 0;
  std::uint32_t last_latency_us = 0;
  std::uint32_t average_latency_us = 0;
  std::uint32_t p95_latency_us = 0;
  std::uint32_t interval_ms = 0;
  bool enabled = true;
  std::uint8_t unit = 0;
};

inline constexpr std::size_t frame_log_capacity = 5000;
inline constexpr std::size_t write_log_capacity = 500;
inline constexpr std::size_t read_log_capacity = 64;
inline constexpr std::size_t latency_ring_capacity = 100;

// Numeric: an input or holding register whose type is not Bool, Bits, Enum, TimeOfDay or Ascii.
bool is_numeric_register(const MapRegister& reg);
// How a register's history value is taken from its words, worked out once per poll plan:
// none for a register that is not numeric, a direct integer decode for plain integer
// registers, else the value text's number.
struct HistoryRule {
  enum Kind : std::uint8_t { None, I16, U16, I32, U32, I64, U64, ByText };
  Kind kind = None;
  std::uint8_t words = 1;
  bool reverse = false;  // word order CDAB or DCBA
  bool swap = false;     // word order BADC or DCBA
};
HistoryRule history_rule(const MapRegister& reg);
std::optional<float> history_value_by_text(const MapRegister& reg, std::span<const std::uint16_t> words);
// The number a decoded value holds, as a history keeps it; none for a value that is no number.
std::optional<float> history_number(const TypedValue& value);
// Runs for every numeric register of every good reply, hence inline.
// The history value of a register whose rule is an integer kind (not None, not ByText): a
// plain float, so the per-register loop of a reply keeps it in a register.
inline float history_integer_value(const HistoryRule& rule, std::span<const std::uint16_t> words) {
  // The words in the register's order, big-endian, as the value decoder reads them.
  std::uint64_t v = 0;
  if (rule.words == 1 && !words.empty()) {
    v = rule.swap ? static_cast<std::uint16_t>((words[0] << 8) | (words[0] >> 8)) : words[0];
  } else {
    const std::size_t n = rule.words;
    for (std::size_t j = 0; j < n; ++j) {
      const std::size_t i = rule.reverse ? n - 1 - j : j;
      std::uint16_t w = i < words.size() ? words[i] : 0;
      if (rule.swap) w = static_cast<std::uint16_t>((w << 8) | (w >> 8));
      v = (v << 16) | w;
    }
  }
  switch (rule.kind) {
    case HistoryRule::I16: return static_cast<float>(static_cast<std::int16_t>(v));
    case HistoryRule::I32: return static_cast<float>(static_cast<std::int32_t>(v));
    case HistoryRule::I64: return static_cast<float>(static_cast<std::int64_t>(v));
    default:
      if (v < (1ULL << 63)) return static_cast<float>(static_cast<std::int64_t>(v));
      return static_cast<float>(static_cast<double>(v));
  }
}
inline std::optional<float> history_value(const HistoryRule& rule, const MapRegister& reg,
                                          std::span<const std::uint16_t> words) {
  if (rule.kind == HistoryRule::None) return std::nullopt;
  if (rule.kind == HistoryRule::ByText) return history_value_by_text(reg, words);
  return history_integer_value(rule, words);
}
// The value a numeric register's history keeps: the number of register_value_text, or none
// when the words decode to no number.
std::optional<float> numeric_value(const MapRegister& reg, std::span<const std::uint16_t> words);

// A fresh entry: one empty reading slot per map register, history rings for numeric ones.
DeviceEntry new_device_entry(const DeviceProfile& device, std::uint32_t interval_ms,
                             const std::shared_ptr<const DeviceMap>& map, const std::optional<std::string>& map_error);

struct WriteResult {
  enum class Kind : std::uint8_t { Pending, Ok, Failed };
  Kind kind = Kind::Pending;
  std::uint32_t latency_us = 0;
  std::optional<std::vector<std::uint16_t>> readback;
  std::string text;
  FailureKind failure = FailureKind::Other;  // Failed
  static WriteResult pending() { return {}; }
  static WriteResult ok(std::uint32_t latency, std::optional<std::vector<std::uint16_t>> words) {
    return WriteResult{Kind::Ok, latency, std::move(words), {}, FailureKind::Other};
  }
  static WriteResult failed(std::string text, FailureKind failure = FailureKind::Other) {
    return WriteResult{Kind::Failed, 0, std::nullopt, std::move(text), failure};
  }
};

struct WriteLogEntry {
  std::vector<std::uint16_t> values;
  WriteResult result;
  std::uint64_t request_id = 0;
  std::uint64_t time_us = 0;
  std::uint16_t address = 0;
  std::uint8_t unit = 0;
  // The function code of the write (5, 6, 15 or 16): the one sent, or the one a refused write
  // would have been sent with.
  std::uint8_t function = 0;
};

struct ReadResult {
  enum class Kind : std::uint8_t { Pending, Ok, Failed };
  Kind kind = Kind::Pending;
  std::vector<std::uint16_t> words;
  std::uint32_t latency_us = 0;
  std::string text;
  FailureKind failure = FailureKind::Other;  // Failed
  static ReadResult pending() { return {}; }
  static ReadResult ok(std::vector<std::uint16_t> words, std::uint32_t latency) {
    return ReadResult{Kind::Ok, std::move(words), latency, {}, FailureKind::Other};
  }
  static ReadResult failed(std::string text, FailureKind failure = FailureKind::Other) {
    return ReadResult{Kind::Failed, {}, 0, std::move(text), failure};
  }
};

struct ReadLogEntry {
  ReadResult result;
  std::uint64_t request_id = 0;
  std::uint64_t time_us = 0;
  std::uint16_t start = 0;
  std::uint16_t count = 0;
  RegisterKind kind = RegisterKind::Coil;
  std::uint8_t unit = 0;
};

struct BlockWrite {
  std::vector<std::uint16_t> values;
  std::uint16_t start = 0;
  std::uint8_t unit = 1;
};

struct ScanParams {
  enum class Mode : std::uint8_t { UnitScan = 0, Probe = 1, None = 2 };
  Mode mode = Mode::None;
  // UnitScan
  std::uint8_t first = 1;
  std::uint8_t last = 247;
  static constexpr std::uint8_t exception_counts = 0x01;  // flag: an exception answer counts as present
  std::uint8_t flags = 0;
  std::uint32_t timeout_ms = 200;
  // The read a unit-ID scan asks each unit: 3 (holding 0), 4 (input 0) or 1 (coil 0).
  std::uint8_t function = 3;
  // Probe
  std::uint8_t unit = 1;
  std::uint16_t count = 0;
  std::uint16_t step = 8;

  static ScanParams unit_scan(std::uint8_t first, std::uint8_t last, std::uint8_t flags, std::uint32_t timeout_ms,
                              std::uint8_t function = 3);
  static ScanParams probe(std::uint8_t unit, std::uint16_t count, std::uint16_t step);
};

struct UnitScanHit {
  // How the unit answered the scan's read: with a reply, or with an exception.
  enum class Outcome : std::uint8_t { Reply = 0, Exception = 1 };
  Outcome outcome = Outcome::Reply;
  std::uint8_t exception = 0;
  std::uint32_t latency_us = 0;
  std::optional<std::uint16_t> value;
  std::uint8_t unit = 0;
};

struct ProbeRange {
  std::uint8_t exception = 0;
  std::uint8_t code = 0;
  std::uint16_t start = 0;
  std::uint16_t end = 0;  // inclusive
  RegisterKind kind = RegisterKind::Coil;
};

// Probe rows, in address order within a table: each block read adds a row or extends the
// table's row it continues; after a table's blocks, each block refused with exception 02 is read
// again one address at a time (another refusal from each edge beside an answering range inward),
// an answer splitting the refused row and joining the answering rows beside it.
struct ScanState {
  std::optional<std::string> connection_id;
  std::vector<UnitScanHit> hits;
  std::vector<ProbeRange> ranges;
  ScanParams params;
  std::uint64_t started_us = 0;
  std::uint32_t progress = 0;
  std::uint32_t total = 0;
  bool active = false;
};

struct UnitBusShare {
  float busy_ms = 0;
  float share = 0;
  std::uint8_t unit = 0;
};

struct SchedulerStats {
  std::vector<UnitBusShare> units;
  float occupancy = 0;
  float cycle_bus_time_ms = 0;
  float time_lost_ms = 0;
  std::uint32_t no_replies = 0;
  std::uint32_t inter_frame_us = 0;
  float char_time_us = 0;
};

struct ConnectionStatus {
  enum class Kind : std::uint8_t { Disconnected = 0, Connecting = 1, Connected = 2, Failed = 3, Serving = 4 };
  Kind kind = Kind::Disconnected;
  std::string message;              // Failed
  std::optional<std::string> hint;  // Failed
  std::uint64_t at_us = 0;          // Failed
  std::optional<std::string> rtu;   // Serving
  std::optional<std::string> tcp;   // Serving
  FailureKind failure = FailureKind::Other;  // Failed: why, which the views show by

  static ConnectionStatus disconnected() { return {}; }
  static ConnectionStatus connecting() { return ConnectionStatus{Kind::Connecting, {}, {}, 0, {}, {}, {}}; }
  static ConnectionStatus connected() { return ConnectionStatus{Kind::Connected, {}, {}, 0, {}, {}, {}}; }
  static ConnectionStatus failed(std::string message, std::optional<std::string> hint, std::uint64_t at_us,
                                 FailureKind failure) {
    return ConnectionStatus{Kind::Failed, std::move(message), std::move(hint), at_us, {}, {}, failure};
  }
};

struct ConnectionState {
  // The connection task that publishes into this state (a serial of the engine's).
  std::uint64_t task_serial = 0;
  ConnectionState() = default;
  ConnectionState(const ConnectionState&) = default;
  ConnectionState& operator=(const ConnectionState&) = default;
  // Moved, never copied, when the list of connections grows: a deque's move may allocate, and
  // running out of memory there ends the program like any allocation on the engine thread.
  ConnectionState(ConnectionState&&) noexcept = default;
  ConnectionState& operator=(ConnectionState&&) noexcept = default;
  ~ConnectionState() = default;

  ConnectionProfile profile;
  std::vector<DeviceEntry> devices;
  SchedulerStats stats;
  std::deque<FrameLogEntry> frame_log;
  std::deque<WriteLogEntry> write_log;
  std::deque<ReadLogEntry> read_log;
  ConnectionStatus status;
  std::uint64_t frame_counter = 0;
  std::uint64_t last_try_us = 0;  // when the latest connect attempt started (now_us); 0 before the first
  std::uint64_t lost_us = 0;      // when a link that was up went down; 0 until then and once it is up again
  bool polling = true;
};

struct ConnectionNotice {
  std::string connection_id;
  std::string text;
};

struct RecordingInfo {
  std::string connection_id;
  std::string folder;
  std::uint64_t started_us = 0;
  std::uint64_t readings_rows = 0;
  std::uint64_t frames_written = 0;
};

// How a simulated register's value moves on its own, once a tick (a second).
struct ValueGenerator {
  enum class Kind : std::uint32_t {
    Fixed = 0,  // the value stays
    Ramp = 1,   // rises by `parameter` per minute
    Noise = 2,  // wanders by up to `parameter` (the amplitude)
    Step = 3,   // moves by `parameter` every `count` ticks
    Sine = 4,   // a sine of amplitude `parameter` and period `count` ticks
  };
  Kind kind = Kind::Fixed;
  std::uint32_t count = 0;
  double parameter = 0;
  bool operator==(const ValueGenerator&) const = default;
};

// Faults the simulated device plays on purpose; all off at start.
struct SimulatorFaults {
  std::uint32_t delay_ms = 0;
  std::uint32_t silence_every = 0;
  std::uint8_t delay_percent = 0;
  std::uint8_t bad_crc_percent = 0;
  bool exception_03 = false;
  bool delay_on = false;
  bool silence_on = false;
  bool bad_crc_on = false;
  bool operator==(const SimulatorFaults&) const = default;
};

class ServedWatch;

struct SimulatorSnapshot {
  std::string connection_id;
  std::vector<double> values;
  std::vector<ValueGenerator> generators;
  std::optional<std::string> rtu_endpoint;
  std::optional<std::string> tcp_endpoint;
  SimulatorFaults faults;
  std::shared_ptr<const DeviceMap> map;
  std::uint64_t received = 0;
  bool running = false;
  std::uint8_t unit = 0;
  // The simulator's own: the views that draw its requests tell it so (mb/engine/served_watch.hpp).
  std::shared_ptr<ServedWatch> served_watch;
};

}  // namespace mb::engine
