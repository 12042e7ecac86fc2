// The action builder: each field lands where its name says, unset fields keep their defaults.
#include "korv/action.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

// Fills the fields directly, without the builder, so a builder mistake cannot appear on both sides
// of a comparison.
korv::Action plain(std::string group, std::string title) {
  korv::Action a;
  a.group = std::move(group);
  a.title = std::move(title);
  return a;
}

// Compares each built action field by field with one assembled by hand. The two full cases call
// the same setters in different orders, so a setter that overwrote a neighbour's field would show.
TEST(ActionBuilder, EachFieldIsSetByName) {
  struct Case {
    const char* what;
    korv::Action built;
    korv::Action want;
  };
  korv::Action full = plain("Registers", "temp_room");
  full.detail = "40001 \xC2\xB7 unit 10";
  full.connection = "linea";
  full.hint = "F5";
  // The target is a variant: runs() is expected to store the string alternative, target() here a
  // ShellTarget.
  full.target = std::string("reg:0:10:linea");
  full.glyph = "hash";
  full.mono = true;
  korv::Action shell = plain("Actions", "Open recordings");
  shell.target = korv::ShellTarget{"recordings"};
  shell.glyph = "circle-dot";
  // Shared by two cases: mono switched on and off again, and a connection set to nullopt, must
  // both equal an action where neither was touched.
  korv::Action unset_mono = plain("Go to", "Scan");
  unset_mono.target = std::string("scan");

  // `built` is a korv::Action, so every builder chain is converted while the table is initialised.
  const Case cases[] = {
      {"only group and title", korv::action("Actions", "Refresh"), plain("Actions", "Refresh")},
      // The same fields in another order give the same action.
      {"every field",
       korv::action("Registers", "temp_room")
           .glyph("hash")
           .mono()
           .runs("reg:0:10:linea")
           .hint("F5")
           .connection("linea")
           .detail("40001 \xC2\xB7 unit 10"),
       full},
      {"every field, other order",
       korv::action("Registers", "temp_room")
           .detail("40001 \xC2\xB7 unit 10")
           .connection("linea")
           .hint("F5")
           .runs("reg:0:10:linea")
           .glyph("hash")
           .mono(true),
       full},
      {"a shell target",
       korv::action("Actions", "Open recordings").target(korv::ShellTarget{"recordings"}).glyph("circle-dot"), shell},
      {"mono set then cleared", korv::action("Go to", "Scan").mono().runs("scan").mono(false), unset_mono},
      {"no connection", korv::action("Go to", "Scan").connection(std::nullopt).runs("scan"), unset_mono},
  };
  // Fields are compared one at a time so that a failure names the field as well as the case.
  for (const auto& c : cases) {
    EXPECT_EQ(c.built.group, c.want.group) << c.what;
    EXPECT_EQ(c.built.title, c.want.title) << c.what;
    EXPECT_EQ(c.built.detail, c.want.detail) << c.what;
    EXPECT_EQ(c.built.connection, c.want.connection) << c.what;
    EXPECT_EQ(c.built.hint, c.want.hint) << c.what;
    EXPECT_EQ(c.built.target, c.want.target) << c.what;
    EXPECT_EQ(c.built.glyph, c.want.glyph) << c.what;
    EXPECT_EQ(c.built.mono, c.want.mono) << c.what;
  }
}

// push_back needs an Action, so the chain must convert without a cast. build() produces the Action
// explicitly, here to fill an optional.
TEST(ActionBuilder, ConvertsWhereAnActionIsExpected) {
  std::vector<korv::Action> list;
  list.push_back(korv::action("Discover", "Scan for serial ports").runs("ports"));
  const std::optional<korv::Action> offer = korv::action("Actions", "Start the simulator").runs("sim").build();
  ASSERT_EQ(list.size(), 1u);
  // The expected value is spelled as the whole variant, so the check covers which alternative is
  // held as well as its text.
  EXPECT_EQ(list[0].target, (std::variant<std::string, korv::ShellTarget>(std::string("ports"))));
  ASSERT_TRUE(offer);
  EXPECT_EQ(offer->title, "Start the simulator");
}

}  // namespace
