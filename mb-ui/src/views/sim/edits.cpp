/*
 * Turns a pick or a typed text from the simulator grid into engine commands, changing nothing
 * itself. Picks go through picked_generator for starting parameters; typed texts are normalized,
 * then read as one value or as a list of numbers. An empty optional means the text was not usable,
 * while an empty command list means it was fine but changes nothing, and callers need to keep the
 * two apart. Where both are needed, the value command comes before the generator command.
 */
#include "views/sim/edits.hpp"

#include <array>
#include <cmath>
#include <cstdlib>
#include <string>

#include "korv/text/unicode.hpp"
#include "views/map/field_edit.hpp"

namespace mb::ui {

using Kind = engine::ValueGenerator::Kind;

namespace {

constexpr std::array<std::string_view, 5> generator_names{"fixed", "ramp", "noise", "step", "sine"};

// The grid writes negatives with U+2212, which strtod does not know, so text taken from a cell
// needs this step before it is parsed.
std::string normalized(std::string_view text) { return with_ascii_minus(korv::text::trim_white_space(text)); }

std::optional<double> decimal(const std::string& text) {
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  // The whole text has to be used up, so "12 V" is refused, and so is 1e400, which overflows to
  // infinity.
  if (end != text.c_str() + text.size() || !std::isfinite(v)) return std::nullopt;
  // strtod also reads hex, "inf" and "nan": only a plain decimal counts.
  for (char c : text) {
    if (!(c >= '0' && c <= '9') && c != '.' && c != '-' && c != '+' && c != 'e' && c != 'E') return std::nullopt;
  }
  return v;
}

// Picks the numbers out of free text and ignores what lies between: "20 ± 2.50 · 60 s" gives 20,
// 2.5 and 60. A sign counts only directly before a digit.
std::vector<double> numbers_in(const std::string& t) {
  std::vector<double> out;
  std::size_t i = 0;
  const auto digit = [&](std::size_t at) { return at < t.size() && t[at] >= '0' && t[at] <= '9'; };
  while (i < t.size()) {
    const bool signed_start = (t[i] == '+' || t[i] == '-') && digit(i + 1);
    if (!digit(i) && !signed_start) {
      ++i;
      continue;
    }
    std::size_t j = i + (signed_start ? 1 : 0);
    while (j < t.size() && (digit(j) || t[j] == '.')) ++j;
    const std::string run = t.substr(i, j - i);
    char* end = nullptr;
    const double v = std::strtod(run.c_str(), &end);
    // A run such as "1.2.3" is not fully read by strtod and is dropped whole.
    if (end == run.c_str() + run.size() && std::isfinite(v)) out.push_back(v);
    i = j;
  }
  return out;
}

// 0.5 rounds to 1 and is accepted, 0.4 rounds to 0 and is refused. Larger values stop at the
// 32-bit maximum, keeping the cast defined.
std::optional<std::uint32_t> whole_seconds(double v) {
  const double rounded = std::round(v);  // halves away from zero
  if (rounded < 1) return std::nullopt;
  return rounded > 4294967295.0 ? 4294967295u : static_cast<std::uint32_t>(rounded);
}

engine::ModbusEngineCommand set_value(std::string_view id, std::size_t index, double value) {
  return engine::cmd::SetSimulatorValue{std::string(id), index, value};
}
engine::ModbusEngineCommand set_generator(std::string_view id, std::size_t index, engine::ValueGenerator g) {
  return engine::cmd::SetSimulatorGenerator{std::string(id), index, g};
}

// Two percent of the value but at least 0.1: 20 gives 0.4, while 3 would give 0.06 and gets 0.1.
// This keeps a generator on a value near zero moving.
double spread(std::optional<double> value) { return value ? std::max(std::abs(*value) * 0.02, 0.1) : 0.1; }

}  // namespace

std::string_view generator_name(Kind kind) {
  const auto k = static_cast<std::size_t>(kind);
  return k < generator_names.size() ? generator_names[k] : generator_names[0];
}

// The middle number is the count in seconds and the last the parameter: a step adds 1 every 60 s,
// a sine has a period of 300 s, a ramp climbs 0.1 per minute.
engine::ValueGenerator picked_generator(std::size_t option, std::optional<double> value) {
  switch (option) {
    case 1: return {Kind::Ramp, 0, 0.1};
    case 2: return {Kind::Noise, 0, spread(value)};
    case 3: return {Kind::Step, 60, 1.0};
    case 4: return {Kind::Sine, 300, spread(value)};
    default: return {Kind::Fixed, 0, 0};
  }
}

std::vector<engine::ModbusEngineCommand> sim_pick(std::string_view id, const SimRow& row, std::size_t option) {
  const auto generator = picked_generator(option, row.value);
  // Picking the kind already running sends nothing, so its tuned parameters are not reset to the
  // starting ones.
  if (generator.kind == row.generator.kind) return {};
  return {set_generator(id, row.index, generator)};
}

std::optional<std::vector<engine::ModbusEngineCommand>> sim_typed_value(std::string_view id, const SimRow& row,
                                                                        std::string_view typed) {
  const std::string t = normalized(typed);
  std::optional<double> value;
  if (row.type.kind == DataTypeKind::Bits) {
    std::string bits;
    for (char c : t) {
      if (c != ' ' && c != '_') bits.push_back(c);
    }
    if (bits.size() >= 2 && bits.starts_with("0b")) bits.erase(0, 2);
    // Two or more binary digits are read as bits, so "10" is 2 here, while "12" falls through to
    // decimal. A single 0 or 1 means the same either way.
    if (bits.size() >= 2 && bits.find_first_not_of("01") == std::string::npos) {
      // More than 16 digits pass only if the extra leading ones are zeros; a 1 among them would
      // not fit the register.
      if (bits.size() > 16 && bits.find('1') < bits.size() - 16) return std::nullopt;
      value = static_cast<double>(std::strtoull(bits.c_str(), nullptr, 2));
    }
  }
  if (!value) value = decimal(t);
  if (!value) return std::nullopt;
  std::vector<engine::ModbusEngineCommand> commands{set_value(id, row.index, *value)};
  // A typed value also ends a running generator.
  if (row.generator.kind != Kind::Fixed) commands.push_back(set_generator(id, row.index, {Kind::Fixed, 0, 0}));
  return commands;
}

std::optional<std::vector<engine::ModbusEngineCommand>> sim_typed_params(std::string_view id, const SimRow& row,
                                                                         std::string_view typed) {
  const auto numbers = numbers_in(normalized(typed));
  if (numbers.empty()) return std::nullopt;
  const auto& current = row.generator;
  auto next = current;
  std::optional<double> new_value;
  switch (current.kind) {
    case Kind::Fixed: return std::nullopt;
    case Kind::Ramp: next.parameter = numbers[0]; break;
    case Kind::Noise:
      new_value = numbers[0];
      // A number left out keeps the present amplitude, and a typed sign is dropped because the
      // swing goes both ways.
      next.parameter = std::abs(numbers.size() > 1 ? numbers[1] : current.parameter);
      break;
    case Kind::Step: {
      next.parameter = numbers[0];
      if (numbers.size() > 1) {
        const auto seconds = whole_seconds(numbers[1]);
        if (!seconds) return std::nullopt;
        next.count = *seconds;
      } else if (current.count < 1) {
        return std::nullopt;
      }
      break;
    }
    case Kind::Sine: {
      new_value = numbers[0];
      next.parameter = std::abs(numbers.size() > 1 ? numbers[1] : current.parameter);
      if (numbers.size() > 2) {
        const auto seconds = whole_seconds(numbers[2]);
        if (!seconds) return std::nullopt;
        next.count = *seconds;
      } else if (current.count < 1) {
        return std::nullopt;
      }
      break;
    }
  }
  std::vector<engine::ModbusEngineCommand> commands;
  // An unchanged value is not sent again. For a sine at 20 ± 2.50 · 300 s, typing "20 ± 3" sends
  // only the generator command.
  if (new_value && (!row.value || std::isnan(*row.value) || *row.value != *new_value)) {
    commands.push_back(set_value(id, row.index, *new_value));
  }
  const bool with_seconds = current.kind == Kind::Step || current.kind == Kind::Sine;
  if (next.parameter != current.parameter || (with_seconds && next.count != current.count)) {
    if (!with_seconds) next.count = 0;
    commands.push_back(set_generator(id, row.index, next));
  }
  return commands;
}

}  // namespace mb::ui
