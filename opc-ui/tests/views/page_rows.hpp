/*
 * Builds model rows, histories and subscriptions in memory, so page tests can draw them without a
 * server. Rows go into a subscription, and a history is attached to a row by the test itself.
 */
#pragma once
// Rows and subscriptions for the page tests: a numeric, string or labelled item with its
// handle, status, unit and sample history.
#include <memory>
#include <string>
#include <vector>

#include "opc/codec/status_codes.hpp"
#include "model/model.hpp"

namespace opc::ui::views::testing {

// The lookup's result is dereferenced during static initialization, so the name has to be one it
// knows.
inline const std::uint32_t sensor_failure = *status_code_by_name("Bad_SensorFailure");

inline SubscriptionRow number_row(std::uint32_t handle, std::string name, double value, std::string unit = {},
                                  std::uint32_t status = 0) {
  SubscriptionRow r;
  r.handle = handle;
  r.display_name = std::move(name);
  r.unit = std::move(unit);
  r.value = VariantValue::scalar(WireValue::make<WireValue::Double>(value));
  r.status = status;
  // Reads the row's own copy, because `name` was moved from above; "Speed" gives
  // ns=2;s=Line1.Speed.
  r.node = NodeId::string(2, "Line1." + r.display_name);
  r.revision = 1;
  return r;
}

inline SubscriptionRow text_row(std::uint32_t handle, std::string name, std::string text) {
  SubscriptionRow r;
  r.handle = handle;
  r.display_name = std::move(name);
  r.value = VariantValue::scalar(WireValue::make<WireValue::String>(std::move(text)));
  r.node = NodeId::string(2, "Line1." + r.display_name);
  r.revision = 1;
  return r;
}

inline History history_of(std::vector<Sample> samples) {
  return std::make_shared<const std::vector<Sample>>(std::move(samples));
}

// The default id 7 is the one the page tests open, as in {"line1", 7}.
inline SubscriptionModel subscription_of(std::vector<SubscriptionRow> rows, std::uint32_t id = 7) {
  SubscriptionModel s;
  s.name = "Project tags";
  s.id = id;
  s.rows = std::move(rows);
  return s;
}

}  // namespace opc::ui::views::testing
