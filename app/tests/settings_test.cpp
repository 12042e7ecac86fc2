/*
 * Holds the settings record against its JSON file in both directions: records are turned into text
 * and compared with it, and texts are parsed or loaded and compared as whole records. Reading is
 * all or nothing, so one wrong value in a known field gives every default. load leaves the file
 * alone, while load_for_start moves a bad file aside under a time-stamped name and reports a
 * problem. save goes through a temporary file and a rename, which the last tests make fail to see
 * that the old content stays.
 */
#include "app/settings.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fmt/format.h>

#include <chrono>
#include <cmath>
#include <limits>

#include "korv_test/temp_dir.hpp"

namespace korvel {
namespace {

using korv_test::read_file;
using korv_test::TempDir;
using korv_test::write_file;

// The text of a default record: two spaces of indent, the fields in a fixed order, no line break
// at the end. It serves as the expected file, and its first 60 bytes as a truncated one, so a
// changed default or a new field must be changed here too.
constexpr std::string_view default_file =
    "{\n"
    "  \"dark\": true,\n"
    "  \"side\": \"explorer\",\n"
    "  \"side_visible\": true,\n"
    "  \"side_width\": 300.0,\n"
    "  \"window\": [\n"
    "    1440.0,\n"
    "    900.0\n"
    "  ],\n"
    "  \"maximized\": false,\n"
    "  \"last_project\": null,\n"
    "  \"recent_projects\": []\n"
    "}";

TEST(Settings, DefaultRecordIsWrittenByteForByte) {
  TempDir dir;
  Settings{}.save(dir / "settings.json");
  EXPECT_EQ(read_file(dir / "settings.json"), default_file);
}

TEST(Settings, SaveCreatesTheMissingConfigurationFolder) {
  TempDir dir;
  auto path = dir / "config" / "korvel" / "settings.json";
  Settings{}.save(path);
  EXPECT_EQ(read_file(path), default_file);
}

TEST(Settings, EveryFieldIsWrittenAndReadBack) {
  Settings s;
  s.dark = false;
  s.side = "recordings";
  s.side_visible = false;
  // 0.1f is not exactly 0.1: widened to double it would print as 0.10000000149011612, so the text
  // must come from the float's own digits.
  s.side_width = 0.1f;
  s.window = {1e20f, 1234.5f};
  s.maximized = true;
  // The quote, the backslash and the line break must be escaped in the text; in the next list the
  // tab is escaped too, while ü and ï stay as plain UTF-8.
  s.last_project = "/home/ana/plant \"A\"\\line\n.korvel";
  s.recent_projects = {"/p/one.korvel", "/p/ünï\tcode.korvel"};
  std::string text = s.to_json();
  EXPECT_EQ(text,
            "{\n"
            "  \"dark\": false,\n"
            "  \"side\": \"recordings\",\n"
            "  \"side_visible\": false,\n"
            "  \"side_width\": 0.1,\n"
            "  \"window\": [\n"
            "    100000000000000000000.0,\n"
            "    1234.5\n"
            "  ],\n"
            "  \"maximized\": true,\n"
            "  \"last_project\": \"/home/ana/plant \\\"A\\\"\\\\line\\n.korvel\",\n"
            "  \"recent_projects\": [\n"
            "    \"/p/one.korvel\",\n"
            "    \"/p/ünï\\tcode.korvel\"\n"
            "  ]\n"
            "}");
  auto back = Settings::parse(text);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, s);
}

TEST(Settings, FloatsAreTheShortestTextThatReadsBack) {
  // 16777217 is 2^24 + 1, which a float cannot hold, so the literal is already 16777216 before
  // anything is written. 3.4028235e38f is the largest finite float. The comparison below is exact,
  // so a text that reads back one step away is a failure.
  for (float v : {300.0f, 0.1f, 1.0f / 3.0f, 16777217.0f, -2.5f, 1e-7f, 3.4028235e38f, 0.0f}) {
    Settings s;
    s.side_width = v;
    auto back = Settings::parse(s.to_json());
    ASSERT_TRUE(back) << v;
    EXPECT_EQ(back->side_width, v);
  }
  // The float's own shortest digits, never an exponent, and ".0" on whole numbers.
  struct Case {
    float value;
    const char* text;
  };
  const Case cases[] = {
      {250.0f, "250.0"},           {0.1f, "0.1"},         {-2.5f, "-2.5"}, {1e-7f, "0.0000001"},
      {1e20f, "100000000000000000000.0"}, {16777217.0f, "16777216.0"}, {0.0f, "0.0"},
  };
  for (const auto& [value, text] : cases) {
    Settings s;
    s.side_width = value;
    // The comma and line break after the number pin its end; without them 250.0 would also match
    // 250.01.
    EXPECT_NE(s.to_json().find(std::string("\"side_width\": ") + text + ",\n"), std::string::npos)
        << text << "\n" << s.to_json();
  }
}

// A float that is not finite would be written as null and lose the whole file at the next
// start; the field's default is written instead.
TEST(Settings, NonFiniteFloatsAreWrittenAsTheirDefaults) {
  TempDir dir;
  Settings s;
  s.dark = false;
  s.side_width = std::numeric_limits<float>::quiet_NaN();
  s.window = {std::numeric_limits<float>::infinity(), 700.0f};
  s.save(dir / "settings.json");
  // The first and the last match are at the same place only when there is at most one null; the
  // next check then shows that it is there.
  std::string text = read_file(dir / "settings.json");
  // The only null is the absent last project.
  EXPECT_EQ(text.find("null"), text.rfind("null"));
  EXPECT_NE(text.find("\"last_project\": null,"), std::string::npos);
  EXPECT_NE(text.find("\"side_width\": 300.0,"), std::string::npos);
  // Defaults are filled in per element: the infinite width becomes 1440 and the finite 700 is
  // kept.
  EXPECT_NE(text.find("[\n    1440.0,\n    700.0\n  ]"), std::string::npos);
  Settings loaded = Settings::load(dir / "settings.json");
  EXPECT_FALSE(loaded.dark);  // the file is still valid
  EXPECT_EQ(loaded.side_width, 300.0f);
  EXPECT_EQ(loaded.window, (std::array<float, 2>{1440.0f, 700.0f}));

  s.window = {900.0f, -std::numeric_limits<float>::infinity()};
  EXPECT_NE(s.to_json().find("[\n    900.0,\n    900.0\n  ]"), std::string::npos);
}

TEST(Settings, MissingFileGivesTheDefaults) {
  TempDir dir;
  EXPECT_EQ(Settings::load(dir / "settings.json"), Settings{});
  EXPECT_FALSE(std::filesystem::exists(dir / "settings.json"));
}

// Every one of these is not a settings file: every field takes its default, and the file
// stays as it was.
TEST(Settings, InvalidFilesGiveEveryDefaultAndStayUntouched) {
  // Many rows begin with dark set to false, the opposite of its default, so a parser that kept the
  // fields it had read before the error would fail the comparison. 1e400 is beyond the range of a
  // double and is refused, unlike 1e300, which another test expects to be read. The array of nine
  // has one value more than the record has fields.
  const std::pair<const char*, std::string> cases[] = {
      {"not UTF-8", "{\"dark\": false, \"side\": \"br\xFFwse\"}"},
      {"not UTF-8 outside strings", "{\"dark\": false}\xC3"},
      {"broken JSON", "{\"dark\": false,"},
      {"empty", ""},
      {"only white space", " \n "},
      {"a key twice", "{\"dark\": false, \"dark\": false}"},
      {"a key twice in an unknown value", "{\"dark\": false, \"x\": {\"a\": 1, \"a\": 1}}"},
      {"a key twice deep inside an array", "{\"dark\": false, \"x\": [[{\"k\": 1, \"k\": 2}]]}"},
      {"boolean as text", "{\"dark\": \"false\"}"},
      {"side as number", "{\"dark\": false, \"side\": 3}"},
      {"side_width as text", "{\"dark\": false, \"side_width\": \"300\"}"},
      {"side_visible as number", "{\"dark\": false, \"side_visible\": 1}"},
      {"window of three numbers", "{\"dark\": false, \"window\": [1000, 700, 1]}"},
      {"window of one number", "{\"dark\": false, \"window\": [1000]}"},
      {"window with a text", "{\"dark\": false, \"window\": [1000, \"700\"]}"},
      {"window as object", "{\"dark\": false, \"window\": {\"w\": 1000, \"h\": 700}}"},
      {"maximized null", "{\"dark\": false, \"maximized\": null}"},
      {"last_project as number", "{\"dark\": false, \"last_project\": 5}"},
      {"recent_projects with a number", "{\"dark\": false, \"recent_projects\": [\"a\", 1]}"},
      {"recent_projects as text", "{\"dark\": false, \"recent_projects\": \"a\"}"},
      {"trailing text", "{\"dark\": false} x"},
      {"a second value", "{\"dark\": false} {}"},
      {"a comment", "{\"dark\": false} // note"},
      {"byte-order mark", "\xEF\xBB\xBF{\"dark\": false}"},
      {"a number too large", "{\"dark\": false, \"side_width\": 1e400}"},
      {"array of nine", "[false, \"browse\", true, 300, [1440, 900], false, null, [], 1]"},
      {"array with a wrong type", "[false, 3]"},
      {"a bare number", "5"},
      {"a bare text", "\"dark\""},
      {"null", "null"},
      {"single quotes", "{'dark': false}"},
  };
  for (const auto& [name, text] : cases) {
    TempDir dir;
    auto path = dir / "settings.json";
    write_file(path, text);
    EXPECT_EQ(Settings::load(path), Settings{}) << name;
    EXPECT_EQ(read_file(path), text) << name;
    EXPECT_FALSE(std::filesystem::exists(dir / "settings.json.tmp")) << name;
  }
}

// At a start, a file that is there but cannot be read is kept aside before anything can
// replace it, and the defaults come with a problem that names the kept file; a valid or a
// missing file gives no problem and stays as it is.
TEST(Settings, StartKeepsAnUnreadableFileAsideWithAProblem) {
  const auto now = std::chrono::system_clock::now();
  struct Case {
    const char* name;
    std::optional<std::string> text;  // nullopt: no file
    bool kept;
  };
  // The truncated row stops inside side_visible: the first 60 bytes of the default text end with
  // the letters tr of true. The last two rows must pass without a kept copy.
  const Case cases[] = {
      {"truncated", std::string(default_file.substr(0, 60)), true},
      {"not UTF-8", std::string("{\"dark\": false, \"side\": \"br\xFFwse\"}"), true},
      {"empty", std::string(), true},
      {"a key twice", std::string("{\"dark\": false, \"dark\": false}"), true},
      {"valid", std::string("{\"dark\": false}"), false},
      {"missing", std::nullopt, false},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const auto path = dir / "settings.json";
    if (c.text) write_file(path, *c.text);
    SettingsStart start = Settings::load_for_start(path, now);
    // Saving is allowed in each row: a bad file has been moved out of the way by now, so a later
    // save cannot overwrite it.
    EXPECT_TRUE(start.can_save) << c.name;
    std::vector<std::filesystem::path> kept;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
      if (e.path().filename().string().starts_with("settings.json.broken-")) kept.push_back(e.path());
    if (!c.kept) {
      EXPECT_FALSE(start.problem) << c.name;
      EXPECT_TRUE(kept.empty()) << c.name;
      if (c.text) {
        EXPECT_EQ(read_file(path), *c.text) << c.name;
      }
      continue;
    }
    EXPECT_EQ(start.settings, Settings{}) << c.name;
    EXPECT_FALSE(std::filesystem::exists(path)) << c.name;
    ASSERT_EQ(kept.size(), 1u) << c.name;
    // "settings.json.broken-" and YYYYMMDD-HHMMSS.
    const std::string kept_name = kept[0].filename().string();
    // The stamp depends on the clock, so only the length is compared: 21 characters of prefix and
    // 15 of stamp, 36 in all.
    EXPECT_EQ(kept_name.size(), std::string("settings.json.broken-20261229-012345").size()) << kept_name;
    EXPECT_EQ(read_file(kept[0]), *c.text) << c.name;
    ASSERT_TRUE(start.problem) << c.name;
    EXPECT_EQ(start.problem->title, "The shell settings could not be read");
    EXPECT_EQ(start.problem->detail, "settings.json");
    EXPECT_EQ(start.problem->severity, korv::Severity::error);
    ASSERT_FALSE(start.problem->more.empty());
    EXPECT_EQ(start.problem->more,
              (std::vector<std::string>{"kept as " + kept_name, "settings.json: it is not a valid settings file; the "
                                                                 "defaults are used"}))
        << c.name;

    // The first save after it writes the defaults beside the kept copy, which stays.
    start.settings.save(path);
    EXPECT_EQ(read_file(path), default_file);
    EXPECT_EQ(read_file(kept[0]), *c.text) << c.name;
  }
}

// A settings path that is not a regular file is refused at once (a named pipe would hold the
// start, a link to an endless device would fill the memory) and kept aside like a broken file.
TEST(Settings, StartRefusesWhatIsNotARegularFile) {
  const auto now = std::chrono::system_clock::now();
  struct Case {
    const char* name;
    void (*make)(const std::filesystem::path&);
    const char* why;
  };
  // The first two reasons name the kind of file, while the folder gets the system's own text for
  // EISDIR.
  const Case cases[] = {
      {"named pipe", [](const std::filesystem::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
       "it is a named pipe, not a regular file"},
      {"link to /dev/zero", [](const std::filesystem::path& p) { std::filesystem::create_symlink("/dev/zero", p); },
       "it is a character device, not a regular file"},
      {"folder", [](const std::filesystem::path& p) { std::filesystem::create_directory(p); }, "Is a directory"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const auto path = dir / "settings.json";
    c.make(path);
    // If the path were opened and read like a regular file, the call would block here on the pipe,
    // which has no writer.
    SettingsStart start = Settings::load_for_start(path, now);
    EXPECT_EQ(start.settings, Settings{}) << c.name;
    EXPECT_TRUE(start.can_save) << c.name;
    ASSERT_TRUE(start.problem) << c.name;
    EXPECT_EQ(start.problem->title, "The shell settings could not be read");
    EXPECT_EQ(start.problem->detail, "settings.json");
    ASSERT_EQ(start.problem->more.size(), 2u) << c.name;
    EXPECT_TRUE(start.problem->more[0].starts_with("kept as settings.json.broken-")) << start.problem->more[0];
    EXPECT_EQ(start.problem->more[1], fmt::format("settings.json: {}; the defaults are used", c.why)) << c.name;
    // symlink_status looks at the name itself; a plain exists would follow the link and answer for
    // its target.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(path))) << c.name;
  }
}

// A kept name already taken in the same second gives the next free one; an older copy stays.
TEST(Settings, StartKeepsASecondUnreadableFileUnderTheNextName) {
  TempDir dir;
  const auto path = dir / "settings.json";
  // One time for both calls gives both files the same stamp, which forces the clash of names.
  const auto now = std::chrono::system_clock::now();
  write_file(path, "{");
  auto first = Settings::load_for_start(path, now);
  write_file(path, "[");
  auto second = Settings::load_for_start(path, now);
  ASSERT_TRUE(first.problem && second.problem);
  // The 8 characters cut off are the words "kept as " with the space before the file name.
  const std::string first_name = first.problem->more[0].substr(8);
  EXPECT_EQ(second.problem->more[0], "kept as " + first_name + "-2");
  EXPECT_EQ(read_file(dir / first_name), "{");
  EXPECT_EQ(read_file(dir / (first_name + "-2")), "[");
}

TEST(Settings, ValidFilesAreRead) {
  Settings light;
  light.dark = false;

  // The side is kept as written, so the capital letter survives and is not turned into the known
  // lower-case name.
  Settings capital;
  capital.side = "Explorer";

  Settings known;
  known.side = "browse";
  known.side_width = 250.0f;
  known.window = {2000.0f, 1000.0f};
  known.maximized = true;
  known.last_project = "/p/a.korvel";
  known.recent_projects = {"/p/a.korvel", "/p/b.korvel"};

  // A record may also be written as an array, with the values in field order. Here two values set
  // dark and side, and the fields after them keep their defaults.
  Settings array_two;
  array_two.dark = false;
  array_two.side = "certs";

  Settings array_all = known;
  array_all.dark = false;
  array_all.side_visible = false;

  // Unknown keys are skipped with whatever is nested in them, and Dark with a capital is one of
  // them, so it neither sets the field nor counts as a second dark. Whole numbers and exponents
  // are accepted for floats: 250 gives 250.0 and 1.0e3 gives 1000.
  const std::pair<std::string, Settings> cases[] = {
      {"{\"dark\": false}", light},
      {" \n\t{ \"dark\" : false }\n\n", light},
      {"{}", Settings{}},
      {"{\"side\": \"Explorer\"}", capital},
      {"{\"last_project\": null}", Settings{}},
      {"{\"recent_projects\": []}", Settings{}},
      {"{\"zoom\": {\"deep\": [1, {\"x\": null}], \"t\": \"v\"}, \"dark\": false, \"other\": [1, 2, 3]}", light},
      {"{\"Dark\": true, \"dark\": false}", light},
      {"{\"side_width\": 250, \"window\": [2000, 1.0e3], \"maximized\": true, \"side\": \"browse\", "
       "\"last_project\": \"/p/a.korvel\", \"recent_projects\": [\"/p/a.korvel\", \"/p/b.korvel\"]}",
       known},
      {"[]", Settings{}},
      {"[false, \"certs\"]", array_two},
      {"[false, \"browse\", false, 250.0, [2000, 1000], true, \"/p/a.korvel\", [\"/p/a.korvel\", \"/p/b.korvel\"]]",
       array_all},
  };
  for (const auto& [text, expected] : cases) {
    TempDir dir;
    write_file(dir / "settings.json", text);
    EXPECT_EQ(Settings::load(dir / "settings.json"), expected) << text;
  }
}

TEST(Settings, NumbersOutsideTheFloatRangeBecomeInfinite) {
  // 1e300 fits a double but not a float, whose limit is near 3.4e38, so the value becomes infinite
  // with its sign kept. to_json would then write the field's default.
  auto s = Settings::parse("{\"window\": [1e300, -1e300]}");
  ASSERT_TRUE(s);
  EXPECT_TRUE(std::isinf(s->window[0]) && s->window[0] > 0);
  EXPECT_TRUE(std::isinf(s->window[1]) && s->window[1] < 0);
  // Thirty digits do not fit a 64-bit integer, so the number must be read as floating point
  // instead of being refused or wrapped.
  auto big = Settings::parse("{\"side_width\": 123456789012345678901234567890}");
  ASSERT_TRUE(big);
  EXPECT_FLOAT_EQ(big->side_width, 1.2345679e29f);
}

TEST(Settings, FailedRenameKeepsTheOldFileAndRemovesTheTemporary) {
  TempDir dir;
  // A non-empty folder where the file should be: the temporary file is written, the
  // rename over the folder fails.
  auto path = dir / "settings.json";
  std::filesystem::create_directories(path);
  write_file(path / "keep", "old");
  Settings s;
  s.dark = false;
  // save gets a path it cannot replace: the folder and its content must survive, and the temporary
  // file must be gone.
  s.save(path);
  EXPECT_TRUE(std::filesystem::is_directory(path));
  EXPECT_EQ(read_file(path / "keep"), "old");
  EXPECT_FALSE(std::filesystem::exists(dir / "settings.json.tmp"));
}

TEST(Settings, FailedRenameOverAnOldFileKeepsItsContent) {
  TempDir dir;
  auto path = dir / "settings.json";
  write_file(path, "{\"dark\": false}");
  // The temporary file's name taken by a non-empty folder: the write fails before the
  // rename, and the old file keeps its content.
  std::filesystem::create_directories(dir / "settings.json.tmp" / "x");
  // The record saved here is the default one, with dark true, so the old text with dark false
  // shows that nothing was replaced.
  Settings{}.save(path);
  EXPECT_EQ(read_file(path), "{\"dark\": false}");
}

}  // namespace
}  // namespace korvel
