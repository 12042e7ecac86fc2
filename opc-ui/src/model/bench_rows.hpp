#pragma once
// The simulator page's rows: one per simulated variable, from its fields and its current value.
#include <string>

#include "opc/engine/sim/model.hpp"
#include "model/model.hpp"

namespace opc::ui {

// How the simulator makes the value: "sine 1460 ±12.5 / 60 s + noise 0.25", "Start and Stop" ...
std::string bench_generator_text(const sim::TagGenerator& generator);

// "true"/"false", the digits of an unsigned value, exactly two decimals for Float and Double,
// "-" without a value.
std::string bench_value_text(const ua::Variant* value);

// The row of one variable; `value` is none when the node is missing or not a variable.
BenchRow bench_row(const sim::PlantTag& tag, const ua::DataValue* value);

}  // namespace opc::ui
