// Tags on Modbus registers as tables: which register a number names, the value with its raw
// words and word orders, quality and notes (sentinels, status bits, NaN, BCD, alarms, a unit
// that does not answer), the messages in place of a value, the device tab, and the write's
// refusals and the dialog it opens.
#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "mb/engine/shared.hpp"
#include "store/store.hpp"
#include "tags/values.hpp"
#include "views/views.hpp"

namespace mb::ui {
namespace {

// Only holding registers and coils come out writable, because the protocol has no way to write an
// input register or a discrete input. A test that needs something else changes the flag
// afterwards.
MapRegister reg(std::uint16_t address, std::string name, DataTypeKind type, RegisterKind kind = RegisterKind::Holding) {
  MapRegister r;
  r.address = address;
  r.name = std::move(name);
  r.type = DataType::of(type);
  r.kind = kind;
  r.writable = kind == RegisterKind::Holding || kind == RegisterKind::Coil;
  return r;
}

// The number is the protocol address counted from 0, and the defaults name the one device in the
// bench.
korv::Tag tag_of(std::uint16_t number, std::uint8_t unit = 1, std::string connection = "plc") {
  korv::Tag t;
  t.id = "t";
  t.connection = std::move(connection);
  t.address.value = korv::ModbusAddress{unit, number};
  return t;
}

// One connected PLC with one device, set up twice: as live state in the engine's model and as
// saved data in the store. Both hold the same map object, so a change to a register is seen from
// either side, whereas the profile is copied and can be changed in the store alone.
struct Bench {
  engine::SharedModel model;
  ModbusStore store;
  std::shared_ptr<DeviceMap> map = std::make_shared<DeviceMap>();

  Bench() {
    MapRegister code = reg(30, "alarm_code", DataTypeKind::Enum);
    code.extras.edit().enum_labels = {{0, "none"}, {3, "sensor fault"}};
    code.writable = false;
    MapRegister flow = reg(1, "flow", DataTypeKind::F32);
    MapRegister level = reg(5, "level", DataTypeKind::I16);
    level.extras.edit().sentinel = {-1};
    MapRegister count = reg(6, "count", DataTypeKind::U16);
    // Both ways of writing "all bits set" are listed. Read as unsigned, 0xFFFF is 65535, so the
    // second one is the match.
    count.extras.edit().sentinel = {-1, 65535};
    MapRegister bcd = reg(8, "bcd", DataTypeKind::Bcd16);
    MapRegister guarded = reg(9, "guarded", DataTypeKind::U16);
    // The register counts as invalid while bit 3 of register 10, the status register below, is
    // set.
    guarded.extras.edit().invalid_when = BitRef{10, 3};
    MapRegister status = reg(10, "status", DataTypeKind::U16);
    // Tests refer to these by position: 1 is hold_7, 5 is bcd, 9 is analog and 10 is only_coil.
    // Add new registers at the end. The coil stands before the holding register with the same
    // number on purpose, so that position alone cannot decide which one wins.
    map->registers = {reg(7, "out_7", DataTypeKind::Bool, RegisterKind::Coil),
                      reg(7, "hold_7", DataTypeKind::U16),
                      flow,
                      level,
                      count,
                      bcd,
                      guarded,
                      status,
                      code,
                      reg(2, "analog", DataTypeKind::U16, RegisterKind::Input),
                      reg(3, "only_coil", DataTypeKind::Bool, RegisterKind::Coil)};
    engine::ConnectionState c;
    c.profile.id = "plc";
    c.profile.name = "Bench PLC";
    c.profile.devices = {engine::DeviceProfile{1, "Bench controller", "bench.mbmap.json", std::nullopt, true}};
    c.status = engine::ConnectionStatus::connected();
    engine::DeviceEntry d;
    d.unit = 1;
    d.map_file = "bench.mbmap.json";
    d.map = map;
    // Readings match registers by index, so there must be one slot for each register, even while
    // it is unread.
    d.readings.resize(map->registers.size());
    d.status.kind = engine::DeviceStatus::Kind::Ok;
    c.devices.push_back(std::move(d));
    model.connections.push_back(std::move(c));
    store.profiles.push_back(model.connections[0].profile);
    store.maps["bench.mbmap.json"] = MapEntry{map, std::nullopt};
  }
  engine::DeviceEntry& device() { return model.connections[0].devices[0]; }
  // Acts as the engine's poll: it finds the register by name and fills the slot with the same
  // index. The caller must pass as many words as the type needs.
  void read(const std::string& name, std::vector<std::uint16_t> words) {
    for (std::size_t i = 0; i < map->registers.size(); ++i) {
      if (map->registers[i].name != name) continue;
      engine::Reading r;
      for (std::size_t j = 0; j < words.size(); ++j) r.words[j] = words[j];
      r.count = static_cast<std::uint8_t>(words.size());
      r.time_us = engine::now_us();
      device().readings[i] = r;
      return;
    }
    // A mistyped name fails the test here instead of leaving the register silently unread.
    ADD_FAILURE() << name;
  }
  std::optional<korv::TagValue> value(std::uint16_t number, std::uint8_t unit = 1) const {
    // The clock is a fixed number, so results do not depend on the time of day.
    return modbus_tag_value(tag_of(number, unit), model, AddressNotation::Protocol, 1'800'000'000'000);
  }
};

TEST(Tags, TheSampleConnectionsReadingsLookRefreshedEveryTwoSeconds) {
  Bench b;
  // The id is what turns this rule on. The readings' own age is then ignored.
  b.model.connections[0].profile.id = "linea";
  b.read("flow", {0x4049, 0x0FDB});
  for (const std::int64_t now : {std::int64_t{1'800'000'000'000}, std::int64_t{1'800'000'001'500}}) {
    const auto v = modbus_tag_value(tag_of(1, 1, "linea"), b.model, AddressNotation::Protocol, now);
    ASSERT_TRUE(v);
    // The time is rounded down to a full two seconds: a clock ending in 1500 gives the same time
    // as one ending in 0000, so the stamp moves in steps.
    EXPECT_EQ(v->time_ms, now - now % 2000) << now;
  }
}

TEST(Tags, TheNumberNamesAWordRegisterFirst) {
  Bench b;
  EXPECT_EQ(tag_register_index(*b.map, 7), 1u) << "the holding register wins over the coil";
  EXPECT_EQ(tag_register_index(*b.map, 3), 10u) << "only the coil";
  EXPECT_EQ(tag_register_index(*b.map, 2), 9u);
  EXPECT_EQ(tag_register_index(*b.map, 99), std::nullopt);
}

TEST(Tags, ValuesRawWordsAndWordOrders) {
  Bench b;
  // As one 32-bit float with the high word first, 0x40490FDB is pi to single precision.
  b.read("flow", {0x4049, 0x0FDB});
  b.read("hold_7", {0x0102});
  b.read("out_7", {1});
  const auto flow = b.value(1);
  ASSERT_TRUE(flow);
  EXPECT_EQ(flow->status, korv::ValueStatus::good);
  EXPECT_EQ(flow->raw, "4049 0FDB");
  ASSERT_TRUE(std::holds_alternative<double>(flow->value));
  EXPECT_NEAR(std::get<double>(flow->value), 3.1415927, 1e-6);
  // Two words can be put together in four ways. In the names, A is the first byte received, so
  // ABCD is the order as read and CDAB swaps the words.
  ASSERT_EQ(flow->decodings.size(), 4u);
  const char* names[] = {"ABCD", "CDAB", "BADC", "DCBA"};
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(flow->decodings[i].name, names[i]);
  EXPECT_NEAR(flow->decodings[0].value, 3.1415927, 1e-6);
  EXPECT_FALSE(flow->note);
  // The reading was stamped with the engine's clock, but the result is placed on the caller's: its
  // age is taken off the time passed in. Five seconds leave room for a slow run.
  EXPECT_LE(flow->time_ms, 1'800'000'000'000);
  EXPECT_GT(flow->time_ms, 1'800'000'000'000 - 5000);

  const auto word = b.value(7);
  ASSERT_TRUE(word);
  EXPECT_EQ(word->raw, "0102");
  EXPECT_EQ(std::get<std::int64_t>(word->value), 258);
  EXPECT_TRUE(word->decodings.empty()) << "one word has no word orders";
  // out_7 was read above but cannot be reached by its number, since 7 names the holding register.
  // Number 3 belongs to a coil alone, and that one is unread.
  const auto coil = b.value(3);
  ASSERT_TRUE(coil);
  EXPECT_EQ(coil->note, "only_coil has not been read yet");
}

TEST(Tags, QualityAndNotes) {
  struct Case {
    const char* name;
    std::uint16_t number;
    std::vector<std::uint16_t> words;
    korv::ValueStatus status;
    std::optional<std::string> note;
  };
  // 0xFFFF is -1 as a signed word and 65535 as an unsigned one, and the note names the sentinel
  // that matched. 0x7FC0 0000 and 0xFF80 0000 are the float patterns for NaN and minus infinity.
  // In 0x12A4 the digit A is not decimal, so it is not BCD.
  const Case cases[] = {
      {"level", 5, {0xFFFF}, korv::ValueStatus::bad, "sentinel -1"},
      {"level", 5, {0x0005}, korv::ValueStatus::good, std::nullopt},
      {"count", 6, {0xFFFF}, korv::ValueStatus::bad, "sentinel 65535"},
      {"flow", 1, {0x7FC0, 0x0000}, korv::ValueStatus::bad, "NaN"},
      {"flow", 1, {0xFF80, 0x0000}, korv::ValueStatus::bad, "-inf"},
      {"bcd", 8, {0x12A4}, korv::ValueStatus::bad, "0x12A4 is not BCD"},
      {"bcd", 8, {0x1234}, korv::ValueStatus::good, std::nullopt},
  };
  for (const auto& c : cases) {
    // A fresh bench for each case keeps one reading from affecting the next.
    Bench b;
    b.read(c.name, c.words);
    const auto v = b.value(c.number);
    ASSERT_TRUE(v) << c.name;
    EXPECT_EQ(v->status, c.status) << c.name;
    EXPECT_EQ(v->note, c.note) << c.name;
  }
  // A sentinel equal to the raw word of a BCD register comes before the BCD sentence.
  {
    Bench b;
    // Index 5 is the bcd register. 0x12A4 is 4772 as a plain number, which is how the note prints
    // it.
    b.map->registers[5].extras.edit().sentinel = {0x12A4};
    b.read("bcd", {0x12A4});
    EXPECT_EQ(b.value(8)->note, "sentinel 4772");
  }
  // The status bit of another register.
  {
    Bench b;
    b.read("guarded", {5});
    // 0x0008 has bit 3 set. The later 0x0004 has bit 2 set instead, so the value is good again:
    // only the named bit counts.
    b.read("status", {0x0008});
    EXPECT_EQ(b.value(9)->note, "status bit 3 of register 10 is set");
    b.read("status", {0x0004});
    EXPECT_EQ(b.value(9)->status, korv::ValueStatus::good);
  }
  // An alarm makes every tag of the device uncertain, unless the value itself is bad.
  {
    Bench b;
    b.read("alarm_code", {3});
    b.read("hold_7", {1});
    b.read("level", {0xFFFF});
    EXPECT_EQ(b.value(7)->status, korv::ValueStatus::uncertain);
    EXPECT_EQ(b.value(7)->note, "alarm_code 3: sensor fault");
    // The sentinel makes this value bad, and bad outranks the alarm's "uncertain", so the note
    // stays about the value itself.
    EXPECT_EQ(b.value(5)->note, "sentinel -1");
    // Code 4 has no label in the map, so the note ends after the number.
    b.read("alarm_code", {4});
    EXPECT_EQ(b.value(7)->note, "alarm_code 4");
    // The alarm and the old readings are still in place, but a silent unit outranks them both and
    // makes the value bad.
    b.device().status.kind = engine::DeviceStatus::Kind::NoReply;
    EXPECT_EQ(b.value(7)->status, korv::ValueStatus::bad);
    EXPECT_EQ(b.value(7)->note, "Unit 1 is not answering");
  }
}

TEST(Tags, MessagesInPlaceOfAValue) {
  Bench b;
  // Checks what these answers have in common, an empty text and no raw words, and returns the note
  // for comparison.
  const auto note = [&](std::uint16_t number, std::uint8_t unit = 1) {
    const auto v = b.value(number, unit);
    EXPECT_TRUE(v);
    EXPECT_EQ(v->status, korv::ValueStatus::no_value);
    EXPECT_EQ(std::get<std::string>(v->value), "");
    EXPECT_FALSE(v->raw);
    return v->note.value_or("");
  };
  EXPECT_EQ(note(7), "hold_7 has not been read yet");
  EXPECT_EQ(note(99), "Register 99 is not in bench.mbmap.json: add it to the map");
  EXPECT_EQ(note(7, 4), "Unit 4 is not configured on Bench PLC: add it in Edit connection");
  // The number is 40001 + 99 = 40100. A register outside the map has no kind to go by, so it is
  // written as a holding register.
  EXPECT_EQ(modbus_tag_value(tag_of(99), b.model, AddressNotation::Modicon, 0)->note,
            "Register 40100 is not in bench.mbmap.json: add it to the map");
  b.device().map.reset();
  EXPECT_EQ(note(7), "bench.mbmap.json does not load: open it to fix it");
  // The map is still missing at this point, so this also shows that a lost connection is reported
  // ahead of a map that does not load.
  b.model.connections[0].status = engine::ConnectionStatus::disconnected();
  EXPECT_EQ(note(7), "Bench PLC is not connected");
  // No engine entry yet, or not a Modbus tag: offline.
  EXPECT_FALSE(modbus_tag_value(tag_of(7, 1, "other"), b.model, AddressNotation::Protocol, 0));
  korv::Tag ua = tag_of(7);
  ua.address.value = korv::OpcUaAddress{"ns=0;i=1"};
  EXPECT_FALSE(modbus_tag_value(ua, b.model, AddressNotation::Protocol, 0));
}

TEST(Tags, TheTagsView) {
  Bench b;
  const auto tab = modbus_tag_view(tag_of(7), b.store);
  ASSERT_TRUE(tab);
  EXPECT_EQ(*tab, [] {
    korv::TabRef t = ModbusView::device(1).tab_key(std::string("plc"));
    // The extra part carries the register's index in the map, 1, and not its number, 7.
    t.extra = "reg:1";
    return t;
  }());
  // A register missing from the map still opens the device tab, just without a selection. An
  // unknown unit or connection gives no tab.
  EXPECT_FALSE(modbus_tag_view(tag_of(99), b.store)->extra);
  EXPECT_FALSE(modbus_tag_view(tag_of(7, 2), b.store));
  EXPECT_FALSE(modbus_tag_view(tag_of(7, 1, "other"), b.store));
}

TEST(Tags, WritesAndTheirRefusals) {
  Bench b;
  // The last reading becomes the text that the dialog starts with.
  b.read("hold_7", {250});
  const auto write = modbus_tag_write(tag_of(7), b.store, b.model, AddressNotation::Protocol);
  // The error is evaluated only when the assertion fails, which matters because a successful
  // result holds none.
  ASSERT_TRUE(write) << write.error();
  EXPECT_EQ(write->connection, "plc");
  EXPECT_EQ(write->unit, 1);
  EXPECT_EQ(write->register_index, 1u);
  EXPECT_EQ(write->value_text, "250");
  EXPECT_FALSE(write->request);

  struct Case {
    std::function<void(Bench&)> change;
    korv::Tag tag;
    std::string refusal;
  };
  // Each case changes one thing on a fresh bench. The last one marks an input register as writable
  // and is still refused: the kind decides before the flag does.
  const Case cases[] = {
      {[](Bench&) {}, tag_of(7, 1, "other"), "The connection is not saved"},
      {[](Bench& x) { x.store.profiles[0].read_only = true; }, tag_of(7), "Bench PLC is read-only: every write is refused"},
      {[](Bench& x) { x.store.profiles[0].transport = engine::TransportProfile::simulator("m", 1, "127.0.0.1:5020"); },
       tag_of(7), "Bench PLC is the simulator: edit its values in the Simulator tab"},
      {[](Bench&) {}, tag_of(7, 9), "Unit 9 is not configured on Bench PLC: add it in Edit connection"},
      {[](Bench& x) {
         // The map is taken from both sides, since the store's copy is enough to open the dialog,
         // as the offline check at the end shows.
         x.device().map.reset();
         x.store.maps.clear();
       },
       tag_of(7), "bench.mbmap.json does not load: open it to fix it"},
      {[](Bench&) {}, tag_of(99), "Register 99 is not in bench.mbmap.json: add it to the map"},
      {[](Bench&) {}, tag_of(30), "Register 30 alarm_code is read-only in bench.mbmap.json: set Access to rw in the map"},
      {[](Bench& x) { x.map->registers[9].writable = true; }, tag_of(2),
       "Register 2 analog is read-only in bench.mbmap.json: set Access to rw in the map"},
  };
  for (const auto& c : cases) {
    Bench x;
    // The change has to come before the call, because the refusal is decided from the store and
    // model as they stand then.
    c.change(x);
    const auto r = modbus_tag_write(c.tag, x.store, x.model, AddressNotation::Protocol);
    ASSERT_FALSE(r) << c.refusal;
    EXPECT_EQ(r.error(), c.refusal);
  }
  korv::Tag ua = tag_of(7);
  ua.address.value = korv::OpcUaAddress{"ns=0;i=1"};
  EXPECT_EQ(modbus_tag_write(ua, b.store, b.model, AddressNotation::Protocol).error(), "This is not a Modbus address");

  // Without an engine entry the dialog still opens, empty, from the saved map.
  b.model.connections.clear();
  const auto offline = modbus_tag_write(tag_of(7), b.store, b.model, AddressNotation::Protocol);
  ASSERT_TRUE(offline);
  // With no live device there is no reading to start from, so the text is empty, while the
  // register's index comes from the saved map.
  EXPECT_EQ(offline->value_text, "");
  EXPECT_EQ(offline->register_index, 1u);
}

}  // namespace
}  // namespace mb::ui
