// Fault parameters as typed, the defaults of a fault switched on, and the cards' texts.
#include <gtest/gtest.h>

#include "views/sim/faults.hpp"

namespace mb::ui {
namespace {

using P = FaultParam;

TEST(SimFaults, ParameterTexts) {
  struct Case {
    P param;
    std::string text;
    std::optional<std::uint32_t> value;
  };
  // Shares run from 1 to 100, a delay ends at 60000 ms, and the silence interval starts at 2.
  // Surrounding spaces, trailing percent signs and a leading plus are tolerated, but a lone plus
  // or a space between digits is refused. 99999999999 does not fit 32 bits and must be refused
  // rather than wrapped.
  const std::vector<Case> cases{
      {P::DelayShare, "50 %", 50}, {P::DelayShare, "50%", 50}, {P::BadCrcShare, " 7 %% ", 7},
      {P::DelayShare, "0", std::nullopt}, {P::DelayShare, "101", std::nullopt}, {P::DelayShare, "-5", std::nullopt},
      {P::DelayMs, "60001", std::nullopt}, {P::DelayMs, "60000", 60000}, {P::DelayMs, "+250", 250},
      {P::DelayMs, "+", std::nullopt}, {P::DelayMs, "", std::nullopt}, {P::DelayMs, "2 5", std::nullopt},
      {P::DelayMs, "99999999999", std::nullopt}, {P::SilenceEvery, "1", std::nullopt}, {P::SilenceEvery, "2", 2},
      {P::SilenceEvery, "10001", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_fault_param(c.text, c.param), c.value);
  }
}

// The return value says whether the settings changed, not whether the text was valid. A refused
// text is overwritten with the stored number, so the field goes back to 5 after the typed 1.
TEST(SimFaults, CommitStoresOrRestores) {
  engine::SimulatorFaults faults;
  faults.silence_every = 5;
  std::string text = "1";
  EXPECT_FALSE(commit_fault_param(text, faults, P::SilenceEvery));
  EXPECT_EQ(text, "5");
  EXPECT_EQ(faults.silence_every, 5u);
  text = "8";
  EXPECT_TRUE(commit_fault_param(text, faults, P::SilenceEvery));
  EXPECT_EQ(faults.silence_every, 8u);
  EXPECT_FALSE(commit_fault_param(text, faults, P::SilenceEvery));  // the same value: no change
}

// Defaults are filled in only for faults that are on and still have zero parameters. With every
// switch off nothing happens, and a second call changes nothing because the parameters are no
// longer zero.
TEST(SimFaults, DefaultsWhenSwitchedOnOverZeros) {
  engine::SimulatorFaults faults;
  EXPECT_FALSE(apply_fault_defaults(faults));
  faults.delay_on = true;
  faults.silence_on = true;
  faults.bad_crc_on = true;
  EXPECT_TRUE(apply_fault_defaults(faults));
  EXPECT_EQ(faults.delay_ms, 250u);
  EXPECT_EQ(faults.delay_percent, 10);
  EXPECT_EQ(faults.silence_every, 5u);
  EXPECT_EQ(faults.bad_crc_percent, 1);
  EXPECT_FALSE(apply_fault_defaults(faults));
}

TEST(SimFaults, CardTexts) {
  // The example answer starts with the unit id as two hex digits. 86 is function 06 with the
  // exception bit 0x80 set, and 03 is the exception code.
  EXPECT_TRUE(exception_card_explanation(1).starts_with("Answers 01 86 03"));
  EXPECT_TRUE(exception_card_explanation(0xAB).starts_with("Answers AB 86 03"));
  // The wait is 3.5 characters of 11 bits, or 38.5 bit times: 38.5 / 9600 s is 4.01 ms. Above
  // 19200 baud the Modbus serial standard uses a fixed 1.75 ms, which is why 38400 does not show
  // about 1.00 ms.
  EXPECT_EQ(rtu_timing_title(9600, "9600 8E1"), "Waits t3.5 before replying · 4.01 ms at 9600 8E1");
  EXPECT_EQ(rtu_timing_title(19200, "19200 8E1"), "Waits t3.5 before replying · 2.01 ms at 19200 8E1");  // 2006 µs
  EXPECT_EQ(rtu_timing_title(38400, "38400 8N1"), "Waits t3.5 before replying · 1.75 ms at 38400 8N1");
  EXPECT_EQ(rtu_timing_title(0, "0 8E1"), "Waits t3.5 before replying · 38500.00 ms at 0 8E1");  // a baud of 0 counts as 1
}

}  // namespace
}  // namespace mb::ui
