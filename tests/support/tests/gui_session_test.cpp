// The GUI session's own check: a trace that marks controls sharing a widget id fails the test
// that read it, naming the controls, and a trace without one passes.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "korv_test/gui.hpp"

namespace {

constexpr std::string_view with_duplicate =
    "{\"text\": \"Save\", \"x\": 10, \"y\": 20, \"w\": 30, \"h\": 14, \"id\": 7, \"role\": \"button\"}\n"
    "{\"text\": \"Save all\", \"x\": 50, \"y\": 20, \"w\": 40, \"h\": 14, \"id\": 7, \"role\": \"button\"}\n"
    "{\"text\": \"duplicate id\", \"x\": 50, \"y\": 20, \"w\": 40, \"h\": 14, \"id\": 7, \"role\": \"duplicate-id\"}\n";

TEST(GuiSessionChecks, ATraceWithADuplicateIdFailsTheTestNamingTheControls) {
  EXPECT_NONFATAL_FAILURE(
      {
        korv_test::GuiSession gui({.ui_trace = true});
        korv_test::write_file(gui.ui_trace_file(), with_duplicate);
        (void)gui.trace();
      },
      "id 7 at (50.0, 20.0, 40.0x14.0): \"Save\" (button), \"Save all\" (button)");
  // The last trace counts though the test never read it.
  EXPECT_NONFATAL_FAILURE(
      {
        korv_test::GuiSession gui({.ui_trace = true});
        korv_test::write_file(gui.ui_trace_file(), with_duplicate);
      },
      "controls share a widget id");
}

TEST(GuiSessionChecks, ATraceWithoutOnePasses) {
  korv_test::GuiSession gui({.ui_trace = true});
  korv_test::write_file(gui.ui_trace_file(),
                        "{\"text\": \"Save\", \"x\": 10, \"y\": 20, \"w\": 30, \"h\": 14, \"id\": 7, \"role\": \"button\"}\n");
  EXPECT_EQ(gui.trace().size(), 1u);
  EXPECT_TRUE(gui.duplicate_ids().empty());
}

}  // namespace
