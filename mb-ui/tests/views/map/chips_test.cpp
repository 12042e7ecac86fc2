// The summary chips of a map: read plan, overlaps, findings in severity order and the facts.
#include <gtest/gtest.h>

#include "registers.hpp"

#include <algorithm>

#include "views/map/chips.hpp"

namespace mb::ui {
namespace {

using test::reg;

// Compares text and severity together. An empty severity marks a plain fact, such as "no
// overlaps", as opposed to a finding.
bool has_chip(const std::vector<SummaryChip>& chips, std::string_view text, std::optional<korv::Severity> severity) {
  return std::find(chips.begin(), chips.end(), SummaryChip{std::string(text), severity}) != chips.end();
}
// Looks at the text alone, so a chip that must be absent is caught whatever its severity.
bool has_text(const std::vector<SummaryChip>& chips, std::string_view text) {
  return std::any_of(chips.begin(), chips.end(), [&](const SummaryChip& c) { return c.text == text; });
}

// Compares the full list, so it fixes the order as well: read plan first, then the facts, and the
// map's note last, as information.
TEST(MapChips, EmptyMapGivesPlanOverlapsScaleAndNote) {
  DeviceMap map;
  map.max_per_read = 125;
  map.note = "bench unit";
  const auto chips = map_summary_chips(map, AddressNotation::Protocol);
  const std::vector<SummaryChip> expected{{"0 reads · limit 125", std::nullopt},
                                          {"no overlaps", std::nullopt},
                                          {"scale: multiplier or divisor explicit", std::nullopt},
                                          {"bench unit", korv::Severity::info}};
  EXPECT_EQ(chips, expected);
}

TEST(MapChips, ReadPlanFollowsTheNotation) {
  DeviceMap map;
  map.max_per_read = 125;
  // The coil needs a read of its own, because one request covers a single table. Holdings 0 and 9
  // share a read across the eight unmapped addresses between them, which Modicon notation writes
  // as 40001–40010, counting from 1.
  map.registers = {reg("a", 0), reg("b", 9), reg("run", 0, DataTypeKind::Bool, RegisterKind::Coil)};
  const auto modicon = map_summary_chips(map, AddressNotation::Modicon);
  EXPECT_EQ(modicon.front().text, "2 reads · FC01 00001 · FC03 40001–40010 · limit 125");
  const auto protocol = map_summary_chips(map, AddressNotation::Protocol);
  EXPECT_NE(protocol.front().text, modicon.front().text);
  // Problem texts keep plain decimals whatever the notation.
  for (std::size_t i = 1; i < modicon.size(); ++i) EXPECT_EQ(modicon[i], protocol[i]);
}

// A map with the chips it must show, matched with their severity, and the texts it must not show.
// Chips in neither list are not checked, so a case can ignore findings it is not about.
struct CheckCase {
  const char* what;
  DeviceMap map;
  std::vector<SummaryChip> present;
  std::vector<std::string> absent;
};

// Fields other than the registers keep their defaults; a case about the map's own fields builds
// its DeviceMap itself.
DeviceMap with(std::vector<MapRegister> registers) {
  DeviceMap map;
  map.registers = std::move(registers);
  return map;
}

std::vector<CheckCase> check_cases() {
  std::vector<CheckCase> cases;
  cases.push_back({"duplicate names, each repeat reported", with({reg("temp", 0), reg("temp", 1), reg("temp", 2)}),
                   {{"duplicate name \"temp\"", korv::Severity::error}}, {}});
  // A float32 takes two words, so at 65535 its second word would need address 65536.
  cases.push_back({"float32 at 65535 runs past the end", with({reg("flow", 65535, DataTypeKind::F32)}),
                   {{"flow (2 words) runs past address 65535", korv::Severity::error}}, {}});
  cases.push_back({"coil typed uint16", with({reg("run", 0, DataTypeKind::U16, RegisterKind::Coil)}),
                   {{"run is a coil but typed uint16", korv::Severity::error}}, {}});
  {
    // The uint32 at 0 covers 0..1, so the register at 1 lies on its second word. Any overlap
    // finding must also take away the "no overlaps" chip.
    auto a = reg("a", 0, DataTypeKind::U32);
    auto b = reg("b", 1);
    cases.push_back({"overlap hides no overlaps", with({a, b}), {{"b overlaps a (0..1)", korv::Severity::error}}, {"no overlaps"}});
  }
  {
    // Names that spell another finding's words change nothing: only the finding's kind counts.
    auto a = reg("scale_x", 0);
    a.writable = true;
    cases.push_back({"a name with scale in it keeps the scale chip", with({a, reg("tank overlaps pump", 1),
                                                                            reg("tank overlaps pump", 2)}),
                     {{"scale_x is writable without min/max", korv::Severity::warning},
                      {"duplicate name \"tank overlaps pump\"", korv::Severity::error},
                      {"no overlaps", std::nullopt},
                      {"scale: multiplier or divisor explicit", std::nullopt}},
                     {}});
  }
  // Addresses 1 to 7 are unmapped between the two registers. Reading seven unused words along is
  // accepted, while the nine in the next case split the plan into two reads.
  cases.push_back({"gap of 7 reads through", with({reg("a", 0), reg("b", 8)}),
                   {{"gap of 7 holdings before b (read through)", korv::Severity::info}, {"no overlaps", std::nullopt}}, {}});
  cases.push_back({"gap of 9 splits reads", with({reg("a", 0), reg("b", 10)}),
                   {{"gap of 9 holdings before b (reads split there)", korv::Severity::info}}, {}});
  {
    auto a = reg("a", 0);
    // Any invalid scale must remove the chip saying that scales are explicit, or the strip would
    // contradict its own error.
    a.scale = Scale::mul(0.0);
    cases.push_back({"invalid scale hides the scale chip", with({a}), {{"a: scale ×0 is invalid", korv::Severity::error}},
                     {"scale: multiplier or divisor explicit"}});
  }
  {
    auto a = reg("a", 0, DataTypeKind::I16);
    // Both kinds of rule sit on one register, and the chip counts registers that have a rule, not
    // the rules themselves: 1 and not 2.
    a.extras.edit().sentinel = {65535};
    a.extras.edit().invalid_when = BitRef{0, 3};
    cases.push_back({"one register with both rules counts once", with({a}),
                     {{"1 validity rule (sentinel / status bit)", std::nullopt}}, {}});
  }
  {
    auto a = reg("a", 0, DataTypeKind::I16);
    // 65536 is the first number that does not fit in a 16-bit word, while 65535 in the case above
    // does.
    a.extras.edit().sentinel = {65536};
    cases.push_back({"int16 sentinel out of range", with({a}), {{"a: sentinel 65536 outside int16 range", korv::Severity::error}}, {}});
  }
  {
    auto a = reg("a", 0, DataTypeKind::F32);
    // A sentinel on a float is reported once, as meaningless. The absent text makes sure that no
    // range check runs on top of it.
    a.extras.edit().sentinel = {1};
    cases.push_back({"float32 sentinel has no meaning", with({a}),
                     {{"a: sentinel has no meaning for float32", korv::Severity::warning}}, {"a: sentinel 1 outside float32 range"}});
  }
  {
    auto a = reg("serial", 0);
    // 40 characters are 20 words, more than the 16 words a reading holds; 32 characters would just
    // fit.
    a.type = DataType::ascii(40);
    cases.push_back({"long ascii", with({a}),
                     {{"serial: ascii:40 exceeds 32 characters; a reading holds 16 words", korv::Severity::warning}}, {}});
  }
  {
    // Labels already name the allowed values, so "mode" needs no limits. "level" has the same type
    // without labels and is warned about.
    auto a = reg("mode", 0, DataTypeKind::Enum);
    a.writable = true;
    a.extras.edit().enum_labels = {{0, "off"}};
    auto b = reg("level", 1, DataTypeKind::Enum);
    b.writable = true;
    cases.push_back({"writable enum needs min/max only without labels", with({a, b}),
                     {{"level is writable without min/max", korv::Severity::warning}}, {"mode is writable without min/max"}});
  }
  {
    // Each field is put outside what is accepted, with max_per_read just one above 125. The list
    // of registers stays empty, so the errors can come only from the map itself.
    DeviceMap map;
    map.schema = 2;
    map.address_base = 2;
    map.max_per_read = 126;
    cases.push_back({"the map's own fields", map,
                     {{"schema 2 is not supported (expected 1)", korv::Severity::error},
                      {"address_base 2 must be 0 or 1", korv::Severity::error},
                      {"max_per_read 126 outside 1..=125", korv::Severity::error}},
                     {}});
  }
  cases.push_back({"a holding register typed bool", with({reg("flag", 0, DataTypeKind::Bool)}),
                   {{"flag is a register typed bool; use bits", korv::Severity::warning}}, {}});
  {
    // Both registers have address 0 but lie in different tables, so they do not overlap. The input
    // has limits, which leaves the read-only table as its one reason for a finding.
    auto d = reg("door", 0, DataTypeKind::Bool, RegisterKind::Discrete);
    d.writable = true;
    auto i = reg("temp", 0, DataTypeKind::U16, RegisterKind::Input);
    i.writable = true;
    i.min = 0;
    i.max = 10;
    cases.push_back({"writable read-only tables", with({d, i}),
                     {{"door is writable but discretes are read-only", korv::Severity::error},
                      {"temp is writable but inputs are read-only", korv::Severity::error}},
                     {"temp is writable without min/max"}});
  }
  {
    // Both limits are set, though in the wrong order, so the register must not also be warned
    // about as having none.
    auto a = reg("sp", 0);
    a.writable = true;
    a.min = 10;
    a.max = 5;
    cases.push_back({"min above max", with({a}), {{"sp: min 10 > max 5", korv::Severity::error}}, {"sp is writable without min/max"}});
  }
  {
    auto a = reg("status", 0, DataTypeKind::Bits);
    // 17 names are one more than a word has bits, and bit 16 is one past the last, since bits
    // count from 0 to 15.
    a.extras.edit().bits.assign(17, "b");
    a.extras.edit().invalid_when = BitRef{0, 16};
    cases.push_back({"bit names and an invalid_when bit past 15", with({a}),
                     {{"status: more than 16 bit names", korv::Severity::error}, {"status: invalid_when bit 16 > 15", korv::Severity::error}},
                     {}});
  }
  {
    auto a = reg("temp", 0);
    // The rule points at address 7, which is mapped only as a coil. The lookup stays within the
    // register's own table, so the coil does not satisfy it.
    a.extras.edit().invalid_when = BitRef{7, 0};
    auto coil = reg("run", 7, DataTypeKind::Bool, RegisterKind::Coil);
    cases.push_back({"invalid_when at an address only another table has", with({a, coil}),
                     {{"temp: invalid_when refers to unmapped register 7", korv::Severity::warning}}, {}});
  }
  {
    // A group matters only when registers are written, so it is reported on a register left
    // read-only.
    auto a = reg("temp", 0);
    a.extras.edit().group = "setpoints";
    cases.push_back({"a write group on a read-only register", with({a}),
                     {{"temp is in a write group but not writable", korv::Severity::warning}}, {}});
  }
  // Coils take one address each, so the span in the sentence starts and ends at 3.
  cases.push_back({"two coils at one address overlap",
                   with({reg("a", 3, DataTypeKind::Bool, RegisterKind::Coil), reg("b", 3, DataTypeKind::Bool, RegisterKind::Coil)}),
                   {{"b overlaps a (3..3)", korv::Severity::error}}, {"no overlaps"}});
  // The distance between neighbours is 0 here, and a gap of 0 must not be reported.
  cases.push_back({"coils that touch say nothing",
                   with({reg("a", 0, DataTypeKind::Bool, RegisterKind::Coil), reg("b", 1, DataTypeKind::Bool, RegisterKind::Coil)}),
                   {{"no overlaps", std::nullopt}}, {"gap of 0 coils before b (read through)"}});
  return cases;
}

TEST(MapChips, ChecksShowAsChipsInSeverityOrder) {
  for (const auto& c : check_cases()) {
    SCOPED_TRACE(c.what);
    const auto chips = map_summary_chips(c.map, AddressNotation::Protocol);
    for (const auto& chip : c.present) EXPECT_TRUE(has_chip(chips, chip.text, chip.severity)) << chip.text;
    for (const auto& text : c.absent) EXPECT_FALSE(has_text(chips, text)) << text;
    // Errors before warnings before information among the finding chips.
    korv::Severity last = korv::Severity::error;
    // Starts at 1 because the first chip is the read plan. Chips without a severity are skipped,
    // and each finding is compared with the last one that had a severity; equal severities may
    // follow each other.
    for (std::size_t i = 1; i < chips.size(); ++i) {
      if (!chips[i].severity) continue;
      if (chips[i].text.find("exceeds 32 characters") != std::string::npos) break;  // the facts follow the findings
      EXPECT_FALSE(korv::graver(*chips[i].severity, last)) << chips[i].text;
      last = *chips[i].severity;
    }
  }
}

// The first copy is the original and is not reported, so three registers of one name give two
// identical chips. has_chip could not tell one from two, hence the count.
TEST(MapChips, DuplicateNameRepeatsForEveryLaterCopy) {
  const auto chips = map_summary_chips(with({reg("temp", 0), reg("temp", 1), reg("temp", 2)}), AddressNotation::Protocol);
  EXPECT_EQ(std::count(chips.begin(), chips.end(), SummaryChip{"duplicate name \"temp\"", korv::Severity::error}), 2);
}

TEST(MapChips, ALongListShowsAFewOfEachKindAndCountsTheRest) {
  // 1,250 registers of one name, each after a one-word gap: 1,249 duplicates and 1,249 gaps.
  std::vector<MapRegister> regs;
  // The addresses run 0, 2, 4 up to 2498, which leaves exactly one unmapped word between
  // neighbours.
  for (std::uint16_t i = 0; i < 1250; ++i) regs.push_back(reg("temp", static_cast<std::uint16_t>(2 * i)));
  regs.push_back(reg("flow", 3000));
  // A writable register without limits adds a single warning between the many errors and the many
  // gaps, so the order of the strip can be checked around it.
  regs.back().writable = true;
  const auto chips = map_summary_chips(with(std::move(regs)), AddressNotation::Protocol);
  // Counts by the start of the text, because the gap sentences go on after the register's name.
  const auto count = [&](std::string_view prefix) {
    return std::count_if(chips.begin(), chips.end(), [&](const SummaryChip& c) { return c.text.starts_with(prefix); });
  };
  EXPECT_EQ(count("duplicate name \"temp\""), 5);
  EXPECT_EQ(count("gap of 1 holdings before temp"), 5);
  // Five of each kind are shown and the rest are summed up: 1,249 - 5 = 1,244 duplicates. Gaps
  // number 1,250 with the one before flow, which leaves 1,245.
  EXPECT_TRUE(has_chip(chips, "and 1,244 more duplicate names", korv::Severity::error));
  EXPECT_TRUE(has_chip(chips, "and 1,245 more gaps", korv::Severity::info));  // and the one before flow
  EXPECT_TRUE(has_chip(chips, "flow is writable without min/max", korv::Severity::warning));
  EXPECT_LT(chips.size(), 20u);
  // Each count follows the last finding of its kind shown, and the strip keeps its order.
  const auto at = [&](std::string_view text) {
    return std::find_if(chips.begin(), chips.end(), [&](const SummaryChip& c) { return c.text == text; }) - chips.begin();
  };
  // The count of duplicates is the last error and stands right before the one warning, so it keeps
  // the severity of the findings it sums up.
  EXPECT_EQ(at("and 1,244 more duplicate names"), at("flow is writable without min/max") - 1);
  for (std::size_t i = 2; i < chips.size(); ++i) {
    if (chips[i].severity && chips[i - 1].severity) {
      EXPECT_FALSE(korv::graver(*chips[i].severity, *chips[i - 1].severity)) << chips[i].text;
    }
  }
}

}  // namespace
}  // namespace mb::ui
