// The two inline-or-heap texts, ShortText (15 bytes inline) and TinyText (7): what each holds
// reads back the same across either's inline limit, through copies, moves, self-assignment and
// assignment from a part of itself, and compares by its bytes with every kind of text.
#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "korv/text/short_text.hpp"
#include "korv/text/tiny_text.hpp"

namespace {

// Each text on both sides of both inline limits, with NULs, 0xFF bytes and UTF-8.
const std::vector<std::string>& texts() {
  // Texts with NULs carry an explicit length, since the const char* constructor would stop at the
  // first one. Literals such as "\xC2\xB0" "C" are split because a hex escape would otherwise
  // swallow the following "C" or "e" as another digit.
  static const std::vector<std::string> t = {
      "", "V", "a", "kWh", "r1999999", std::string(6, 'x'), std::string(7, 'y'), std::string(8, 'z'),
      std::string(14, 'x'), std::string(15, 'y'), std::string(16, 'z'), std::string(300, 'w'),
      std::string("a\0b", 3), std::string("nul\0inside", 10), std::string(7, '\0'),
      std::string("\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 7), "\xC2\xB0" "C", "m\xC2\xB3/h", "Stra\xC3\x9F" "e 12",
      "\xC3\x96lpumpe Stra\xC3\x9F" "e",
  };
  return t;
}

template <class Text>
class CompactText : public ::testing::Test {};

// Names the typed suites in the test output. A third type added to the list would also be called
// TinyText until this is extended.
struct TextName {
  template <class Text>
  static std::string GetName(int) {
    return std::is_same_v<Text, korv::ShortText> ? "ShortText" : "TinyText";
  }
};

using Texts = ::testing::Types<korv::ShortText, korv::TinyText>;
TYPED_TEST_SUITE(CompactText, Texts, TextName);

TYPED_TEST(CompactText, HoldsEachTextAcrossTheInlineLimit) {
  for (const auto& t : texts()) {
    const TypeParam s(t);
    EXPECT_EQ(s.size(), t.size()) << t;
    EXPECT_EQ(std::string_view(s), t) << t;
    // The terminator is checked only for a type that offers c_str().
    if constexpr (requires { s.c_str(); }) {
      EXPECT_EQ(s.c_str()[t.size()], '\0') << t;
    }
    // A text exactly at the limit is still inline: for ShortText 15 bytes stay inside and 16 go to
    // the heap.
    EXPECT_EQ(s.on_heap(), t.size() > TypeParam::inline_capacity) << t;
    EXPECT_EQ(s.empty(), t.empty());
    EXPECT_EQ(fmt::format("<{}>", s), "<" + t + ">");
    EXPECT_EQ(std::string(s), t);
  }
}

// Runs through every ordered pair of texts, so inline to inline, inline to heap, heap to inline
// and heap to heap are all covered, for construction as well as assignment.
TYPED_TEST(CompactText, EveryAssignmentBetweenInlineAndHeapKeepsTheNewText) {
  for (const auto& from : texts()) {
    for (const auto& to : texts()) {
      TypeParam s(from);
      s = to;
      EXPECT_EQ(s, to) << from << " -> " << to;
      TypeParam copy(s);
      TypeParam moved(std::move(s));
      EXPECT_EQ(copy, to);
      EXPECT_EQ(moved, to);
      EXPECT_TRUE(s.empty());  // NOLINT(bugprone-use-after-move): a moved-from text is empty
      // Refills the moved-from object, then assigns over `copy` and `moved`, which still hold `to`
      // and must release it.
      s = from;
      copy = s;
      moved = std::move(s);
      EXPECT_EQ(copy, from);
      EXPECT_EQ(moved, from);
    }
  }
}

TYPED_TEST(CompactText, TakesEveryKindOfText) {
  for (const auto& t : texts()) {
    TypeParam s;
    // For TinyText this assigns across the two types.
    s = korv::ShortText(t);
    EXPECT_EQ(s, t);
    s = std::string_view("other");
    s = t;
    EXPECT_EQ(s, t);
    // A C string ends at its first NUL, so "a\0b" arrives as "a". The expectation is therefore
    // built from the same pointer and not from `t`.
    s = t.c_str();
    EXPECT_EQ(s, std::string_view(t.c_str()));
  }
}

TYPED_TEST(CompactText, AssignsFromItselfAndFromItsOwnBytes) {
  for (const auto& t : texts()) {
    TypeParam s(t);
    const TypeParam& same = s;
    s = same;
    EXPECT_EQ(s, t);
    // The source view points into the text being replaced, so its bytes must be read before the
    // old storage is freed or overwritten. The 16-byte text shrinks to 8, which moves ShortText
    // from heap to inline but leaves TinyText on the heap.
    s = std::string_view(s).substr(s.size() / 2);
    EXPECT_EQ(s, t.substr(t.size() / 2)) << t;
    s = std::string_view(s).substr(0, 0);
    EXPECT_TRUE(s.empty());
  }
}

// Order is by bytes, not by numeric value: "pump 2" sorts after "pump 10" because '2' is greater
// than '1'. A prefix sorts before the longer text, also where the pair straddles TinyText's limit,
// as 7 against 8 bytes.
TYPED_TEST(CompactText, ComparesByItsBytesWithEveryKindOfText) {
  const struct {
    const char* a;
    const char* b;
    int order;
  } cases[] = {
      {"", "", 0},
      {"", "V", -1},
      {"", "a", -1},
      {"ab", "a", 1},
      {"mV", "V", 1},
      {"kWh", "kW", 1},
      {"pump 2", "pump 10", 1},
      {"1234567", "1234567", 0},
      {"1234567", "12345678", -1},
      {"Valve opening", "Valve opening", 0},
      {"Valve openin", "Valve opening", -1},
      {"same long name of a register", "same long name of a register", 0},
      {"same long name of a registe", "same long name of a register", -1},
  };
  for (const auto& c : cases) {
    const TypeParam a(c.a), b(c.b);
    const auto want = c.order < 0 ? std::strong_ordering::less
                                  : (c.order > 0 ? std::strong_ordering::greater : std::strong_ordering::equal);
    EXPECT_EQ(a <=> b, want) << c.a << " " << c.b;
    EXPECT_EQ(a <=> std::string_view(c.b), want);
    EXPECT_EQ(a == b, c.order == 0);
    EXPECT_EQ(a == std::string(c.b), c.order == 0);
    EXPECT_EQ(a == c.b, c.order == 0);
    // The text on the right-hand side checks that equality works in both directions.
    EXPECT_EQ(std::string_view(c.b) == a, c.order == 0);
  }
}

}  // namespace
