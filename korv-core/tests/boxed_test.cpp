// The box made on first write: an empty box allocates nothing and reads as a default value;
// copies are deep, and equality is the values'.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "korv/boxed.hpp"

namespace {

// A payload with two members that own memory, so a shallow copy would be noticed.
struct Extras {
  std::vector<int> codes;
  std::string note;
  bool operator==(const Extras&) const = default;
};

using Box = korv::Boxed<Extras>;

TEST(Boxed, ReadsAsADefaultUntilWritten) {
  const Box empty;
  EXPECT_FALSE(empty.allocated());
  EXPECT_TRUE(empty->codes.empty());
  // Dereferencing an empty box must give a default value, not fail.
  EXPECT_EQ(*empty, Extras{});
  Box box;
  box.edit().note = "seen";
  EXPECT_TRUE(box.allocated());
  EXPECT_EQ(box->note, "seen");
}

TEST(Boxed, CopiesAreDeepAndMovesTakeTheBlock) {
  Box a;
  a.edit().codes = {1, 2};
  Box b = a;
  b.edit().codes.push_back(3);
  EXPECT_EQ(a->codes, (std::vector<int>{1, 2}));
  EXPECT_EQ(b->codes, (std::vector<int>{1, 2, 3}));
  a = b;
  EXPECT_EQ(a->codes, b->codes);
  // Equal contents at different addresses: the assignment copied the block and did not share it.
  EXPECT_NE(&*a, &*b);
  // Assigning an empty box also gives up the block, returning `a` to the unallocated state.
  a = Box{};
  EXPECT_FALSE(a.allocated());
  Box c = std::move(b);
  EXPECT_EQ(c->codes.size(), 3U);
  // Self-assignment through a reference: the old block must not be dropped before its contents are
  // read.
  const Box& self = c;
  c = self;
  EXPECT_EQ(c->codes.size(), 3U);
}

// A box holding a written default equals one never written. Each pair is compared both ways round,
// as only one side may have a block.
TEST(Boxed, EqualityIsByValueWhetherOrNotABlockWasMade) {
  const struct {
    Extras a;
    bool a_made;
    Extras b;
    bool b_made;
    bool equal;
  } cases[] = {
      {{}, false, {}, false, true},
      {{}, false, {}, true, true},
      {{{1}, ""}, true, {}, false, false},
      {{{1}, "x"}, true, {{1}, "x"}, true, true},
      {{{1}, "x"}, true, {{1}, "y"}, true, false},
  };
  for (const auto& c : cases) {
    const Box a = c.a_made ? Box(c.a) : Box{};
    const Box b = c.b_made ? Box(c.b) : Box{};
    EXPECT_EQ(a == b, c.equal);
    EXPECT_EQ(b == a, c.equal);
  }
}

}  // namespace
