// The plant's tag list.
#include "opc/engine/sim/model.hpp"

#include <cmath>
#include <limits>

namespace opc::sim {

namespace {

// Builds the fixed list of plant tags, each with its node id, sampling interval and value
// generator. build_plant_tags uses push_pump for the pumps and push_tag for the rest; push_tag
// appends a tag and returns a reference through which callers set extras such as status, age or
// write limits. wave_period gives wave tags their period: the sampling interval cut to whole
// milliseconds, at least 50, so 0 or NaN gives 50 and 100 stays 100. Huge values are capped before
// the cast, which would be undefined for them.
std::int64_t wave_period(double min_sampling_ms) {
  std::int64_t period = 0;
  if (std::isnan(min_sampling_ms)) period = 0;
  else if (min_sampling_ms >= 9.2e18) period = std::numeric_limits<std::int64_t>::max();
  else period = static_cast<std::int64_t>(min_sampling_ms);
  return period < 51 ? 50 : period;
}

constexpr TagUnit rpm{"r/min", "RPM", 0, 1800};
constexpr TagUnit amp{"A", "AMP", 0, 40};
constexpr TagUnit kpa{"kPa", "KPA", 0, 120};
constexpr TagUnit ntu{"NTU", "NTU", 0, 5};
constexpr TagUnit mgl{"mg/L", "M1", 0, 5};
constexpr TagUnit percent{"%", "P1", 0, 100};
constexpr TagUnit metre{"m", "MTR", 0, 8};
constexpr TagUnit cubic{"m³", "MTQ", 0, 2400};
constexpr TagUnit flow{"m³/h", "MQH", 0, 900};
constexpr TagUnit bar{"bar", "BAR", 0, 10};

// Must agree with the codes spelled out in the FaultCode description in push_pump.
const std::vector<EnumEntry> fault_codes{{0, "none"}, {12, "overcurrent"}, {31, "dry run"}};
// In an OPC UA status code the top two bits give the severity: 10 here is bad, 01 in the next
// constant is uncertain.
constexpr std::uint32_t bad_sensor_failure = 0x808C0000;
constexpr std::uint32_t uncertain_last_usable = 0x40900000;

// Adds five tags for one pump. Pump 0 is P101 and any other number P102; only pump 0 has its speed
// marked as historizing.
void push_pump(std::vector<PlantTag>& tags, std::uint16_t ns, std::uint8_t pump, double setpoint) {
  const std::string_view path = pump == 0 ? "Intake.P101" : "Intake.P102";
  auto& speed = push_tag(tags, ns, path, false, "Speed", TagValueType::Double, PumpWave{pump, 1462.0, 18.0, 23.0, 3.0},
                         100, rpm, "Shaft speed from the drive.");
  // Set before the next push_tag, which may grow the vector and leave the reference dangling.
  speed.historizing = pump == 0;
  push_tag(tags, ns, path, false, "SpeedSetpoint", TagValueType::Double, Setpoint{setpoint}, 0, rpm,
           "Speed setpoint sent to the drive.")
      .writable = true;
  push_tag(tags, ns, path, false, "MotorCurrent", TagValueType::Float, PumpWave{pump, 21.4, 0.9, 7.0, 0.6}, 50, amp, "");
  push_tag(tags, ns, path, false, "Running", TagValueType::Boolean, PumpFlag{pump}, 100, std::nullopt, "")
      .initial_age_ms = 10'800'000;
  push_tag(tags, ns, path, false, "FaultCode", TagValueType::UInt16, Constant{0}, 100, std::nullopt,
           "0 none, 12 overcurrent, 31 dry run")
      .enum_values = fault_codes;
  // Covers exactly the five tags pushed above, 74 seconds each. The 5 has to follow when a tag is
  // added or removed; with fewer than five tags the subtraction would wrap around.
  for (std::size_t i = tags.size() - 5; i < tags.size(); ++i) tags[i].source_lag_ms = 74'000;
}

}  // namespace

// The returned reference is good until the next push onto tags, unless the capacity was reserved
// beforehand.
PlantTag& push_tag(std::vector<PlantTag>& tags, std::uint16_t ns, std::string_view path, bool organized,
                   std::string_view browse_name, TagValueType type, TagGenerator generator, double min_sampling_ms,
                   std::optional<TagUnit> unit, std::string_view description) {
  PlantTag tag;
  // Path and browse name form the string node id: Intake.P101 and Speed give Intake.P101.Speed,
  // with Intake.P101 as the parent id. Two tags with the same path and name would get the same id.
  tag.name = std::string(path) + "." + std::string(browse_name);
  tag.node_id = ua::NodeId(ns, ua::String(tag.name));
  tag.parent = ua::NodeId(ns, ua::String(std::string(path)));
  tag.browse_name = browse_name;
  tag.description = description;
  tag.unit = unit;
  tag.min_sampling_ms = min_sampling_ms;
  tag.organized = organized;
  tag.value_type = type;
  // Waves follow the sampling interval and hour counters tick at 1000 ms; the other generators
  // keep the default period of PlantTag.
  if (std::holds_alternative<Wave>(generator) || std::holds_alternative<PumpWave>(generator))
    tag.period_ms = wave_period(min_sampling_ms);
  else if (std::holds_alternative<HourCounter>(generator))
    tag.period_ms = 1000;
  tag.generator = generator;
  tags.push_back(std::move(tag));
  return tags.back();
}

std::vector<PlantTag> build_plant_tags(std::uint16_t ns) {
  std::vector<PlantTag> tags;
  // The exact total: 10 pump tags, 8 for the filters, 3 for dosing, 2 for storage and 3 for the
  // remote unit.
  tags.reserve(26);
  push_pump(tags, ns, 0, 1460.0);
  push_pump(tags, ns, 1, 0.0);
  for (std::uint8_t filter = 0; filter < 2; ++filter) {
    const std::string_view path = filter == 0 ? "Filtration.F201" : "Filtration.F202";
    push_tag(tags, ns, path, false, "DifferentialPressure", TagValueType::Double,
             Wave{filter == 0 ? 38.2 : 44.6, 0.7, 40.0, 0.3}, 100, kpa, "");
    if (filter == 0) {
      push_tag(tags, ns, path, false, "Turbidity", TagValueType::Double, Wave{0.12, 0.02, 30.0, 0.01}, 100, ntu, "");
    } else {
      // The second filter's turbidity is a constant 0 with a bad status, so clients have a failed
      // sensor to show beside the working one on F201.
      push_tag(tags, ns, path, false, "Turbidity", TagValueType::Double, Constant{0.0}, 100, ntu, "").status =
          bad_sensor_failure;
    }
    push_tag(tags, ns, path, false, "BackwashActive", TagValueType::Boolean, BackwashFlag{filter}, 100, std::nullopt,
             "");
    push_tag(tags, ns, path, false, "RunHours", TagValueType::UInt32,
             HourCounter{filter == 0 ? 18342.0 : 17990.0}, 1000, std::nullopt, "");
  }
  push_tag(tags, ns, "Dosing", true, "ChlorineResidual", TagValueType::Double, Wave{0.84, 0.05, 60.0, 0.01}, 100, mgl,
           "Free chlorine after the contact tank.");
  auto& dosing = push_tag(tags, ns, "Dosing", true, "DosingSetpoint", TagValueType::Double, Setpoint{1.2}, 0, mgl,
                          "Chlorine dosing setpoint. The controller limits it to 0.2-2.0 mg/L.");
  dosing.writable = true;
  // The same range as in the description; the starting value 1.2 lies inside it.
  dosing.write_limits = std::pair{0.2, 2.0};
  push_tag(tags, ns, "Dosing", true, "PumpStroke", TagValueType::Double, Wave{42.0, 3.0, 25.0, 0.5}, 100, percent, "");
  push_tag(tags, ns, "Storage.T301", false, "Level", TagValueType::Double, Wave{7.05, 0.17, 900.0, 0.004}, 100, metre,
           "Treated water level, radar.")
      .historizing = true;
  push_tag(tags, ns, "Storage.T301", false, "Volume", TagValueType::Double, Wave{2115.0, 51.0, 900.0, 1.0}, 100, cubic,
           "");
  auto& outlet = push_tag(tags, ns, "Devices.RTU7", false, "OutletFlow", TagValueType::Double, Constant{412.6}, 100,
                          flow, "Read through the radio gateway.");
  outlet.status = uncertain_last_usable;
  // 372 seconds, or 6 minutes 12: both outlet values start out old as well as uncertain, in
  // keeping with the Online tag below, which is constant 0.
  outlet.initial_age_ms = 372'000;
  auto& pressure = push_tag(tags, ns, "Devices.RTU7", false, "OutletPressure", TagValueType::Double, Constant{3.42},
                            100, bar, "");
  pressure.status = uncertain_last_usable;
  pressure.initial_age_ms = 372'000;
  push_tag(tags, ns, "Devices.RTU7", false, "Online", TagValueType::Boolean, Constant{0}, 1000, std::nullopt, "");
  return tags;
}

// The index maps a node id to a position in tags, so the two must be kept in step when either
// changes. An unknown id gives null, which callers have to test for.
const PlantTag* PlantModel::tag(const ua::NodeId& id) const {
  auto it = tag_index.find(id);
  return it == tag_index.end() ? nullptr : &tags[it->second];
}

}  // namespace opc::sim
