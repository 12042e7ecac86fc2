// Writes of the three setpoints.
#include <cmath>

#include "opc/engine/sim/plant_node_manager.hpp"
#include "opc/engine/sim/plant_services.hpp"
#include "opc/engine/sim/values.hpp"
#include "ua/server/status_codes.hpp"

namespace opc::sim {

namespace {

namespace status = ua::status;
// Handles a batch of writes in which each item succeeds or fails by itself. Under the space lock
// an item passes a chain of checks, the first failing one setting its result, and an accepted
// value is stored in the node and collected. Subscribers are notified from that collection once
// the lock is released.
constexpr ua::StatusCode good_clamped = 0x00300000;
constexpr std::uint32_t value_attribute = 13;

// Has to agree with the types tag_variant produces, so that a written value has the same type as a
// generated one.
ua::BuiltinType builtin_of(TagValueType t) {
  switch (t) {
    case TagValueType::Double: return ua::BuiltinType::Double;
    case TagValueType::Float: return ua::BuiltinType::Float;
    case TagValueType::Boolean: return ua::BuiltinType::Boolean;
    case TagValueType::UInt16: return ua::BuiltinType::UInt16;
    case TagValueType::UInt32: return ua::BuiltinType::UInt32;
  }
  return ua::BuiltinType::Double;
}

}  // namespace

void write_plant_values(PlantNodeManager& manager, const ua::server::RequestContext& ctx,
                        std::span<ua::server::WriteItem> items) {
  const PlantModel& model = manager.model();
  auto& space = manager.address_space();
  ValueList written;
  {
    std::unique_lock lock(space.mutex);
    for (auto& item : items) {
      const ua::WriteValue& w = *item.request;
      ua::server::Node* node = space.store.find_mut(w.node_id);
      if (!node) {
        *item.result = status::BadNodeIdUnknown;
        continue;
      }
      if (const ua::StatusCode s = manager.validate_write(ctx, *node, w); s != status::Good) {
        *item.result = s;
        continue;
      }
      const PlantTag* tag = model.tag(w.node_id);
      if (!tag || w.attribute_id != value_attribute || !tag->writable) {
        *item.result = status::BadNotWritable;
        continue;
      }
      if (!w.index_range.is_null()) {
        *item.result = status::BadIndexRangeInvalid;
        continue;
      }
      if (!w.value.value) {
        *item.result = status::BadTypeMismatch;
        continue;
      }
      const ua::Variant& v = *w.value.value;
      // The type must match exactly, with no numeric conversion, and an array is refused even if
      // it holds one element.
      if (v.is_array || v.type != builtin_of(tag->value_type) || v.values.size() != 1) {
        *item.result = status::BadTypeMismatch;
        continue;
      }
      ua::Variant accepted = v;
      ua::StatusCode outcome = status::Good;
      if (const double* d = v.get<double>()) {
        // A NaN would pass through std::max and std::min unchanged and be stored, so it is refused
        // before the clamp.
        if (std::isnan(*d)) {
          *item.result = status::BadOutOfRange;
          continue;
        }
        if (tag->write_limits) {
          // With limits 0 and 10, writing 12.5 stores 10 and returns good_clamped, while writing
          // 10 returns plain Good.
          const double clamped = std::min(std::max(*d, tag->write_limits->first), tag->write_limits->second);
          if (clamped != *d) outcome = good_clamped;
          accepted = ua::Variant(ua::BuiltinType::Double, clamped);
        }
      }
      const std::int64_t now = model.clock ? model.clock->wall_ms() : 0;
      ua::DataValue stored;
      stored.value = std::move(accepted);
      stored.status = status::Good;
      // A SourceTimestamp the client sends is the value's own and is kept, with its picoseconds.
      if (w.value.source_timestamp) {
        stored.source_timestamp = w.value.source_timestamp;
        stored.source_picoseconds = w.value.source_picoseconds;
      } else {
        // Uses the same lag as generated values, so both kinds of source time are comparable.
        stored.source_timestamp = unix_ms_to_date_time(now - tag->source_lag_ms);
      }
      stored.server_timestamp = unix_ms_to_date_time(now);
      // The node gets a copy because `stored` is moved into the notification list below.
      node->value = stored;
      *item.result = outcome;
      written.emplace_back(w.node_id, std::move(stored));
    }
  }
  // The lock's scope has ended here, so the notifier runs without holding the space mutex.
  if (auto* notifier = manager.notifier())
    for (auto& [id, value] : written) notifier->notify(id, value_attribute, std::move(value));
}

}  // namespace opc::sim
