#pragma once
// The water plant's 26 tags with their generators, units and fixed faults, and the model a
// plant node manager keeps: the tags, the live state behind its mutex and the history rings
// behind their lock.
#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "opc/engine/sim/clock.hpp"
#include "opc/engine/sim/faults.hpp"
#include "ua/server/type_tree.hpp"
#include "ua/types/data_value.hpp"

namespace opc::sim {

struct Wave {
  double base = 0, amplitude = 0, period_s = 0, noise = 0;
};
// The wave of one pump, 0 while that pump stands still.
struct PumpWave {
  std::uint8_t pump = 0;
  double base = 0, amplitude = 0, period_s = 0, noise = 0;
};
struct PumpFlag {
  std::uint8_t pump = 0;
};
struct BackwashFlag {
  std::uint8_t filter = 0;
};
// Grows by one each full hour after start.
struct HourCounter {
  double base_hours = 0;
};
struct Constant {
  double value = 0;
};
// Its initial value; afterwards only client writes change it.
struct Setpoint {
  double value = 0;
};
using TagGenerator = std::variant<Wave, PumpWave, PumpFlag, BackwashFlag, HourCounter, Constant, Setpoint>;

enum class TagValueType : std::uint8_t { Double = 0, Float = 1, Boolean = 2, UInt16 = 3, UInt32 = 4 };

struct TagUnit {
  std::string_view symbol;  // "r/min"
  std::string_view code;    // UNECE common code, "RPM"
  double range_low = 0, range_high = 0;
};

struct EnumEntry {
  std::int64_t value = 0;
  std::string_view name;
};

struct PlantTag {
  std::optional<std::pair<double, double>> write_limits;
  TagGenerator generator;
  std::string name;  // "Intake.P101.Speed"
  ua::NodeId node_id;
  ua::NodeId parent;
  std::string_view browse_name;
  std::string_view description;
  std::vector<EnumEntry> enum_values;
  std::optional<TagUnit> unit;
  double min_sampling_ms = 0;
  std::int64_t source_lag_ms = 0;
  std::int64_t initial_age_ms = 0;
  std::int64_t period_ms = 0;
  std::uint32_t status = 0;
  bool organized = false;
  bool historizing = false;
  bool writable = false;
  TagValueType value_type = TagValueType::Double;
};

// Appends a tag (no write limits, lag and age 0, status Good, neither historizing nor writable)
// and returns it. Waves are generated at their minimum sampling interval, never faster than
// 50 ms; hour counters every second; everything else never.
PlantTag& push_tag(std::vector<PlantTag>& tags, std::uint16_t ns, std::string_view path, bool organized,
                   std::string_view browse_name, TagValueType type, TagGenerator generator, double min_sampling_ms,
                   std::optional<TagUnit> unit, std::string_view description);

// The 26 tags in their fixed order, NodeIds in namespace `ns`.
std::vector<PlantTag> build_plant_tags(std::uint16_t ns);

// What every value computation is given: the model's start and the four flags.
struct PlantState {
  std::int64_t start_ms = 0;
  std::array<bool, 2> running{};   // P101, P102
  std::array<bool, 2> backwash{};  // F201, F202
};

struct LiveState {
  std::array<std::optional<std::int64_t>, 2> backwash_end;  // monotonic ms, F201 then F202
  PlantState plant;
  std::int64_t history_mark_ms = 0;  // the last whole second the rings are filled to
  std::uint32_t backwash_sequence = 4182;
};

inline constexpr std::size_t history_ring_size = 3600;
// Tag position to its ring, oldest first, one value per whole second.
using HistoryRings = std::map<std::size_t, std::deque<ua::DataValue>>;

struct PlantModel {
  std::vector<PlantTag> tags;
  std::unordered_map<ua::NodeId, std::size_t, ua::server::NodeIdHash> tag_index;
  std::shared_ptr<FaultState> faults;
  std::array<std::size_t, 2> running_tags{3, 8};
  std::array<std::size_t, 2> backwash_tags{12, 16};
  // Only under `live_mutex`.
  mutable std::mutex live_mutex;
  LiveState live;
  // Written by the generation step, read by history reads.
  mutable std::shared_mutex history_mutex;
  HistoryRings history;
  // Every "now" of the plant.
  std::shared_ptr<SimClock> clock;

  const PlantTag* tag(const ua::NodeId& id) const;
};

}  // namespace opc::sim
