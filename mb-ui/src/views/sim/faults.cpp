/*
 * Turns the text typed into the simulator's fault fields into numbers, checks them against a range
 * per parameter and stores them in the engine's fault record. A commit parses first and touches
 * the record after acceptance, so a refused text changes nothing there. The other functions fill
 * in defaults and format the card texts, without state of their own.
 */
#include "views/sim/faults.hpp"

#include <charconv>
#include <cmath>

#include <fmt/format.h>

#include "korv/text/unicode.hpp"
#include "mb/line_timing.hpp"

namespace mb::ui {

namespace {

struct Range { std::uint32_t low, high; };
Range range_of(FaultParam param) {
  switch (param) {
    case FaultParam::DelayMs: return {1, 60000};
    case FaultParam::SilenceEvery: return {2, 10000};
    case FaultParam::DelayShare:
    case FaultParam::BadCrcShare: return {1, 100};
  }
  return {1, 100};
}

}  // namespace

// The second trim drops the blank that a removed "%" leaves, so " 10 % " reads as 10. from_chars
// takes no leading plus, hence its removal by hand; "++5" still fails the digit check. Leftover
// characters ("2.5", "12ms") and numbers too big for 32 bits give none.
std::optional<std::uint32_t> parse_fault_param(std::string_view text, FaultParam param) {
  text = korv::text::trim_white_space(text);
  while (text.ends_with('%')) text.remove_suffix(1);
  text = korv::text::trim_white_space(text);
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  std::uint32_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  const auto range = range_of(param);
  if (value < range.low || value > range.high) return std::nullopt;
  return value;
}

std::uint32_t fault_param_value(const engine::SimulatorFaults& faults, FaultParam param) {
  switch (param) {
    case FaultParam::DelayMs: return faults.delay_ms;
    case FaultParam::DelayShare: return faults.delay_percent;
    case FaultParam::SilenceEvery: return faults.silence_every;
    case FaultParam::BadCrcShare: return faults.bad_crc_percent;
  }
  return 0;
}

bool commit_fault_param(std::string& text, engine::SimulatorFaults& faults, FaultParam param) {
  const auto value = parse_fault_param(text, param);
  const std::uint32_t before = fault_param_value(faults, param);
  if (!value) {
    text = fmt::format("{}", before);
    return false;
  }
  switch (param) {
    case FaultParam::DelayMs: faults.delay_ms = *value; break;
    // The share's range ends at 100, so the cast to 8 bits loses nothing.
    case FaultParam::DelayShare: faults.delay_percent = static_cast<std::uint8_t>(*value); break;
    case FaultParam::SilenceEvery: faults.silence_every = *value; break;
    case FaultParam::BadCrcShare: faults.bad_crc_percent = static_cast<std::uint8_t>(*value); break;
  }
  // Compared with the value from before the store, so retyping the same number reports no change.
  return *value != before;
}

bool apply_fault_defaults(engine::SimulatorFaults& faults) {
  bool applied = false;
  if (faults.delay_on && faults.delay_ms == 0) faults.delay_ms = 250, applied = true;
  if (faults.delay_on && faults.delay_percent == 0) faults.delay_percent = 10, applied = true;
  // 1 counts as unset too, because the accepted range for this parameter starts at 2.
  if (faults.silence_on && faults.silence_every < 2) faults.silence_every = 5, applied = true;
  if (faults.bad_crc_on && faults.bad_crc_percent == 0) faults.bad_crc_percent = 1, applied = true;
  return applied;
}

std::string exception_card_explanation(std::uint8_t unit) {
  return fmt::format("Answers {:02X} 86 03 + CRC to a write outside the register's min … max, as a real controller rejects it.", unit);
}

std::string rtu_timing_title(std::uint32_t baud, std::string_view line) {
  // Whole microseconds rounded to hundredths of a millisecond in decimal (2005 µs shows 2.01,
  // where the binary double 2.005 would print 2.00).
  const std::uint64_t hundredths = (std::uint64_t{t35_us(baud)} + 5) / 10;
  // The two-digit padding keeps the zero of 4010 µs: 401 hundredths print as 4.01, not 4.1.
  return fmt::format("Waits t3.5 before replying · {}.{:02} ms at {}", hundredths / 100, hundredths % 100, line);
}

}  // namespace mb::ui
