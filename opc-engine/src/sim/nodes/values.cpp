// Value generation: noise, tag values, the fault effects on the write path and the step.
#include "opc/engine/sim/values.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "opc/nodeid/node_id.hpp"

namespace opc::sim {

namespace {

// Computes tag values as functions of a time and a plant state, then puts them where clients can
// read them. A step in sim_generate_values ends expired backwashes, copies the live state,
// evaluates the tags that are due and hands them to apply_tag_values, which applies the active
// faults, fills the node store and notifies subscribers. History is appended last, once per newly
// reached second. The live, space and history mutexes are taken one after another and are not
// nested here.
constexpr std::uint32_t bad_sensor_failure = 0x808C0000;
constexpr std::uint32_t value_attribute = 13;

// The SplitMix64 finishing steps: shifts and odd multipliers spread a change in one input bit over
// the whole word, so neighbouring times give unrelated noise.
std::uint64_t split_mix_finish(std::uint64_t x) {
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
  return x ^ (x >> 31);
}

}  // namespace

// Goes through the engine's own NodeId so that node_id_text makes the text. tag_noise hashes that
// text, so a change in its form changes the noise of the tags.
std::string node_key_text(const ua::NodeId& id) {
  opc::NodeId n;
  n.namespace_index = id.namespace_index;
  if (auto* s = std::get_if<ua::String>(&id.identifier)) n.identifier = opc::Identifier{std::in_place_index<1>, s->str()};
  else if (auto* v = std::get_if<std::uint32_t>(&id.identifier)) n.identifier = *v;
  return node_id_text(n);
}

namespace {

// A sine around base plus noise centred on zero, at most half of `noise` either way. With base 10,
// amplitude 2, period_s 60 and t 15000 the angle is pi/2, giving 12 before noise. period_s must
// not be zero, as it divides.
double wave(double base, double amplitude, double period_s, double noise, const PlantTag& tag, std::int64_t t) {
  const double angle = 2.0 * std::numbers::pi * static_cast<double>(t) / (1000.0 * period_s);
  return base + amplitude * std::sin(angle) + noise * (tag_noise(tag, t) - 0.5);
}

// An index outside the two slots reads as off instead of reaching past the array.
double flag(const std::array<bool, 2>& flags, std::uint8_t i) { return i < 2 && flags[i] ? 1.0 : 0.0; }

template <class T>
T clamp_truncate(double v, double high) {
  // Both range checks come before the cast, because converting a NaN or out-of-range double to an
  // integer is undefined. For 16 bits 70000 becomes 65535, 12.9 becomes 12 and -3 becomes 0.
  if (std::isnan(v) || v <= 0) return 0;
  if (v >= high) return static_cast<T>(high);
  return static_cast<T>(v);
}

}  // namespace

double tag_noise(const PlantTag& tag, std::int64_t t) {
  // FNV-1a over the key text. The unsigned char keeps bytes above 127 from being sign-extended
  // before the xor.
  std::uint64_t h = 0xCBF29CE484222325ULL;
  for (unsigned char c : node_key_text(tag.node_id)) {
    h ^= c;
    h *= 0x100000001B3ULL;
  }
  const std::uint64_t seed = h * 0xA24BAED4963EE407ULL;
  const std::uint64_t x = split_mix_finish((seed ^ static_cast<std::uint64_t>(t)) + 0x9E3779B97F4A7C15ULL);
  // The top 53 bits fit a double exactly, so scaling by 2^-53 gives a value from 0 up to but not
  // including 1.
  return static_cast<double>(x >> 11) * 0x1.0p-53;
}

// Nothing is remembered between calls: the same tag, time and state give the same value. Pump and
// backwash flags come from `state` even when t lies in the past.
double tag_value_at(const PlantTag& tag, std::int64_t t, const PlantState& state) {
  return std::visit(
      [&](const auto& g) -> double {
        using G = std::decay_t<decltype(g)>;
        if constexpr (std::is_same_v<G, Wave>) {
          return wave(g.base, g.amplitude, g.period_s, g.noise, tag, t);
        } else if constexpr (std::is_same_v<G, PumpWave>) {
          // A stopped pump reads exactly 0, without base or noise.
          if (flag(state.running, g.pump) == 0) return 0.0;
          return wave(g.base, g.amplitude, g.period_s, g.noise, tag, t);
        } else if constexpr (std::is_same_v<G, PumpFlag>) {
          return flag(state.running, g.pump);
        } else if constexpr (std::is_same_v<G, BackwashFlag>) {
          return flag(state.backwash, g.filter);
        } else if constexpr (std::is_same_v<G, HourCounter>) {
          // Times before the start count as zero, and the integer division adds whole hours only:
          // 5,400,000 ms adds 1.
          const std::int64_t since = t > state.start_ms ? t - state.start_ms : 0;
          return g.base_hours + static_cast<double>(since / 3'600'000);
        } else {
          return g.value;
        }
      },
      tag.generator);
}

ua::Variant tag_variant(const PlantTag& tag, double v) {
  using ua::BuiltinType;
  switch (tag.value_type) {
    case TagValueType::Double: return ua::Variant(BuiltinType::Double, v);
    case TagValueType::Float: return ua::Variant(BuiltinType::Float, static_cast<float>(v));
    case TagValueType::Boolean: return ua::Variant(BuiltinType::Boolean, v != 0);
    case TagValueType::UInt16: return ua::Variant(BuiltinType::UInt16, clamp_truncate<std::uint16_t>(v, 65535.0));
    case TagValueType::UInt32:
      return ua::Variant(BuiltinType::UInt32, clamp_truncate<std::uint32_t>(v, 4294967295.0));
  }
  return ua::Variant(BuiltinType::Double, v);
}

ua::DataValue tag_data_value(const PlantTag& tag, std::int64_t value_time, std::int64_t server_time,
                             const PlantState& state) {
  ua::DataValue d;
  d.value = tag_variant(tag, tag_value_at(tag, value_time, state));
  d.status = tag.status;
  // The lag moves only the reported source time; the value itself was computed for value_time.
  d.source_timestamp = unix_ms_to_date_time(value_time - tag.source_lag_ms);
  d.server_timestamp = unix_ms_to_date_time(server_time);
  return d;
}

ValueList generated_values_at(const std::vector<PlantTag>& tags, std::int64_t t, const PlantState& state) {
  ValueList out;
  for (const auto& tag : tags)
    if (tag.period_ms > 0) out.emplace_back(tag.node_id, tag_data_value(tag, t, t, state));
  return out;
}

// Takes the list by value because it edits the entries and finally moves them out. Faults touch
// only ids that the model knows as tags.
void apply_tag_values(const PlantModel& model, ua::server::SharedNodeStore& space,
                      ua::server::SubscriptionNotifier* notifier, ValueList values) {
  if (!model.tag_index.empty() && model.faults) {
    for (auto& [id, value] : values) {
      const PlantTag* tag = model.tag(id);
      if (!tag) continue;
      const std::uint16_t bits = model.faults->bits.load();
      if ((bits & (1u << static_cast<unsigned>(SimulatorFault::SensorFailure))) &&
          tag->name == "Filtration.F201.Turbidity")
        value.status = bad_sensor_failure;
      if (bits & (1u << static_cast<unsigned>(SimulatorFault::FrozenTimestamps))) {
        const auto frozen_ms = static_cast<std::int64_t>(model.faults->frozen_at_ms.load());
        const std::int64_t frozen = unix_ms_to_date_time(frozen_ms - tag->source_lag_ms);
        // Caps the source time at the frozen moment, less the tag's lag. Earlier times stay as
        // they are, a missing one is filled in, and the server timestamp keeps running.
        if (!value.source_timestamp || *value.source_timestamp > frozen) value.source_timestamp = frozen;
      }
    }
  }
  {
    std::unique_lock lock(space.mutex);
    for (const auto& [id, value] : values) {
      ua::server::Node* node = space.store.find_mut(id);
      // Copied, not moved, since the notifier loop below still needs the value.
      if (node && node->node_class == ua::NodeClass::Variable) node->value = value;
    }
  }
  if (!notifier) return;
  for (auto& [id, value] : values) notifier->notify(id, value_attribute, std::move(value));
}

// Times are rounded down to a 50 ms grid: now 1234567 gives tick 24691, t 1234550 and second
// 1234000. `force` ignores whether a tag is due, but not the minimum period.
void sim_generate_values(PlantModel& model, ua::server::SharedNodeStore& space,
                         ua::server::SubscriptionNotifier* notifier, std::int64_t now, bool force) {
  ValueList values;
  const std::int64_t tick = now / 50;
  const std::int64_t t = tick * 50;
  const std::int64_t second = t - t % 1000;
  std::optional<std::int64_t> old_mark;
  PlantState state;
  {
    std::lock_guard lock(model.live_mutex);
    const std::int64_t mono = model.clock ? model.clock->monotonic_ms() : 0;
    for (std::size_t f = 0; f < 2; ++f) {
      auto& end = model.live.backwash_end[f];
      if (!end || *end > mono) continue;
      end.reset();
      model.live.plant.backwash[f] = false;
      const PlantTag& tag = model.tags.at(model.backwash_tags[f]);
      // Evaluated after the flag is cleared and queued directly, so the end of a backwash is
      // published without waiting for the tag's period.
      values.emplace_back(tag.node_id, tag_data_value(tag, now, now, model.live.plant));
    }
    // Moving the mark under the lock lets only one caller claim a given span of seconds for
    // history.
    if (second > model.live.history_mark_ms) {
      old_mark = model.live.history_mark_ms;
      model.live.history_mark_ms = second;
    }
    // A copy, so the evaluation below runs without holding live_mutex.
    state = model.live.plant;
  }
  for (const auto& tag : model.tags) {
    // Also keeps `every` at 1 or more, so the modulo below cannot divide by zero. A period of 120
    // gives 2, that is every 100 ms.
    if (tag.period_ms < 50) continue;
    const std::int64_t every = tag.period_ms / 50;
    if (force || tick % every == 0) values.emplace_back(tag.node_id, tag_data_value(tag, t, t, state));
  }
  apply_tag_values(model, space, notifier, std::move(values));
  if (!old_mark) return;
  std::unique_lock lock(model.history_mutex);
  // Resumes one second after the old mark but goes back an hour at most: mark 1000 and second 4000
  // fill 2000, 3000 and 4000.
  const std::int64_t from = std::max(*old_mark, second - 3'600'000) + 1000;
  for (auto& [position, ring] : model.history) {
    const PlantTag& tag = model.tags.at(position);
    for (std::int64_t s = from; s <= second; s += 1000) ring.push_back(tag_data_value(tag, s, s, state));
    while (ring.size() > history_ring_size) ring.pop_front();
  }
}

}  // namespace opc::sim
