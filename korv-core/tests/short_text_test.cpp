// The inline-or-heap text: what it holds reads back the same across the inline limit, through
// copies, moves, self-assignment and assignment from a part of itself.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "korv/text/short_text.hpp"

namespace {

using korv::ShortText;

// Lengths 14, 15 and 16 step across the inline limit one byte at a time, and 300 is far beyond it.
// The text with a NUL inside is built with its length of 10, since a plain C string would end
// after "nul".
const std::vector<std::string>& texts() {
  static const std::vector<std::string> t = {
      "", "a", "r1999999", std::string(14, 'x'), std::string(15, 'y'), std::string(16, 'z'),
      std::string(300, 'w'), std::string("nul\0inside", 10), "\xC3\x96lpumpe Stra\xC3\x9F" "e",
  };
  return t;
}

TEST(ShortText, HoldsEachTextAcrossTheInlineLimit) {
  for (const auto& t : texts()) {
    const ShortText s(t);
    EXPECT_EQ(s.size(), t.size()) << t;
    EXPECT_EQ(std::string_view(s), t) << t;
    // The terminator sits at size(), also for the text that has a NUL in the middle.
    EXPECT_EQ(s.c_str()[t.size()], '\0') << t;
    EXPECT_EQ(s.on_heap(), t.size() > ShortText::inline_capacity) << t;
    EXPECT_EQ(s.empty(), t.empty());
    EXPECT_EQ(fmt::format("<{}>", s), "<" + t + ">");
    EXPECT_EQ(std::string(s), t);
  }
}

// Nine texts against nine give 81 ordered pairs, so each change of storage is covered: inline to
// inline, inline to heap, heap to inline and heap to heap.
TEST(ShortText, EveryAssignmentBetweenInlineAndHeapKeepsTheNewText) {
  for (const auto& from : texts()) {
    for (const auto& to : texts()) {
      ShortText s(from);
      s = to;
      EXPECT_EQ(s, to) << from << " -> " << to;
      // The copy is taken before the move empties s. Both must then hold the text on their own.
      ShortText copy(s);
      ShortText moved(std::move(s));
      EXPECT_EQ(copy, to);
      EXPECT_EQ(moved, to);
      EXPECT_TRUE(s.empty());  // NOLINT(bugprone-use-after-move): a moved-from text is empty
      // Assigning to the moved-from object checks that it is still usable and not merely empty.
      s = from;
      copy = s;
      moved = std::move(s);
      EXPECT_EQ(copy, from);
      EXPECT_EQ(moved, from);
    }
  }
}

TEST(ShortText, AssignsFromItselfAndFromItsOwnBytes) {
  for (const auto& t : texts()) {
    ShortText s(t);
    const ShortText& same = s;
    s = same;
    EXPECT_EQ(s, t);
    // The view points into the buffer being replaced. For the 300-byte text it covers bytes 150 to
    // 299, so the assignment must not free or overwrite them before they are copied.
    s = std::string_view(s).substr(s.size() / 2);
    EXPECT_EQ(s, t.substr(t.size() / 2)) << t;
  }
}

// The order is bytewise, not numeric: "pump 2" sorts after "pump 10" because '2' is greater than
// '1' at the sixth byte. A text that is a prefix of another sorts before it.
TEST(ShortText, ComparesByItsBytesWithEveryKindOfText) {
  const struct {
    const char* a;
    const char* b;
    int order;
  } cases[] = {
      {"", "", 0}, {"", "a", -1}, {"ab", "a", 1}, {"pump 2", "pump 10", 1},
      {"same long name of a register", "same long name of a register", 0},
      {"same long name of a registe", "same long name of a register", -1},
  };
  for (const auto& c : cases) {
    const ShortText a(c.a), b(c.b);
    const auto want = c.order < 0 ? std::strong_ordering::less
                                  : (c.order > 0 ? std::strong_ordering::greater : std::strong_ordering::equal);
    EXPECT_EQ(a <=> b, want) << c.a << " " << c.b;
    EXPECT_EQ(a <=> std::string_view(c.b), want);
    EXPECT_EQ(a == b, c.order == 0);
    EXPECT_EQ(a == std::string(c.b), c.order == 0);
    EXPECT_EQ(a == c.b, c.order == 0);
    // The same comparison with the plain view on the left, so equality works in either operand
    // order.
    EXPECT_EQ(std::string_view(c.b) == a, c.order == 0);
  }
}

}  // namespace
