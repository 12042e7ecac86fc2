#include <gtest/gtest.h>

#include <string>

#include "mqtt/inline_vector.hpp"

using mqtt::InlineVector;

namespace {

using Texts = InlineVector<std::string, 2>;

// Long texts live on the heap, so ASan sees any element that is lost, freed twice or read
// after it was moved from.
std::string text(int i) { return "element number " + std::to_string(i) + " with a text too long for a short string"; }

Texts make(int n) {
  Texts v;
  for (int i = 0; i < n; ++i) v.push_back(text(i));
  return v;
}

bool holds(const Texts& v, int n) {
  if (v.size() != static_cast<std::size_t>(n)) return false;
  for (int i = 0; i < n; ++i)
    if (v[static_cast<std::size_t>(i)] != text(i)) return false;
  return true;
}

}  // namespace

// Inline (0 to 2 elements) and on the heap (3 and more): copies, moves and assignments keep
// every element, and the source of a move is left empty.
TEST(MqttInlineVector, CopiesAndMovesInlineAndOnTheHeap) {
  for (int n : {0, 1, 2, 3, 9}) {
    SCOPED_TRACE(n);
    Texts v = make(n);
    EXPECT_TRUE(holds(v, n));
    EXPECT_EQ(v.capacity() > 2, n > 2);

    Texts copy = v;
    EXPECT_TRUE(holds(copy, n));
    EXPECT_TRUE(copy == v);
    if (n > 0) {
      EXPECT_NE(copy.data(), v.data());
    }

    Texts moved = std::move(copy);
    EXPECT_TRUE(holds(moved, n));
    EXPECT_TRUE(copy.empty());  // NOLINT(bugprone-use-after-move): a moved-from list is empty
    copy.push_back(text(0));    // and usable
    EXPECT_TRUE(holds(copy, 1));

    for (int m : {0, 1, 3}) {
      Texts target = make(m);
      target = v;
      EXPECT_TRUE(holds(target, n));
      Texts other = make(m);
      other = std::move(target);
      EXPECT_TRUE(holds(other, n));
    }
    Texts& self = v;
    v = self;
    EXPECT_TRUE(holds(v, n));
    v.clear();
    EXPECT_TRUE(v.empty());
  }
}

// An element of the list itself, appended when the list is full, survives the move to the heap.
TEST(MqttInlineVector, AppendingOwnElementWhileGrowing) {
  Texts v = make(2);
  v.push_back(v[0]);
  v.emplace_back(v[1]);
  ASSERT_EQ(v.size(), 4u);
  EXPECT_EQ(v[2], text(0));
  EXPECT_EQ(v[3], text(1));
  EXPECT_EQ(v.back(), text(1));
  Texts list = {text(0), text(1), text(2)};
  EXPECT_TRUE(holds(list, 3));
  list = {text(0)};
  EXPECT_TRUE(holds(list, 1));
  EXPECT_FALSE(list == make(2));
}
