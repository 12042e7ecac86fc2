/*
 * Pins the JSON reader and writer of device maps from both sides: the exact text written, the
 * forms accepted when reading, and the wording and position of each refusal. Most tests go through
 * read_ok or read_error, which check the outcome and hand back the map or the error text. Round
 * trips then tie the two sides together, since text that was written must read back to an equal
 * map. The last two tests cover long register lists and when a register allocates its block of
 * rarely used fields.
 */
#include <cmath>
#include <gtest/gtest.h>

#include "mb/map_json.hpp"
#include "mb/samples.hpp"

using namespace mb;

namespace {

// A failed read is recorded with the text and its error, but does not stop the test: the caller
// goes on with an empty map. Callers that index into registers check the size first where the
// count is in doubt.
DeviceMap read_ok(std::string_view text) {
  auto m = read_device_map_json(text);
  EXPECT_TRUE(m.has_value()) << text << "\n" << (m ? "" : m.error().text());
  return m ? *m : DeviceMap{};
}

// If the text is accepted by mistake, the empty string returned makes the caller's search for a
// message fail as well.
std::string read_error(std::string_view text) {
  auto m = read_device_map_json(text);
  EXPECT_FALSE(m.has_value()) << text;
  return m ? std::string() : m.error().text();
}

std::string one_register(std::string_view members) {
  return "{\"registers\": [{" + std::string(members) + "}]}";
}

}  // namespace

TEST(MapJson, ColdRoomListing) {
  const std::string text = write_device_map_json(cold_room_controller_map());
  const std::string head =
      "{\n"
      "  \"schema\": 1,\n"
      "  \"title\": \"Cold-room controller\",\n"
      "  \"category\": \"Cold-room temperature controller\",\n"
      "  \"address_base\": 0,\n"
      "  \"registers\": [\n"
      "    { \"address\": 0, \"name\": \"temp_room\", \"label\": \"Room temperature\", \"type\": \"int16\", \"scale\": { "
      "\"mul\": 0.1 }, \"unit\": \"\u00B0C\", \"invalid_when\": { \"address\": 5, \"bit\": 6 } },\n"
      "    { \"address\": 1, \"name\": \"temp_evaporator\", \"label\": \"Evaporator temperature\", \"type\": \"int16\", "
      "\"scale\": { \"mul\": 0.1 }, \"unit\": \"\u00B0C\" },\n"
      "    { \"address\": 2, \"name\": \"temp_aux\", \"label\": \"Aux probe\", \"type\": \"int16\", \"scale\": { \"mul\": "
      "0.1 }, \"unit\": \"\u00B0C\", \"sentinel\": [32767], \"note\": \"Probe not fitted; reads 32767\" },\n"
      "    { \"address\": 3, \"name\": \"setpoint\", \"label\": \"Setpoint\", \"type\": \"int16\", \"scale\": { \"mul\": "
      "0.1 }, \"unit\": \"\u00B0C\", \"writable\": true, \"min\": -50.0, \"max\": 50.0, \"step\": 0.1, \"accepts\": "
      "[-30.0, 10.0] },\n";
  EXPECT_EQ(text.substr(0, head.size()), head);
  EXPECT_TRUE(text.ends_with("\n  ]\n}\n"));
}

TEST(MapJson, EmptyMapAndDefaults) {
  const auto m = read_ok("{}");
  EXPECT_EQ(m, DeviceMap{});
  // Schema, title, address_base and registers are written even at their defaults. Category,
  // max_per_read and note are left out when they hold nothing special.
  EXPECT_EQ(write_device_map_json(m), "{\n  \"schema\": 1,\n  \"title\": \"\",\n  \"address_base\": 0,\n  \"registers\": []\n}\n");
  const auto r = read_ok(one_register(""));
  ASSERT_EQ(r.registers.size(), 1u);
  EXPECT_EQ(r.registers[0], MapRegister{});
}

TEST(MapJson, CanonicalRewrite) {
  // Mixes what the reader must tolerate: space around the text, keys in any order, unknown keys
  // with nested values, the alias S16, and null for an unset min or note. The enum key "1" comes
  // twice and the later value, "uno", wins.
  const auto m = read_ok(
      " {\"registers\":[{\"type\":\"S16\",\"name\":\"t\",\"extra\":{\"a\":[1,{\"b\":null}]},\"kind\":\"holding\","
      "\"scale\":{\"div\":10},\"enum\":{\"1\":\"one\",\"-1\":\"minus\",\"0\":\"zero\",\"1\":\"uno\"},\"writable\":false,"
      "\"min\":null,\"offset\":-0.5,\"max\":5,\"order\":\"CDAB\"},"
      "{\"name\":\"d\",\"scale\":{\"div\":1}},{\"name\":\"z\",\"scale\":{\"mul\":0}}],"
      "\"title\":\"T\",\"unknown\":[[],{}],\"note\":null,\"max_per_read\":100}\n\t");
  EXPECT_EQ(write_device_map_json(m),
            "{\n"
            "  \"schema\": 1,\n"
            "  \"title\": \"T\",\n"
            "  \"address_base\": 0,\n"
            "  \"max_per_read\": 100,\n"
            "  \"registers\": [\n"
            "    { \"address\": 0, \"name\": \"t\", \"type\": \"int16\", \"order\": \"CDAB\", \"scale\": { \"div\": 10.0 }, "
            "\"offset\": -0.5, \"max\": 5.0, \"enum\": { \"-1\": \"minus\", \"0\": \"zero\", \"1\": \"uno\" } },\n"
            "    { \"address\": 0, \"name\": \"d\", \"type\": \"uint16\" },\n"
            "    { \"address\": 0, \"name\": \"z\", \"type\": \"uint16\", \"scale\": { \"mul\": 0.0 } }\n"
            "  ]\n"
            "}\n");
  // A divisor of 1 changes nothing, so the writer leaves the scale out, while a factor of 0 is
  // kept. The next check compares texts: writing, reading and writing again must settle on the
  // same output.
  EXPECT_EQ(m.registers[1].scale, Scale::div(1));
  EXPECT_EQ(write_device_map_json(read_ok(write_device_map_json(m))), write_device_map_json(m));
}

TEST(MapJson, SamplesRoundTrip) {
  // Equal maps alone would not show that the text is stable, so the second writing is compared
  // too.
  for (const auto& [file, map] : builtin_samples()) {
    const auto text = write_device_map_json(map);
    const auto back = read_ok(text);
    EXPECT_EQ(back, map) << file;
    EXPECT_EQ(write_device_map_json(back), text) << file;
  }
}

TEST(MapJson, StringsAndNumbers) {
  DeviceMap m;
  // A \x escape takes in every hex digit that follows. Here each one is followed by another
  // backslash, which ends it.
  m.title = "q\"b\\s\x01\b\t\n\f\r\x1f\u00E9";
  MapRegister r;
  r.name = "n";
  // JSON has no number for NaN, so it is written as null and comes back as an unset min. This
  // field therefore does not survive the round trip.
  r.min = std::nan("");
  r.max = 1e300;
  r.step = 1e-7;
  r.offset = 100000;
  m.registers.push_back(r);
  const auto text = write_device_map_json(m);
  EXPECT_NE(text.find(R"("title": "q\"b\\s\u0001\b\t\n\f\r\u001f)" "\u00E9\""), std::string::npos) << text;
  EXPECT_NE(text.find("\"offset\": 100000.0, \"min\": null, \"max\": 1e+300, \"step\": 1e-07"), std::string::npos) << text;
  const auto back = read_ok(text);
  EXPECT_EQ(back.title, m.title);
  EXPECT_FALSE(back.registers[0].min.has_value());
  EXPECT_EQ(back.registers[0].max, 1e300);
  EXPECT_EQ(back.registers[0].step, 1e-7);
}

TEST(MapJson, PositionalForms) {
  // Arrays may stand for objects, with values taken by position. For the map these are schema,
  // title, category, address_base, max_per_read, note and registers; for a register they start
  // with address, name, label, kind, type and order. An enumerated value may also be an object
  // with one null member, as in {"coil": null}. A short array such as [3, "b"] leaves the
  // remaining fields at their defaults.
  const auto m = read_ok(R"([1, "T", "C", 1, 10, "N", [[7, "a", "", {"coil": null}, "bool", {"DCBA": null}], [3, "b"]]])");
  EXPECT_EQ(m.title, "T");
  EXPECT_EQ(m.category, "C");
  EXPECT_EQ(m.address_base, 1);
  EXPECT_EQ(m.max_per_read, 10);
  EXPECT_EQ(m.note, "N");
  ASSERT_EQ(m.registers.size(), 2u);
  EXPECT_EQ(m.registers[0].kind, RegisterKind::Coil);
  EXPECT_EQ(m.registers[0].order, WordOrder::DCBA);
  EXPECT_EQ(m.registers[1].address, 3);
  const auto iw = read_ok(one_register(R"("invalid_when": [5, 6])"));
  EXPECT_EQ(iw.registers[0].extras->invalid_when, (BitRef{5, 6}));
  // The array form is strict about length: an eighth map value is refused, and so is an
  // invalid_when with one or three values.
  EXPECT_NE(read_error(R"([1, "T", "C", 1, 10, "N", [], 8])").find("more than 7 values"), std::string::npos);
  EXPECT_NE(read_error(one_register(R"("invalid_when": [5])")).find("missing \"bit\""), std::string::npos);
  EXPECT_NE(read_error(one_register(R"("invalid_when": [5, 6, 7])")).find("two values"), std::string::npos);
}

TEST(MapJson, Refusals) {
  struct Case {
    std::string text;
    std::string_view contains;
  };
  // Several cases sit one step past a limit: 65536 for an address, 256 for address_base,
  // 4294967296 for schema and 9223372036854775808 for a sentinel. A repeated key is refused even
  // when the key itself is unknown, unlike repeated keys inside enum. Null is refused for title
  // and offset, though optional fields accept it.
  const Case cases[] = {
      {one_register(R"("kind": "Holding")"), "unknown variant \"Holding\", expected one of coil, discrete, input, holding"},
      {one_register(R"("order": "abcd")"), "ABCD, CDAB, BADC, DCBA"},
      {one_register(R"("type": "int 16")"), "unknown data type \"int 16\" (int16, uint16"},
      {R"({"title": null})", "invalid type: null, expected a string for \"title\""},
      {R"({"title": "a", "title": "b"})", "duplicate key \"title\""},
      {one_register(R"("name": "a", "name": "b")"), "duplicate key \"name\""},
      {R"({"x": 1, "x": 2})", "duplicate key \"x\""},
      {one_register(R"("accepts": [1])"), "two numbers"},
      {one_register(R"("accepts": [1, 2, 3])"), "two numbers"},
      {one_register(R"("address": 65536)"), "0..=65535"},
      {one_register(R"("address": -1)"), "0..=65535"},
      {one_register(R"("address": 1.0)"), "invalid type: a floating-point number"},
      {one_register(R"("address": "1")"), "invalid type: a string"},
      {R"({"address_base": 256})", "0..=255"},
      {R"({"schema": 4294967296})", "0..=4294967295"},
      {one_register(R"("scale": "mul")"), "invalid type"},
      {one_register(R"("scale": 10)"), "invalid type"},
      {one_register(R"("scale": {"mul": 1, "div": 2})"), "one member"},
      {one_register(R"("scale": {"factor": 1})"), "unknown scale \"factor\""},
      {one_register(R"("scale": {})"), "one member"},
      {one_register(R"("writable": 1)"), "true or false"},
      {one_register(R"("bits": ["a", 1])"), "expected a string"},
      {one_register(R"("sentinel": [1.5])"), "signed 64-bit integer"},
      {one_register(R"("sentinel": [9223372036854775808])"), "signed 64-bit integer"},
      {one_register(R"("enum": {"x": "a"})"), "enum key \"x\""},
      {one_register(R"("enum": {"1": 2})"), "expected a string"},
      {one_register(R"("invalid_when": {"address": 1})"), "\"invalid_when\" is missing \"bit\""},
      {one_register(R"("invalid_when": {"bit": 1})"), "\"invalid_when\" is missing \"address\""},
      {one_register(R"("offset": null)"), "expected a number"},
      {one_register(R"("min": 1e400)"), "at line 1"},
      {R"({} x)", "at line 1 column"},
      {R"([] [])", "at line 1 column"},
      {R"("map")", "expected struct Map"},
      {R"({"registers": [1]})", "expected struct Register"},
      {"", "at line 1 column 1"},
      {"{\"title\": \"\xFF\"}", "at line 1"},
  };
  for (const auto& c : cases) {
    const auto text = read_error(c.text);
    // Every refusal must carry the prefix and a position, whatever its wording, even for empty
    // input.
    EXPECT_TRUE(text.starts_with("map JSON: ")) << text;
    EXPECT_NE(text.find(c.contains), std::string::npos) << c.text << "\n  gave: " << text;
    EXPECT_NE(text.find(" at line "), std::string::npos) << text;
  }
}

TEST(MapJson, PositionsAndSchema) {
  EXPECT_EQ(read_error("{\n  \"title\": \"a\",\n  \"title\": \"b\"\n}"), "map JSON: duplicate key \"title\" at line 3 column 9");
  EXPECT_EQ(read_error("{\n  \"registers\": [\n    { \"kind\": \"Holding\" }\n  ]\n}"),
            "map JSON: unknown variant \"Holding\", expected one of coil, discrete, input, holding for \"kind\" at line "
            "3 column 23");
  // A newer schema has its own error kind, and its text has neither the "map JSON: " prefix nor a
  // position. An older schema, 0, is read without complaint; judging it is left to
  // check_device_map.
  auto newer = read_device_map_json(R"({"schema": 2, "registers": [{"name": "x"}]})");
  ASSERT_FALSE(newer.has_value());
  EXPECT_EQ(newer.error().kind, MapError::Kind::SchemaTooNew);
  EXPECT_EQ(newer.error().text(), "map schema 2 is newer than this version understands (1)");
  EXPECT_EQ(read_ok(R"({"schema": 0})").schema, 0u);
  // Null on an optional field means unset, so the result equals a default register.
  EXPECT_EQ(read_ok(one_register(R"("note": null, "group": null, "invalid_when": null, "accepts": null)")).registers[0],
            MapRegister{});
}

// Maps of thousands of registers whose length in the text changes along the list, so that a
// reader judging the room the rest needs from the registers read so far guesses low, guesses
// high, or is misled by text after the list: each still reads back whole and in order.
TEST(MapJson, LongListsReadWhole) {
  const std::string long_note(600, 'n');
  const auto register_at = [](std::size_t i, std::string note) {
    MapRegister r;
    r.address = static_cast<std::uint16_t>(i % 65536);
    r.name = "r" + std::to_string(i);
    r.kind = i % 2 == 0 ? RegisterKind::Holding : RegisterKind::Input;
    // Extras are touched only when there is a note, so a short register stays as plain as one that
    // was just constructed.
    if (!note.empty()) r.extras.edit().note = std::move(note);
    return r;
  };
  struct Case {
    const char* what;
    std::size_t registers;
    std::size_t long_until;   // registers before this one carry a long note
    std::size_t long_from;    // and those from this one on
    std::size_t note_after;   // bytes of a map note written after the list
  };
  // With long_until at 0 and long_from equal to the register count, no register gets a long note.
  // In the second case the first 400 get one, and in the third all from 600 on, which is 2400 of
  // 3000. The last count is 4096 + 1.
  const Case cases[] = {
      {"alike", 3000, 0, 3000, 0},
      {"long first, then short", 5000, 400, 5000, 0},
      {"short first, then long", 3000, 0, 600, 0},
      {"a long note after the list", 1500, 0, 1500, 200000},
      {"just past a power of two", 4097, 0, 4097, 0},
  };
  for (const Case& c : cases) {
    DeviceMap map;
    map.title = c.what;
    for (std::size_t i = 0; i < c.registers; ++i)
      map.registers.push_back(register_at(i, i < c.long_until || i >= c.long_from ? long_note : std::string()));
    std::string text = write_device_map_json(map);
    // The note goes into the map only after the map has been written, so the writer cannot place
    // it itself. The last '}' closes the whole map, so inserting there puts the note after the
    // register list, and the reader meets 200000 bytes that belong to no register.
    if (c.note_after > 0) {
      map.note = std::string(c.note_after, 'm');
      text.insert(text.rfind('}'), ",\"note\": \"" + *map.note + "\"\n");
    }
    EXPECT_EQ(read_ok(text), map) << c.what;
  }
}

// A plant map holds millions of registers that set none of the rarely used fields: reading one
// must not make the block those fields are kept in, and reading any of them must.
TEST(MapJson, OnlyARareFieldMakesTheExtrasBlock) {
  // Each case gives one register, as an array or an object, and whether its extras must be
  // allocated. The first two use only common fields; each of the others sets a rarely used one.
  const struct {
    const char* reg;
    bool block;
  } cases[] = {
      {R"([7, "r7", "", "holding"])", false},
      {R"({"address": 1, "name": "a", "label": "Level", "unit": "m", "min": 0, "max": 5, "step": 0.5,
           "scale": {"div": 10}, "offset": 2, "writable": true, "order": "CDAB", "type": "int32"})", false},
      {R"({"address": 1, "name": "a", "sentinel": [1]})", true},
      {R"({"address": 1, "name": "a", "bits": ["run"]})", true},
      {R"({"address": 1, "name": "a", "type": "enum", "enum": {"1": "on"}})", true},
      {R"({"address": 1, "name": "a", "accepts": [0, 1]})", true},
      {R"({"address": 1, "name": "a", "invalid_when": [2, 3]})", true},
      {R"({"address": 1, "name": "a", "writable": true, "group": "clock"})", true},
      {R"({"address": 1, "name": "a", "note": "spare"})", true},
  };
  for (const auto& c : cases) {
    const auto m = read_ok(std::string("{\"registers\": [") + c.reg + "]}");
    // Stops the test here on a wrong count, since the next line indexes the first register.
    ASSERT_EQ(m.registers.size(), 1u) << c.reg;
    EXPECT_EQ(m.registers[0].extras.allocated(), c.block) << c.reg;
  }
}
