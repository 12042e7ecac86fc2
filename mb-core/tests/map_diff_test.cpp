/*
 * Builds small register maps in memory, compares them with diff_device_maps and turns the changes
 * into lines of text, so that one list comparison pins both what changed and in which order.
 * Registers are paired by name, not by address or position. The fields of a paired register are
 * compared through their JSON texts, and the last test fixes that JSON form on its own.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "mb/map_diff.hpp"
#include "mb/samples.hpp"

using namespace mb;

namespace {

MapRegister reg(std::string name, std::uint16_t address) {
  MapRegister r;
  r.name = std::move(name);
  r.address = address;
  return r;
}

DeviceMap with(std::vector<MapRegister> regs) {
  DeviceMap m;
  m.registers = std::move(regs);
  return m;
}

// One line per change: kind, then its texts.
std::vector<std::string> lines(const std::vector<DeviceMapChange>& changes) {
  std::vector<std::string> out;
  // A change holds one alternative at a time, so it adds one line at most. A kind with no branch
  // here would add no line and go unnoticed by the tests.
  for (const auto& c : changes) {
    if (const auto* f = std::get_if<FieldChanged>(&c)) out.push_back("field " + f->field + " " + f->old_text + " -> " + f->new_text);
    if (const auto* a = std::get_if<RegisterAdded>(&c)) out.push_back("added " + a->reg.name);
    if (const auto* r = std::get_if<RegisterRemoved>(&c)) out.push_back("removed " + r->reg.name);
    if (const auto* k = std::get_if<RegisterFieldChanged>(&c)) {
      out.push_back(k->name + "." + k->key + " " + k->old_text + " -> " + k->new_text);
    }
  }
  return out;
}

using L = std::vector<std::string>;

}  // namespace

TEST(MapDiff, Cases) {
  const auto cold = cold_room_controller_map();
  EXPECT_TRUE(diff_device_maps(cold, cold).empty());
  const auto three = with({reg("a", 0), reg("b", 1), reg("c", 2)});
  EXPECT_EQ(lines(diff_device_maps(DeviceMap{}, three)), (L{"added a", "added b", "added c"}));
  EXPECT_EQ(lines(diff_device_maps(three, DeviceMap{})), (L{"removed a", "removed b", "removed c"}));

  EXPECT_EQ(lines(diff_device_maps(with({reg("a", 3)}), with({reg("a", 4)}))), (L{"a.address 3 -> 4"}));
  // A new name at the same address is not a rename: it gives an addition and a removal, additions
  // first. The unchanged x gives nothing.
  EXPECT_EQ(lines(diff_device_maps(with({reg("a", 0), reg("x", 1)}), with({reg("b", 0), reg("x", 1)}))),
            (L{"added b", "removed a"}));

  auto labelled = reg("a", 0);
  labelled.label = "Setpoint";
  EXPECT_EQ(lines(diff_device_maps(with({reg("a", 0)}), with({labelled}))), (L{"a.label  -> \"Setpoint\""}));

  auto mul = reg("a", 0);
  mul.scale = Scale::mul(0.1);
  auto div = reg("a", 0);
  div.scale = Scale::div(10);
  EXPECT_EQ(lines(diff_device_maps(with({mul}), with({div}))), (L{"a.scale {\"mul\":0.1} -> {\"div\":10.0}"}));

  // one_mul keeps its default scale, and dividing by 1 counts as that same scale, so no change
  // comes out.
  auto one_mul = reg("a", 0);
  auto one_div = reg("a", 0);
  one_div.scale = Scale::div(1);
  EXPECT_TRUE(diff_device_maps(with({one_mul}), with({one_div})).empty());

  auto typed = reg("a", 0);
  typed.type = DataType::of(DataTypeKind::U32);
  typed.order = WordOrder::CDAB;
  auto before = reg("a", 0);
  before.type = DataType::of(DataTypeKind::I16);
  // Keys come in alphabetical order, order before type. The old word order is the default, so its
  // text is empty.
  EXPECT_EQ(lines(diff_device_maps(with({before}), with({typed}))),
            (L{"a.order  -> \"CDAB\"", "a.type \"int16\" -> \"uint32\""}));

  auto limits = reg("a", 0);
  limits.max = 50;
  limits.extras.edit().enum_labels = {{10, "ten"}, {2, "two"}};
  limits.extras.edit().sentinel = {-1};
  // Enum keys are sorted as text, which puts "10" before "2".
  EXPECT_EQ(lines(diff_device_maps(with({reg("a", 0)}), with({limits}))),
            (L{"a.enum  -> {\"10\":\"ten\",\"2\":\"two\"}", "a.max  -> 50.0", "a.sentinel  -> [-1]"}));

  DeviceMap noted;
  noted.note = "old note";
  DeviceMap empty_note;
  empty_note.note = "";
  // Map fields show bare text without JSON quotes, and a missing note shows as empty. That is why
  // an empty note and no note count as equal below.
  EXPECT_EQ(lines(diff_device_maps(noted, DeviceMap{})), (L{"field note old note -> "}));
  EXPECT_TRUE(diff_device_maps(empty_note, DeviceMap{}).empty());
  DeviceMap titled;
  titled.title = "T";
  titled.max_per_read = 10;
  EXPECT_EQ(lines(diff_device_maps(DeviceMap{}, titled)), (L{"field title  -> T", "field max_per_read 64 -> 10"}));

  // A name held twice: both new registers compare with the first old one; no removal.
  EXPECT_EQ(lines(diff_device_maps(with({reg("a", 1), reg("a", 2)}), with({reg("a", 1), reg("a", 5)}))),
            (L{"a.address 1 -> 5"}));
}

TEST(MapDiff, PairsByWholeNamesInLargeMaps) {
  // Thousands of registers, long names that agree in their first sixteen bytes and differ
  // after them, and an old name held twice.
  std::vector<MapRegister> olds, news;
  const std::string stem = "compressor_stage_";  // 17 bytes
  for (std::uint16_t i = 0; i < 4000; ++i) olds.push_back(reg(stem + std::to_string(i), i));
  // The second old "7" must neither replace the first in the pairing nor be reported as removed:
  // the expected change starts from address 7, not 4000.
  olds.push_back(reg(stem + "7", 4000));
  for (std::uint16_t i = 0; i < 4000; ++i) {
    if (i % 1000 == 3) continue;  // removed
    news.push_back(reg(stem + std::to_string(i), static_cast<std::uint16_t>(i == 7 ? 9000 : i)));
  }
  news.push_back(reg(stem + "x", 5000));
  EXPECT_EQ(lines(diff_device_maps(with(olds), with(news))),
            (L{stem + "7.address 7 -> 9000", "added " + stem + "x", "removed " + stem + "3", "removed " + stem + "1003",
               "removed " + stem + "2003", "removed " + stem + "3003"}));
}

TEST(MapDiff, JsonFormKeys) {
  auto r = cold_room_controller_map().registers[3];
  const auto j = register_json_value(r);
  // The keys are sorted, and fields at their default, such as kind and order, are left out.
  EXPECT_EQ(j.dump(),
            R"({"accepts":[-30.0,10.0],"address":3,"label":"Setpoint","max":50.0,"min":-50.0,"name":"setpoint","scale":{"mul":0.1},"step":0.1,"type":"int16","unit":"°C","writable":true})");
}
