#include <cmath>
#include <optional>

#include "server/subscriptions/subscription.hpp"

namespace ua::server {

namespace {

using InPlace = HeldValue::InPlace;

std::optional<double> as_number(const Scalar& s) {
  return std::visit(
      [](const auto& v) -> std::optional<double> {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_arithmetic_v<T> && !std::is_same_v<T, bool>) return static_cast<double>(v);
        else return std::nullopt;
      },
      s);
}

// Whether two elements differ by more than the deadband; non-numeric ones compare equal or not.
bool beyond_deadband(const Scalar& a, const Scalar& b, double deadband) {
  auto x = as_number(a);
  auto y = as_number(b);
  if (!x || !y) return !(a == b);
  return std::fabs(*x - *y) > deadband;
}

// Whether the values differ by more than the deadband, element by element.
bool beyond_deadband(const Variant& a, const Variant& b, double deadband) {
  if (a.type != b.type || a.values.size() != b.values.size()) return true;
  for (std::size_t i = 0; i < a.values.size(); ++i)
    if (beyond_deadband(a.values[i], b.values[i], deadband)) return true;
  return false;
}

// The parts of a value the filter reads, of a DataValue and of a value held in place (one
// scalar, never an array, so its Variant equals another's when the type and the scalar do).
StatusCode status_of(const DataValue& v) { return v.status.value_or(status::Good); }
StatusCode status_of(const InPlace& v) { return (v.present & InPlace::has_status) ? v.status : status::Good; }
bool has_value(const DataValue& v) { return v.value.has_value(); }
bool has_value(const InPlace& v) { return (v.present & InPlace::has_value) != 0; }
std::optional<DateTime> source_time(const DataValue& v) { return v.source_timestamp; }
std::optional<DateTime> source_time(const InPlace& v) {
  return (v.present & InPlace::has_source_timestamp) ? std::optional<DateTime>(v.source_timestamp) : std::nullopt;
}
bool same_value(const DataValue& a, const DataValue& b) { return *a.value == *b.value; }
bool same_value(const InPlace& a, const InPlace& b) {
  return a.type == b.type && HeldValue::scalar_of(a) == HeldValue::scalar_of(b);
}
bool beyond(const DataValue& a, const DataValue& b, double deadband) {
  return beyond_deadband(*a.value, *b.value, deadband);
}
bool beyond(const InPlace& a, const InPlace& b, double deadband) {
  return a.type != b.type || beyond_deadband(HeldValue::scalar_of(a), HeldValue::scalar_of(b), deadband);
}

template <class V>
bool passes(const ValueFilter& filter, const V& last, const V& next) {
  if (status_of(last) != status_of(next)) return true;
  if (filter.trigger == DataChangeTrigger::Status) return false;
  if (has_value(last) != has_value(next)) return true;
  if (has_value(last) && has_value(next)) {
    if (filter.deadband ? beyond(last, next, filter.absolute_deadband) : !same_value(last, next)) return true;
  }
  if (filter.trigger == DataChangeTrigger::StatusValueTimestamp) return source_time(last) != source_time(next);
  return false;
}

}  // namespace

bool passes_data_change_filter(const std::optional<DataChangeFilter>& filter, double absolute_deadband,
                               const std::optional<DataValue>& last, const DataValue& next) {
  if (!last) return true;
  return passes(value_filter_of(filter, absolute_deadband), *last, next);
}

ValueFilter value_filter_of(const std::optional<DataChangeFilter>& filter, double absolute_deadband) {
  ValueFilter out;
  if (!filter) return out;
  out.trigger = filter->trigger;
  out.deadband = filter->deadband_type != 0;
  out.absolute_deadband = absolute_deadband;
  return out;
}

bool passes_value_filter(const ValueFilter& filter, const HeldValue& last, const HeldValue& next) {
  if (!last) return true;
  const auto a = last.in_place();
  const auto b = next.in_place();
  if (a && b) return passes(filter, *a, *b);
  const auto* x = last.shared();
  const auto* y = next.shared();
  if (x && y) return passes(filter, *x, *y);
  // One of each: the held values side by side as DataValues.
  return passes(filter, last.get(), next.get());
}

}  // namespace ua::server
