// Tag addresses and the frame decoder's hooks: labels in each notation, the choices a device's
// map offers, typed addresses and their errors, frame detection and the sample frames, which
// tshark reads back from outside.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "korv/crc16.hpp"
#include "korv_test/process.hpp"
#include "explorer/labels.hpp"
#include "store/maps_folder.hpp"
#include "module_probe.hpp"
#include "tags/address.hpp"
#include "views/decoder/formats.hpp"

namespace fs = std::filesystem;
using mb_probe::ModuleProbe;

namespace {

// "command -v" is built into the shell, so it has to go through sh. The name is pasted into the
// command line unquoted; pass plain program names.
bool have_program(const std::string& tool) {
  return korv_test::run_capture({"sh", "-c", "command -v " + tool}).status.code == 0;
}

// Members are built in the order they are declared, and the probe's setup lambda uses the fake, so
// the fake has to stay above the probe.
struct Fixture {
  mb_probe::FakeEngine fake;
  ModuleProbe probe{[this](mb::ui::ModuleEnv& env) { env.start_engine = fake.starter(); }};
  mb::ui::ModbusModule& m() { return *probe.module; }
};

// The register is the protocol number counted from 0, whatever notation is used to show it: 0 here
// is 40001 in Modicon form.
korv::Tag tag_at(std::string connection, std::uint8_t unit, std::uint16_t reg) {
  korv::Tag t;
  t.connection = std::move(connection);
  t.address.value = korv::ModbusAddress{unit, reg};
  return t;
}

TEST(MbTagsDecoder, AddressLabels) {
  Fixture f;
  f.m().set_notation("x");
  EXPECT_EQ(mb::ui::tag_address_label(f.m().store(), f.m().notation(), tag_at("linea", 10, 0)), "unit 10 · 40001 temp_room");
  // The register's name needs a known connection and a device with that unit. When either is
  // missing, the label still gives the unit and the number.
  EXPECT_EQ(mb::ui::tag_address_label(f.m().store(), f.m().notation(), tag_at("linea", 99, 0)), "unit 99 · 40001");
  EXPECT_EQ(mb::ui::tag_address_label(f.m().store(), f.m().notation(), tag_at("nope", 10, 0)), "unit 10 · 40001");
  f.m().set_notation("0");
  EXPECT_EQ(mb::ui::tag_address_label(f.m().store(), f.m().notation(), tag_at("linea", 10, 0)), "unit 10 · 0 temp_room");
  // An address of another protocol gives an empty label.
  korv::Tag other;
  other.address.value = korv::MqttAddress{};
  EXPECT_EQ(mb::ui::tag_address_label(f.m().store(), f.m().notation(), other), "");

  mb::MapRegister wide;
  // A 32-bit value covers two registers, so this one would end at 65536. The end is held at 65535,
  // the highest address, and does not wrap to 0.
  wide.address = 65535;
  wide.type = mb::DataType::of(mb::DataTypeKind::U32);
  std::string text;
  mb::ui::push_register_address(text, wide, mb::AddressNotation::Protocol);
  EXPECT_EQ(text, "65535–65535");
  EXPECT_EQ(mb::ui::device_slug("Cold room 2"), "cold_room_2");
  // The ä is two bytes but leaves one underscore, since a run of other characters counts once. The
  // leading spaces and the final mark are dropped.
  EXPECT_EQ(mb::ui::device_slug("  Käse-Lager!"), "k_se_lager");
}

TEST(MbTagsDecoder, ChoicesOfferAnAddressOnce) {
  Fixture f;
  mb::DeviceMap map;
  mb::MapRegister coil;
  coil.name = "pump";
  coil.kind = mb::RegisterKind::Coil;
  // The coil and the holding register share number 5. A tag address holds a unit and a number but
  // no register kind, so offering both would give two choices that mean the same thing.
  coil.address = 5;
  mb::MapRegister holding;
  holding.name = "speed";
  holding.address = 5;
  holding.unit = "rpm";
  mb::MapRegister text;
  text.name = "serial";
  text.address = 7;
  // Eight characters at two per register fill four registers, which the detail text below shows as
  // 7–10.
  text.type = mb::DataType::ascii(8);
  map.registers = {coil, holding, text};
  ASSERT_TRUE(mb::ui::save_device_map(f.m().store(), "pumps.mbmap.json", map));
  auto profile = *f.m().store().find_profile("linea");
  // The unit is set to 4 and the device list is replaced, so the choices can only come from the
  // new map.
  profile.devices = {mb::engine::DeviceProfile{4, "Pump house", "pumps.mbmap.json", std::nullopt, true}};
  ASSERT_TRUE(f.m().store().upsert_profile(profile));

  const auto choices = mb::ui::tag_address_choices(f.m().store(), f.m().notation(), "linea");
  // Three registers give two choices: the coil drops out in favour of the holding register,
  // although it stands first in the map.
  ASSERT_EQ(choices.size(), 2u);
  EXPECT_EQ(choices[0].name, "pump_house.speed");
  EXPECT_EQ(choices[0].unit, "rpm");
  EXPECT_EQ(choices[0].connection, "linea");
  EXPECT_EQ(choices[0].address, (korv::TagAddress{korv::ModbusAddress{4, 5}}));
  EXPECT_EQ(choices[0].detail, "unit 4 · 5 · holding · u16");
  EXPECT_EQ(choices[1].detail, "unit 4 · 7–10 · holding · ascii { len: 8 }");
  EXPECT_TRUE(mb::ui::tag_address_choices(f.m().store(), f.m().notation(), "nope").empty());
}

TEST(MbTagsDecoder, TypedAddresses) {
  Fixture f;
  const korv::TagAddress unit10_12{korv::ModbusAddress{10, 12}};
  // The word "unit", the dot, slash, colon and extra spaces all work as separators, and words
  // after the register are ignored.
  for (const char* text : {"unit 10 · 12", "10 12", "10/12", "10:12", "unit10 12", "  10  12 extra"})
    EXPECT_EQ(mb::ui::parse_tag_address(f.m().store(), f.m().notation(), "linea", text), unit10_12) << text;
  // A register can be typed by name. Only the part before the dash counts, be it a long dash or a
  // hyphen, so the name after it need not exist.
  EXPECT_EQ(mb::ui::parse_tag_address(f.m().store(), f.m().notation(), "linea", "10 temp_room–temp_evaporator"), (korv::TagAddress{korv::ModbusAddress{10, 0}}));
  EXPECT_EQ(mb::ui::parse_tag_address(f.m().store(), f.m().notation(), "linea", "010 temp_room-x"), (korv::TagAddress{korv::ModbusAddress{10, 0}}));
  f.m().set_notation("x");
  EXPECT_EQ(mb::ui::parse_tag_address(f.m().store(), f.m().notation(), "linea", "10 40001"), (korv::TagAddress{korv::ModbusAddress{10, 0}}));
  // 30001 also gives register 0. The leading digit picks a table in Modicon notation, but the tag
  // address has no place for it.
  EXPECT_EQ(mb::ui::parse_tag_address(f.m().store(), f.m().notation(), "linea", "10 30001"), (korv::TagAddress{korv::ModbusAddress{10, 0}}));
  f.m().set_notation("0");
  // The unit must fit one byte, so 256 is refused and not cut to 0. A well-formed address can
  // still fail later, on an unsaved connection or a unit that the connection does not have.
  const struct {
    const char* connection;
    const char* text;
    const char* error;
  } errors[] = {
      {"linea", "10", "Write the unit and the register: unit 10 · 12"},
      {"linea", "unit", "Write the unit and the register: unit 10 · 12"},
      {"linea", "256 1", "“256” is not a unit id (0 to 255)"},
      {"linea", "+ 1", "“+” is not a unit id (0 to 255)"},
      {"linea", "1a 1", "“1a” is not a unit id (0 to 255)"},
      {"nope", "10 12", "The connection is not saved"},
      {"linea", "11 12", "Simulator over TCP has no device with unit 11"},
  };
  for (const auto& e : errors) EXPECT_EQ(mb::ui::parse_tag_address(f.m().store(), f.m().notation(), e.connection, e.text), std::unexpected(std::string(e.error))) << e.text;
  // These two pin only the refusal, not its wording: a number with a letter behind it and a
  // negative number are neither registers nor names in the map.
  EXPECT_FALSE(mb::ui::parse_tag_address(f.m().store(), f.m().notation(), "linea", "10 12a"));
  EXPECT_FALSE(mb::ui::parse_tag_address(f.m().store(), f.m().notation(), "linea", "10 -3"));
  const auto go = mb::ui::address_tool_action();
  ASSERT_TRUE(go);
  EXPECT_EQ(go->title, "Read or write a Modbus address…");
  EXPECT_EQ(std::get<std::string>(go->target), "address");
}

TEST(MbTagsDecoder, DetectionAndSamples) {
  Fixture f;
  const auto formats = mb::ui::modbus_decoder_formats();
  ASSERT_EQ(formats.size(), 2u);
  EXPECT_EQ(formats[0].id, "mb-rtu");
  EXPECT_EQ(formats[1].id, "mb-tcp");

  // Turns "not recognised" into an empty string so that the checks can compare plain text.
  auto detect = [&](std::vector<std::uint8_t> bytes) -> std::string {
    auto d = mb::ui::detect_modbus_frame(bytes);
    return d ? d->format : "";
  };
  // An exception reply over RTU: unit 30, function 3 with its high bit set (0x83), exception code
  // 2 and two CRC bytes.
  EXPECT_EQ(detect({0x1E, 0x83, 0x02, 0xF1, 0x37}), "mb-rtu");
  // The length field says 3, and exactly three bytes follow it. The protocol field before it is 0,
  // as Modbus TCP requires.
  EXPECT_EQ(detect({0x00, 0x2A, 0x00, 0x00, 0x00, 0x03, 0x01, 0x03, 0x00}), "mb-tcp");
  // Without its CRC the same reply is not recognised, so a partial frame is not taken for RTU.
  EXPECT_EQ(detect({0x1E, 0x83, 0x02}), "");
  // The length matches, but the protocol field is 1, which rules out Modbus TCP.
  EXPECT_EQ(detect({0x00, 0x2A, 0x00, 0x01, 0x00, 0x02, 0x01, 0x03}), "");

  const auto samples = mb::ui::modbus_decoder_samples(f.m().store());
  std::map<std::string, std::vector<std::uint8_t>> by_id;
  for (const auto& s : samples) by_id[s.name] = s.bytes;
  // The TCP reply is optional among the samples; the other three are expected in either case.
  EXPECT_EQ(samples.size(), by_id.contains("mb-tcp-resp") ? 4u : 3u);
  EXPECT_EQ(by_id["mb-rtu-exc"], (std::vector<std::uint8_t>{0x1E, 0x83, 0x02, 0xF1, 0x37}));
  const auto& req = by_id["mb-rtu-req"];
  // The square brackets above add an empty entry for an unknown name, so the size must be checked
  // before the bytes are indexed.
  ASSERT_EQ(req.size(), 19u);
  EXPECT_EQ(req[17], 0xF3);
  EXPECT_EQ(req[18], 0x5A);
  for (const auto& s : samples) {
    EXPECT_EQ(detect(s.bytes), s.name == "mb-tcp-resp" ? "mb-tcp" : "mb-rtu") << s.name;
  }
  const auto& resp = by_id["mb-rtu-resp"];
  ASSERT_GE(resp.size(), 5u);
  EXPECT_EQ(resp[0], 10);
  EXPECT_EQ(resp[1], 3);
  // The third byte counts the data bytes. The other five are the unit, the function, the count
  // itself and the two CRC bytes.
  EXPECT_EQ(resp[2], resp.size() - 5);
  EXPECT_EQ((resp[3] << 8 | resp[4]), 0xFF48);  // temp_room -18.4 at 0.1 per step: -184
}

// The samples as tshark reads them, each in a TCP segment of its own.
std::string tshark_fields(const std::vector<std::uint8_t>& bytes, const std::string& dissector,
                          const std::vector<std::string>& options, const std::vector<std::string>& fields) {
  korv_test::TempDir t("mb-tshark");
  // text2pcap reads a hex dump in which each line begins with an offset; a single line starting at
  // 0 makes one packet.
  std::string hex = "000000";
  for (auto b : bytes) hex += fmt::format(" {:02x}", b);
  korv_test::write_file(t.path() / "frame.txt", hex + "\n");
  // The frame is wrapped in a made-up TCP header from port 40000 to 5021. The second port is what
  // the decode rule below matches on.
  auto made = korv_test::run_capture({"text2pcap", "-q", "-T", "40000,5021", (t.path() / "frame.txt").string(),
                                      (t.path() / "frame.pcap").string()});
  // The error comes back as the result, so the failing comparison prints it.
  if (made.status.code != 0) return "text2pcap: " + made.err;
  std::vector<std::string> argv{"tshark", "-r", (t.path() / "frame.pcap").string(), "-d", "tcp.port==5021," + dissector};
  for (const auto& o : options) argv.insert(argv.end(), {"-o", o});
  argv.insert(argv.end(), {"-T", "fields"});
  // tshark prints the fields in the order they are asked for, with tabs between them, so the
  // expected strings depend on this order.
  for (const auto& field : fields) argv.insert(argv.end(), {"-e", field});
  auto read = korv_test::run_capture(argv);
  std::string out = read.out;
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

TEST(MbTagsDecoder, TsharkReadsTheSamples) {
  if (!have_program("tshark") || !have_program("text2pcap")) GTEST_SKIP() << "no tshark";
  Fixture f;
  std::map<std::string, std::vector<std::uint8_t>> by_id;
  for (const auto& s : mb::ui::modbus_decoder_samples(f.m().store())) by_id[s.name] = s.bytes;
  // The CRC check has to be switched on by preference. The last field is its result, where 1 means
  // that the checksum matched.
  EXPECT_EQ(tshark_fields(by_id["mb-rtu-resp"], "mbrtu", {"mbrtu.crc_verification:TRUE"},
                          {"mbrtu.unit_id", "modbus.func_code", "mbrtu.crc16.status"}),
            "10\t3\t1");
  if (by_id.contains("mb-tcp-resp")) {
    // Transaction 42 is 0x002A in the frame's first two bytes.
    EXPECT_EQ(tshark_fields(by_id["mb-tcp-resp"], "mbtcp", {"mbtcp.tcp.port:5021"}, {"mbtcp.trans_id", "mbtcp.unit_id"}),
              "42\t1");
  }
}

}  // namespace
