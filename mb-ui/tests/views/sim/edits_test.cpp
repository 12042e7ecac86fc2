// Simulator register edits: typed values, parameter texts and picks as engine commands.
#include <gtest/gtest.h>

#include "views/sim/edits.hpp"

namespace mb::ui {
namespace {

using Kind = engine::ValueGenerator::Kind;
using Commands = std::vector<std::string>;

// The commands as text, so a table can spell them.
std::string text_of(const engine::ModbusEngineCommand& command) {
  // get_if returns null when the variant holds another command, so the kinds are tried in turn.
  // to_string prints a double with six decimals, so 10 becomes "sim #3 = 10.000000", and
  // differences smaller than that do not show in a comparison.
  if (const auto* v = std::get_if<engine::cmd::SetSimulatorValue>(&command)) {
    return v->id + " #" + std::to_string(v->register_index) + " = " + std::to_string(v->value);
  }
  // The generator kind is printed as its enum number, followed by the count in seconds and the
  // parameter.
  if (const auto* g = std::get_if<engine::cmd::SetSimulatorGenerator>(&command)) {
    return g->id + " #" + std::to_string(g->register_index) + " gen " + std::to_string(static_cast<int>(g->generator.kind)) +
           " " + std::to_string(g->generator.count) + " " + std::to_string(g->generator.parameter);
  }
  // Any other command becomes a text that no expected list contains, so a stray command makes the
  // comparison fail.
  return "other";
}
// Keeps a refusal apart from an empty list: nullopt means the text was not accepted, while an
// empty list means it was accepted and nothing had to change.
std::optional<Commands> texts(const std::optional<std::vector<engine::ModbusEngineCommand>>& commands) {
  if (!commands) return std::nullopt;
  Commands out;
  for (const auto& c : *commands) out.push_back(text_of(c));
  return out;
}
// Wraps the plain list so both overloads share one conversion. The optional passed in always holds
// a value, so the dereference cannot meet nullopt.
Commands texts(const std::vector<engine::ModbusEngineCommand>& commands) { return *texts(std::optional(commands)); }

// Expected texts go through text_of as well, so both sides are formatted alike. The id "sim" and
// index 3 must match what the tests pass in and what row() builds.
std::string value(double v) { return text_of(engine::cmd::SetSimulatorValue{"sim", 3, v}); }
std::string gen(Kind k, std::uint32_t s, double a) {
  return text_of(engine::cmd::SetSimulatorGenerator{"sim", 3, engine::ValueGenerator{k, s, a}});
}

// A register with index 3, fixed at 0 unless told otherwise. Passing nullopt stands for a register
// that has no value yet.
SimRow row(DataTypeKind type, engine::ValueGenerator g = {}, std::optional<double> v = 0.0) {
  return SimRow{3, DataType::of(type), v, g};
}

TEST(SimEdits, TypedValues) {
  struct Case {
    SimRow row;
    std::string text;
    std::optional<Commands> expected;
  };
  // Bits are read as binary with or without the 0b prefix, and underscores are skipped:
  // 1_0000_0000 is 256. Seventeen digits exceed 16 bits and are refused. The typographic minus is
  // accepted, and -5 passes for a U16, so the range is not checked here. Typing over a running
  // sine also sends a Fixed generator, after the value. Overflow (1e999), nan and hex are refused
  // for a float.
  const std::vector<Case> cases{
      {row(DataTypeKind::Bits), "0b1010", Commands{value(10)}},
      {row(DataTypeKind::Bits), "1010", Commands{value(10)}},
      {row(DataTypeKind::Bits), "1_0000_0000", Commands{value(256)}},
      {row(DataTypeKind::Bits), "1", Commands{value(1)}},
      {row(DataTypeKind::Bits), "10000000000000000", std::nullopt},
      {row(DataTypeKind::U16), "\u22125", Commands{value(-5)}},
      {row(DataTypeKind::F32), "12.5", Commands{value(12.5)}},
      {row(DataTypeKind::F32, {Kind::Sine, 300, 2}), "42", Commands{value(42), gen(Kind::Fixed, 0, 0)}},
      {row(DataTypeKind::F32), "abc", std::nullopt},
      {row(DataTypeKind::F32), "1e999", std::nullopt},
      {row(DataTypeKind::F32), "nan", std::nullopt},
      {row(DataTypeKind::F32), "0x10", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(texts(sim_typed_value("sim", c.row, c.text)), c.expected);
  }
}

TEST(SimEdits, TypedParams) {
  const engine::ValueGenerator sine{Kind::Sine, 300, 2};
  const engine::ValueGenerator step{Kind::Step, 60, 1};
  struct Case {
    SimRow row;
    std::string text;
    std::optional<Commands> expected;
  };
  // Numbers are taken in display order: centre, amplitude, period for a sine, or amount then
  // seconds for a step. Those left out keep their current setting, and only what differs from the
  // row becomes a command, so retyping the current text gives an empty list. Seconds are rounded
  // to whole numbers: 0.5 becomes 1, while 0.4 becomes 0 and is refused. A negative noise
  // amplitude loses its sign.
  const std::vector<Case> cases{
      {row(DataTypeKind::F32, sine, 10.0), "50", Commands{value(50)}},
      {row(DataTypeKind::F32, sine, 10.0), "50 ± 3", Commands{value(50), gen(Kind::Sine, 300, 3)}},
      {row(DataTypeKind::F32, sine, 10.0), "50 ± 3 · 600 s", Commands{value(50), gen(Kind::Sine, 600, 3)}},
      {row(DataTypeKind::F32, sine, 50.0), "50 ± 2 · 300 s", Commands{}},
      {row(DataTypeKind::F32, step), "1 every 0.4 s", std::nullopt},
      {row(DataTypeKind::F32, step), "1 every 0.5 s", Commands{gen(Kind::Step, 1, 1)}},
      {row(DataTypeKind::F32, {Kind::Ramp, 0, 0.1}), "+0.5/min", Commands{gen(Kind::Ramp, 0, 0.5)}},
      {row(DataTypeKind::F32, {Kind::Noise, 0, 0.5}), "20 ± -1", Commands{value(20), gen(Kind::Noise, 0, 1)}},
      {row(DataTypeKind::F32), "5", std::nullopt},  // a fixed value has no parameters
      {row(DataTypeKind::F32, sine), "no numbers", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(texts(sim_typed_params("sim", c.row, c.text)), c.expected);
  }
}

TEST(SimEdits, Picks) {
  // A new noise or sine starts with 2 % of the value as its amplitude, so 1000 gives 20. The
  // result is never below 0.1 in these cases: 1.0 would give 0.02, and a missing value has nothing
  // to take a share of.
  EXPECT_EQ(texts(sim_pick("sim", row(DataTypeKind::F32, {}, 1000.0), 2)), (Commands{gen(Kind::Noise, 0, 20)}));
  EXPECT_EQ(texts(sim_pick("sim", row(DataTypeKind::F32, {}, 1.0), 2)), (Commands{gen(Kind::Noise, 0, 0.1)}));
  EXPECT_EQ(texts(sim_pick("sim", row(DataTypeKind::F32, {}, std::nullopt), 4)), (Commands{gen(Kind::Sine, 300, 0.1)}));
  // Picking the kind that is already set sends nothing, so the user's 30 s and 7 are not replaced
  // by the defaults. An index past the list, such as 9, falls back to Fixed.
  EXPECT_EQ(texts(sim_pick("sim", row(DataTypeKind::F32, {Kind::Sine, 30, 7}), 4)), Commands{});
  EXPECT_EQ(texts(sim_pick("sim", row(DataTypeKind::F32, {Kind::Sine, 30, 7}), 9)), (Commands{gen(Kind::Fixed, 0, 0)}));
  EXPECT_EQ(generator_name(Kind::Step), "step");
}

}  // namespace
}  // namespace mb::ui
