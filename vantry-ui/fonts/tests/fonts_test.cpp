// The embedded font subsets: what fontconfig reads from the built files, that the compiled-in
// bytes are those files, and the icon name table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "korv_test/process.hpp"
#include "korv_test/temp_dir.hpp"
#include "vantry/fonts.hpp"
#include "vantry/icon_names.hpp"

namespace {

const std::filesystem::path kSubsetDir = VANTRY_FONTS_SUBSET_DIR;

using CodepointSet = std::set<std::uint32_t>;

// fontconfig's charset line: space-separated hexadecimal code points and FIRST-LAST ranges.
CodepointSet fc_charset(const std::filesystem::path& font) {
  auto result = korv_test::run_capture({"fc-query", "-f", "%{charset}\n", font.string()});
  EXPECT_TRUE(result.status.exited && result.status.code == 0) << "fc-query failed: " << result.err;
  CodepointSet set;
  std::istringstream in(result.out);
  std::string item;
  while (in >> item) {
    auto dash = item.find('-');
    std::uint32_t first = std::stoul(item.substr(0, dash), nullptr, 16);
    std::uint32_t last = dash == std::string::npos ? first : std::stoul(item.substr(dash + 1), nullptr, 16);
    for (std::uint32_t cp = first; cp <= last; ++cp) set.insert(cp);
  }
  return set;
}

// The characters both text faces must carry, written out independently of the build's list.
CodepointSet shared_text_charset() {
  const std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges = {
      {0x20, 0x7E},     {0xA0, 0xFF},     {0x131, 0x131},   {0x152, 0x153},   {0x2C6, 0x2C6},
      {0x2DA, 0x2DA},   {0x2DC, 0x2DC},   {0x394, 0x394},   {0x3BC, 0x3BC},   {0x2013, 0x2014},
      {0x2018, 0x201E}, {0x2022, 0x2022}, {0x2026, 0x2026}, {0x2030, 0x2030}, {0x2039, 0x203A},
      {0x2044, 0x2044}, {0x20AC, 0x20AC}, {0x2122, 0x2122}, {0x2190, 0x2193}, {0x2195, 0x2195},
      {0x21E7, 0x21E7}, {0x2212, 0x2212}, {0x221E, 0x221E}, {0x2248, 0x2248}, {0x2260, 0x2260},
      {0x2264, 0x2265}, {0x2318, 0x2318}, {0x2325, 0x2325}, {0x238B, 0x238B}, {0x23CE, 0x23CE},
      {0x25B2, 0x25B2}, {0x25BC, 0x25BC}, {0x25CF, 0x25CF}, {0x2713, 0x2713}, {0x2717, 0x2717},
  };
  CodepointSet set;
  for (auto [first, last] : ranges)
    for (auto cp = first; cp <= last; ++cp) set.insert(cp);
  return set;
}

struct TextFace {
  const char* file;
  std::uint32_t only_here;   // the one character this face carries and the other does not
  std::uint32_t other_only;  // the other face's own character, absent here
  CodepointSet lacking;      // characters the installed face does not have at all
};

// Debian's JetBrains Mono 2.242 has no U+201B (reversed-9 quotation mark), U+238B (broken
// circle with northwest arrow) or U+23CE (return symbol); its subsets leave them out.
const std::vector<TextFace> kTextFaces = {
    {"Inter-Regular.otf", 0x21B5, 0x2215, {}},
    {"Inter-Medium.otf", 0x21B5, 0x2215, {}},
    {"Inter-SemiBold.otf", 0x21B5, 0x2215, {}},
    {"JetBrainsMono-Regular.ttf", 0x2215, 0x21B5, {0x201B, 0x238B, 0x23CE}},
    {"JetBrainsMono-Medium.ttf", 0x2215, 0x21B5, {0x201B, 0x238B, 0x23CE}},
};

TEST(FontSubsets, TextFacesCoverTheirCharacterSetExceptWhatTheFaceLacks) {
  for (const auto& face : kTextFaces) {
    SCOPED_TRACE(face.file);
    CodepointSet got = fc_charset(kSubsetDir / face.file);
    CodepointSet want = shared_text_charset();
    want.insert(face.only_here);
    for (auto cp : face.lacking) want.erase(cp);
    for (auto cp : want) EXPECT_TRUE(got.contains(cp)) << "missing U+" << std::hex << cp;
    for (auto cp : face.lacking) EXPECT_FALSE(got.contains(cp)) << "unexpected U+" << std::hex << cp;
    EXPECT_FALSE(got.contains(face.other_only));
    // Nothing beyond the set: the subset is a subset (no Latin Extended-A beyond U+0131 etc.).
    for (auto cp : got) EXPECT_TRUE(want.contains(cp)) << "extra U+" << std::hex << cp;
  }
}

TEST(FontSubsets, IconFontHoldsExactlyTheIconsOfTheTable) {
  CodepointSet got = fc_charset(kSubsetDir / "lucide.ttf");
  CodepointSet want;
  for (const auto& entry : vantry::kIconTable) want.insert(entry.codepoint);
  EXPECT_EQ(got, want);
  EXPECT_EQ(got.size(), 166u);
}

TEST(EmbeddedFonts, BytesAreTheBuiltSubsetsInRegistrationOrder) {
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"Inter-Regular", "Inter-Regular.otf"},
      {"Inter-Medium", "Inter-Medium.otf"},
      {"Inter-SemiBold", "Inter-SemiBold.otf"},
      {"JetBrainsMono-Regular", "JetBrainsMono-Regular.ttf"},
      {"JetBrainsMono-Medium", "JetBrainsMono-Medium.ttf"},
      {"lucide", "lucide.ttf"},
      {"JetBrainsMono-Italic", "JetBrainsMono-Italic.ttf"},
      {"DejaVuSans", "DejaVuSans.ttf"},
  };
  auto fonts = vantry::fonts::embedded_fonts();
  ASSERT_EQ(fonts.size(), expected.size());
  std::set<const unsigned char*> distinct;
  for (std::size_t i = 0; i < fonts.size(); ++i) {
    SCOPED_TRACE(expected[i].second);
    EXPECT_EQ(fonts[i].name, expected[i].first);
    std::string file = korv_test::read_file(kSubsetDir / expected[i].second);
    ASSERT_FALSE(file.empty());
    ASSERT_EQ(fonts[i].bytes.size(), file.size());
    EXPECT_TRUE(std::equal(fonts[i].bytes.begin(), fonts[i].bytes.end(),
                           reinterpret_cast<const unsigned char*>(file.data())));
    distinct.insert(fonts[i].bytes.data());
  }
  EXPECT_EQ(distinct.size(), fonts.size());
  // Each face keeps its own format: CFF-flavoured OpenType for Inter, TrueType otherwise.
  auto tag = [](std::span<const unsigned char> b) { return std::string(b.begin(), b.begin() + 4); };
  EXPECT_EQ(tag(vantry::fonts::inter_regular()), "OTTO");
  EXPECT_EQ(tag(vantry::fonts::jetbrains_mono_medium()), std::string("\0\1\0\0", 4));
  EXPECT_EQ(tag(vantry::fonts::lucide()), std::string("\0\1\0\0", 4));
  EXPECT_EQ(vantry::fonts::lucide().data(), fonts[5].bytes.data());
}

TEST(IconNames, TableHasTheIconsOnceEachInTheFontsPrivateUseArea) {
  ASSERT_EQ(vantry::kIconCount, 166u);
  std::set<std::string_view> names;
  std::set<char32_t> codepoints;
  char32_t previous = 0;
  for (const auto& entry : vantry::kIconTable) {
    names.insert(entry.name);
    codepoints.insert(entry.codepoint);
    EXPECT_GE(entry.codepoint, 0xE000u) << entry.name;
    EXPECT_LE(entry.codepoint, 0xF8FFu) << entry.name;
    EXPECT_GT(entry.codepoint, previous) << entry.name << " out of code-point order";
    previous = entry.codepoint;
  }
  EXPECT_EQ(names.size(), 166u);
  EXPECT_EQ(codepoints.size(), 166u);
}

TEST(IconNames, LookupsGiveThePackagesCodePoints) {
  // Code points of lucide-static 1.94.0; clock-4 reaches the clock through the alias table.
  static_assert(vantry::icon_codepoint("bug") == 0xE20C);
  static_assert(vantry::icon_codepoint("activity") == 0xE038);
  static_assert(vantry::icon_codepoint("ethernet-port") == 0xE620);
  static_assert(vantry::icon_codepoint("clock-4") == 0xE087);
  static_assert(vantry::icon_codepoint("alert-triangle") == 0xE193);
  static_assert(vantry::icon_text("search").view() == "\xEE\x85\x91");  // U+E151
  static_assert(vantry::icon_text("x").size == 3);

  EXPECT_EQ(vantry::find_icon_codepoint("search"), std::optional<char32_t>(0xE151));
  EXPECT_EQ(vantry::find_icon_codepoint("bug"), std::optional<char32_t>(vantry::icon_codepoint("bug")));
  for (std::string_view unknown : {"", "Search", "search ", "clock", "no-such-icon"})
    EXPECT_EQ(vantry::find_icon_codepoint(unknown), std::nullopt) << unknown;
  EXPECT_STREQ(vantry::icon_text("bug").c_str(), "\xEE\x88\x8C");  // U+E20C
}

TEST(IconNames, Utf8OfEncodesEachLength) {
  struct Case {
    char32_t cp;
    std::string_view utf8;
  };
  const Case cases[] = {{0x41, "A"}, {0xE9, "\xC3\xA9"}, {0xE000, "\xEE\x80\x80"},
                        {0xF8FF, "\xEF\xA3\xBF"}, {0x1F600, "\xF0\x9F\x98\x80"}};
  for (const auto& c : cases) EXPECT_EQ(vantry::utf8_of(c.cp).view(), c.utf8) << std::hex << static_cast<std::uint32_t>(c.cp);
}

}  // namespace
