// The headless harness fails a frame that draws two controls under one widget id, naming them
// by their texts, each id once.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "vantry/buttons.hpp"
#include "vantry/headless.hpp"

using namespace vantry;

namespace {

std::vector<std::string>& faults() {
  static std::vector<std::string> f;
  return f;
}
void keep_fault(std::string_view fault) { faults().emplace_back(fault); }

KitButton button(const char* label) {
  KitButton b;
  b.label = label;
  return b;
}

}  // namespace

TEST(HeadlessFaults, AFrameWithTwoControlsUnderOneIdFailsOnceNamingThem) {
  faults().clear();
  const HeadlessFaultHandler kept = set_headless_fault_handler(&keep_fault);
  {
    HeadlessUi ui;
    bool twice = false;
    const auto body = [&] {
      (void)kit_button(button("Apply"));
      (void)kit_button(button(twice ? "Apply" : "Cancel"));
    };
    ui.frame(body);
    ui.frame(body);
    EXPECT_TRUE(faults().empty());
    twice = true;
    ui.frame(body);
    ui.frame(body);
    // Drawn unrecorded, a frame is not looked at.
    ui.frame(body, false);
  }
  (void)set_headless_fault_handler(kept);
  ASSERT_EQ(faults().size(), 1u);
  EXPECT_NE(faults()[0].find("share the widget id"), std::string::npos) << faults()[0];
  EXPECT_NE(faults()[0].find("\"Apply\" (button)"), std::string::npos) << faults()[0];
}
