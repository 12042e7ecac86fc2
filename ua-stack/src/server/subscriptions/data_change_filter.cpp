#include <cmath>
#include <optional>

#include "server/subscriptions/subscription.hpp"

namespace ua::server {

namespace {

std::optional<double> as_number(const Scalar& s) {
  return std::visit(
      [](const auto& v) -> std::optional<double> {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_arithmetic_v<T> && !std::is_same_v<T, bool>) return static_cast<double>(v);
        else return std::nullopt;
      },
      s);
}

// Whether the values differ by more than the deadband; non-numeric elements compare equal or not.
bool beyond_deadband(const Variant& a, const Variant& b, double deadband) {
  if (a.type != b.type || a.values.size() != b.values.size()) return true;
  for (std::size_t i = 0; i < a.values.size(); ++i) {
    auto x = as_number(a.values[i]);
    auto y = as_number(b.values[i]);
    if (!x || !y) {
      if (!(a.values[i] == b.values[i])) return true;
      continue;
    }
    if (std::fabs(*x - *y) > deadband) return true;
  }
  return false;
}

}  // namespace

bool passes_data_change_filter(const std::optional<DataChangeFilter>& filter, double absolute_deadband,
                               const std::optional<DataValue>& last, const DataValue& next) {
  if (!last) return true;
  const auto trigger = filter ? filter->trigger : DataChangeTrigger::StatusValue;
  if (last->status.value_or(status::Good) != next.status.value_or(status::Good)) return true;
  if (trigger == DataChangeTrigger::Status) return false;
  const bool deadband = filter && filter->deadband_type != 0;
  if (last->value.has_value() != next.value.has_value()) return true;
  if (last->value && next.value) {
    if (deadband ? beyond_deadband(*last->value, *next.value, absolute_deadband) : !(*last->value == *next.value))
      return true;
  }
  if (trigger == DataChangeTrigger::StatusValueTimestamp) return last->source_timestamp != next.source_timestamp;
  return false;
}

}  // namespace ua::server
