// The 8-byte inline-or-heap text: what it holds reads back the same across the inline limit,
// through copies, moves, self-assignment and assignment from a part of itself.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "korv/text/short_text.hpp"
#include "korv/text/tiny_text.hpp"

namespace {

using korv::TinyText;

// Lengths 6, 7 and 8 step across the inline limit. Seven NULs and seven 0xFF bytes are there
// because the length must not be guessed from the content: seven NULs are a text of size 7, not an
// empty one. Texts with a NUL are built with an explicit length for the same reason.
const std::vector<std::string>& texts() {
  static const std::vector<std::string> t = {
      "", "V", "kWh", std::string(6, 'x'), std::string(7, 'y'), std::string(8, 'z'), std::string(300, 'w'),
      std::string("a\0b", 3), std::string(7, '\0'), std::string("\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 7),
      "\xC2\xB0" "C", "m\xC2\xB3/h", "Stra\xC3\x9F" "e 12",
  };
  return t;
}

TEST(TinyText, HoldsEachTextAcrossTheInlineLimit) {
  for (const auto& t : texts()) {
    const TinyText s(t);
    EXPECT_EQ(s.size(), t.size()) << t;
    EXPECT_EQ(std::string_view(s), t) << t;
    // The limit itself is still inline; the heap starts one byte later.
    EXPECT_EQ(s.on_heap(), t.size() > TinyText::inline_capacity) << t;
    EXPECT_EQ(s.empty(), t.empty());
    EXPECT_EQ(fmt::format("<{}>", s), "<" + t + ">");
    EXPECT_EQ(std::string(s), t);
  }
}

// Thirteen texts against thirteen give 169 ordered pairs, each one replacing a text in one kind of
// storage with a text in the same or the other kind.
TEST(TinyText, EveryAssignmentBetweenInlineAndHeapKeepsTheNewText) {
  for (const auto& from : texts()) {
    for (const auto& to : texts()) {
      TinyText s(from);
      s = to;
      EXPECT_EQ(s, to) << from << " -> " << to;
      TinyText copy(s);
      TinyText moved(std::move(s));
      EXPECT_EQ(copy, to);
      EXPECT_EQ(moved, to);
      EXPECT_TRUE(s.empty());  // NOLINT(bugprone-use-after-move): a moved-from text is empty
      // The object just moved from is filled again, so a move must leave it in a state that later
      // assignments can work with.
      s = from;
      copy = s;
      moved = std::move(s);
      EXPECT_EQ(copy, from);
      EXPECT_EQ(moved, from);
    }
  }
}

TEST(TinyText, TakesEveryKindOfText) {
  for (const auto& t : texts()) {
    TinyText s;
    // The ShortText is a temporary that is gone after this statement, so s must have its own copy
    // of the bytes.
    s = korv::ShortText(t);
    EXPECT_EQ(s, t);
    // A different text goes in between. Without it, an assignment from t that did nothing would
    // still pass.
    s = std::string_view("other");
    s = t;
    EXPECT_EQ(s, t);
    // A C string ends at its first NUL, so "a\0b" arrives as "a" and the seven NULs arrive as an
    // empty text. The expected value is built the same way for that reason.
    s = t.c_str();
    EXPECT_EQ(s, std::string_view(t.c_str()));
  }
}

TEST(TinyText, AssignsFromItselfAndFromItsOwnBytes) {
  for (const auto& t : texts()) {
    TinyText s(t);
    const TinyText& same = s;
    s = same;
    EXPECT_EQ(s, t);
    // The source lies inside the object being assigned to. With 8 bytes the view covers bytes 4 to
    // 7, and the result may need other storage than its source, so the bytes must be copied before
    // the old storage is given up.
    s = std::string_view(s).substr(s.size() / 2);
    EXPECT_EQ(s, t.substr(t.size() / 2)) << t;
    // An empty view into its own buffer has a non-null pointer and length zero, and must still
    // clear the text.
    s = std::string_view(s).substr(0, 0);
    EXPECT_TRUE(s.empty());
  }
}

// Bytes decide, so "mV" sorts after "V" because lower-case letters follow upper-case ones in
// ASCII. The pair of 7 and 8 digits compares texts of neighbouring lengths, where the shorter one
// is a prefix and sorts first.
TEST(TinyText, ComparesByItsBytesWithEveryKindOfText) {
  const struct {
    const char* a;
    const char* b;
    int order;
  } cases[] = {
      {"", "", 0},           {"", "V", -1},          {"mV", "V", 1},           {"kWh", "kW", 1},
      {"1234567", "1234567", 0}, {"1234567", "12345678", -1}, {"Valve opening", "Valve opening", 0},
      {"Valve openin", "Valve opening", -1},
  };
  for (const auto& c : cases) {
    const TinyText a(c.a), b(c.b);
    const auto want = c.order < 0 ? std::strong_ordering::less
                                  : (c.order > 0 ? std::strong_ordering::greater : std::strong_ordering::equal);
    EXPECT_EQ(a <=> b, want) << c.a << " " << c.b;
    EXPECT_EQ(a <=> std::string_view(c.b), want);
    EXPECT_EQ(a == b, c.order == 0);
    EXPECT_EQ(a == std::string(c.b), c.order == 0);
    EXPECT_EQ(a == c.b, c.order == 0);
    EXPECT_EQ(std::string_view(c.b) == a, c.order == 0);
  }
}

}  // namespace
