// Start, Stop and StartBackwash.
#include "opc/engine/sim/plant_node_manager.hpp"
#include "opc/engine/sim/plant_services.hpp"
#include "opc/engine/sim/values.hpp"
#include "ua/server/status_codes.hpp"
#include "ua/server/variant_conversion.hpp"

namespace opc::sim {

namespace {

using ua::BuiltinType;
namespace status = ua::status;

// Carries out Start, Stop and StartBackwash on the live model. call_plant_methods looks up each
// method id in the table made during the build and passes the item to pump_call or backwash_call,
// which check the arguments, change the live state under live_mutex and add the flag's new value
// to a shared list. That list is applied once, after the whole batch. as_type hands back a scalar
// that already has the wanted type and leaves other values to convert_variant.
std::optional<ua::Variant> as_type(const ua::Variant& v, BuiltinType type) {
  if (v.type == type && !v.is_array) return v;
  return ua::server::convert_variant(v, type);
}

// Starting a running pump or stopping a stopped one succeeds too, but publishes nothing.
void pump_call(PlantModel& model, PlantMethod kind, std::uint8_t index, std::int64_t now, ua::CallMethodResult& result,
               std::size_t given, ValueList& changed) {
  if (given > 0) {
    result.status_code = status::BadTooManyArguments;
    return;
  }
  const bool running = kind == PlantMethod::Start;
  // Set only when the pump really changed. Being a copy, it lets the tag value be computed after
  // the lock is released.
  std::optional<PlantState> state;
  {
    std::lock_guard lock(model.live_mutex);
    if (model.live.plant.running[index] != running) {
      model.live.plant.running[index] = running;
      state = model.live.plant;
    }
  }
  if (state) {
    const PlantTag& tag = model.tags.at(model.running_tags[index]);
    changed.emplace_back(tag.node_id, tag_data_value(tag, now, now, *state));
  }
  result.output_arguments = ua::Array<ua::Variant>();
  result.status_code = status::Good;
}

void backwash_call(PlantModel& model, std::uint8_t index, std::int64_t now, const ua::CallMethodRequest& request,
                   ua::CallMethodResult& result, ValueList& changed) {
  const auto& in = request.input_arguments;
  if (in.size() < 2) {
    result.status_code = status::BadArgumentsMissing;
    return;
  }
  if (in.size() > 2) {
    result.status_code = status::BadTooManyArguments;
    return;
  }
  // Both arguments are checked before refusing, so the caller gets one code for each: 100 with a
  // valid flag yields BadOutOfRange and Good, under an overall BadInvalidArgument.
  ua::StatusCode r1 = status::Good, r2 = status::Good;
  std::uint16_t duration = 0;
  if (auto d = as_type(in[0], BuiltinType::UInt16); d && d->get<std::uint16_t>()) {
    duration = *d->get<std::uint16_t>();
    if (duration < 120 || duration > 900) r1 = status::BadOutOfRange;
  } else {
    r1 = status::BadTypeMismatch;
  }
  if (auto b = as_type(in[1], BuiltinType::Boolean); !b || !b->get<bool>()) r2 = status::BadTypeMismatch;
  if (r1 != status::Good || r2 != status::Good) {
    result.input_argument_results = ua::Array<ua::StatusCode>({r1, r2});
    result.status_code = status::BadInvalidArgument;
    return;
  }
  std::uint32_t id = 0;
  PlantState state;
  {
    std::lock_guard lock(model.live_mutex);
    // A backwash on either filter blocks a new one, including on the same filter. The test and the
    // change share one lock, so two concurrent calls cannot both start.
    if (model.live.plant.backwash[0] || model.live.plant.backwash[1]) {
      result.input_argument_results = ua::Array<ua::StatusCode>({status::Good, status::Good});
      result.status_code = status::BadInvalidArgument;
      return;
    }
    model.live.plant.backwash[index] = true;
    // The end is kept in monotonic milliseconds, so setting the wall clock does not move it; 120 s
    // ends 120000 ms from now.
    model.live.backwash_end[index] = (model.clock ? model.clock->monotonic_ms() : 0) + 1000 * std::int64_t{duration};
    id = model.live.backwash_sequence++;
    state = model.live.plant;
  }
  const PlantTag& tag = model.tags.at(model.backwash_tags[index]);
  changed.emplace_back(tag.node_id, tag_data_value(tag, now, now, state));
  result.output_arguments = ua::Array<ua::Variant>({ua::Variant(BuiltinType::UInt32, id)});
  result.status_code = status::Good;
}

}  // namespace

void call_plant_methods(PlantNodeManager& manager, const ua::server::RequestContext&,
                        std::span<ua::server::CallItem> items) {
  PlantModel& model = manager.model();
  ValueList changed;
  for (auto& item : items) {
    const std::int64_t now = model.clock ? model.clock->wall_ms() : 0;
    auto& result = *item.result;
    auto it = manager.methods().find(item.request->method_id);
    // An unknown method fails only its own item, and the rest of the batch still runs.
    if (it == manager.methods().end()) {
      result.status_code = status::BadMethodInvalid;
      continue;
    }
    const auto [kind, index] = it->second;
    if (kind == PlantMethod::StartBackwash) backwash_call(model, index, now, *item.request, result, changed);
    else pump_call(model, kind, index, now, result, item.request->input_arguments.size(), changed);
  }
  apply_tag_values(model, manager.address_space(), manager.notifier(), std::move(changed));
}

}  // namespace opc::sim
