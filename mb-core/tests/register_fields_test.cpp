/*
 * Walks the table detail::register_fields to prove that each field survives writing and reading a
 * map as JSON and is named correctly by the map diff. A visitor gives the field under test a
 * non-default value through its member pointer, so fields added to the table are covered by the
 * same loop. The full register is then read back in keyed and positional form, and a new register
 * shows what is written by default.
 */
#include <algorithm>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "korv/overloaded.hpp"
#include "mb/map_diff.hpp"
#include "mb/map_json.hpp"
#include "register_fields.hpp"

using namespace mb;

namespace {

// A value other than a new register's for the member a field fills.
void set_other_value(MapRegister& r, const detail::RegisterMember& member) {
  // One lambda per member type, and std::visit must handle each alternative: a field of a new type
  // will not compile until a value is chosen here. The quotes inside the texts exercise JSON
  // escaping. Optional and list members live in RegisterExtras and are reached through
  // extras.edit().
  std::visit(korv::overloaded{
                 [&](std::uint16_t MapRegister::*m) { r.*m = 4711; },
                 [&](korv::ShortText MapRegister::*m) { r.*m = "other \"text\""; },
                 [&](korv::TinyText MapRegister::*m) { r.*m = "other \"text\""; },
                 [&](std::optional<std::string> RegisterExtras::*m) { r.extras.edit().*m = "noted"; },
                 [&](double MapRegister::*m) { r.*m = -0.25; },
                 [&](korv::OptionalDouble MapRegister::*m) { r.*m = 12.5; },
                 [&](bool MapRegister::*m) { r.*m = true; },
                 [&](RegisterKind MapRegister::*m) { r.*m = RegisterKind::Input; },
                 [&](WordOrder MapRegister::*m) { r.*m = WordOrder::BADC; },
                 [&](DataType MapRegister::*m) { r.*m = DataType::ascii(6); },
                 [&](Scale MapRegister::*m) { r.*m = Scale::div(100); },
                 [&](std::optional<std::pair<double, double>> RegisterExtras::*m) { r.extras.edit().*m = std::pair{-1.5, 3.0}; },
                 [&](std::vector<std::string> RegisterExtras::*m) { r.extras.edit().*m = {"run", "fault"}; },
                 [&](std::map<std::int64_t, std::string> RegisterExtras::*m) {
                   r.extras.edit().*m = {{-2, "minus two"}, {10, "ten"}};
                 },
                 [&](std::vector<std::int64_t> RegisterExtras::*m) { r.extras.edit().*m = {-32768, 65535}; },
                 [&](std::optional<BitRef> RegisterExtras::*m) { r.extras.edit().*m = BitRef{9, 15}; },
             },
             member);
}

DeviceMap one(MapRegister r) {
  DeviceMap m;
  m.registers.push_back(std::move(r));
  return m;
}

}  // namespace

TEST(RegisterFields, EachFieldRoundTripsAndTheDiffNamesItsKey) {
  // Collects the other value of each field as the loop runs, for the checks of the full register
  // after it.
  MapRegister all;
  all.name = "all";
  for (const auto& field : detail::register_fields) {
    SCOPED_TRACE(std::string(field.key));
    MapRegister before;
    before.name = "r";
    MapRegister changed = before;
    set_other_value(changed, field.member);
    set_other_value(all, field.member);
    // Guards the rest of the loop: if the chosen value equalled the default, the round trip would
    // pass without testing the field.
    ASSERT_NE(changed, before);

    // Read back as written: the same register, and the written text names the field.
    const std::string text = write_device_map_json(one(changed));
    EXPECT_NE(text.find("\"" + std::string(field.key) + "\": "), std::string::npos) << text;
    const auto back = read_device_map_json(text);
    ASSERT_TRUE(back.has_value()) << back.error().text();
    EXPECT_EQ(back->registers, one(changed).registers);
    // Writing the map read back must give identical text, so the format is stable over repeated
    // saves.
    EXPECT_EQ(write_device_map_json(*back), text);

    // The diff names the field by its key (the name is what pairs two registers).
    if (field.key == "name") continue;
    const auto changes = diff_device_maps(one(before), one(changed));
    // before and changed differ in one field, so a second entry would mean that a change spills
    // over into another key.
    ASSERT_EQ(changes.size(), 1u);
    const auto* f = std::get_if<RegisterFieldChanged>(&changes[0]);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->key, field.key);
    EXPECT_NE(f->old_text, f->new_text);
  }

  // Every field at once, and in the positional form: the values in the table's order.
  const auto back = read_device_map_json(write_device_map_json(one(all)));
  ASSERT_TRUE(back.has_value()) << back.error().text();
  EXPECT_EQ(back->registers, one(all).registers);
  const auto j = register_json_value(all);
  // Fields can be left out while they hold their defaults. Here none does, so the object must have
  // as many keys as the table has fields.
  ASSERT_EQ(j.size(), detail::register_fields.size());
  nlohmann::json values = nlohmann::json::array();
  for (const auto& field : detail::register_fields) values.push_back(j.at(std::string(field.key)));
  // The inner braces make registers a list with one entry, and that entry is itself the array of
  // values without keys. Reading it depends on the order of register_fields, so reordering the
  // table changes what positional files mean.
  const auto positional = read_device_map_json(nlohmann::json{{"registers", {values}}}.dump());
  ASSERT_TRUE(positional.has_value()) << positional.error().text();
  EXPECT_EQ(positional->registers, one(all).registers);
}

TEST(RegisterFields, ANewRegisterWritesOnlyItsAlwaysFields) {
  const auto j = register_json_value(MapRegister{});
  std::vector<std::string> always;
  for (const auto& field : detail::register_fields) {
    if (field.written == detail::Written::Always) always.emplace_back(field.key);
  }
  std::vector<std::string> keys;
  // Keys are collected as the object yields them and compared with a sorted list, which relies on
  // nlohmann::json keeping object keys in alphabetical order.
  for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
  std::sort(always.begin(), always.end());
  EXPECT_EQ(keys, always);
  // Pins the layout as well: one register on its own line, indented by four spaces, with no comma
  // after the last.
  EXPECT_NE(write_device_map_json(one(MapRegister{})).find("\n    { \"address\": 0, \"name\": \"\", \"type\": \"uint16\" }\n"),
            std::string::npos);
}
