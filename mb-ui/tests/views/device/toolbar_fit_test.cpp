// The register toolbar's fit ladder at each boundary, with and without poll controls, over
// widths measured with a fixed advance per character.
#include <gtest/gtest.h>

#include <string_view>

#include "views/device/registers/toolbar_model.hpp"

namespace mb::ui {
namespace {

// 5 pt per character, the way a monospaced measure would give them.
float measure(std::string_view text) { return 5.0f * static_cast<float>(text.size()); }

ToolbarWidths widths() {
  ToolbarWidths w;
  // Tabs: label + count at full size, the short label compact (pad 20 / 16, 5 before the count).
  struct Tab {
    std::string_view label, compact, count;
    bool enabled;
  };
  const Tab tabs[] = {{"Holding", "HR", "12", true}, {"Input", "IR", "4", true}, {"Coils", "Coils", "0", false},
                      {"Discrete", "DI", "3", true}};
  for (const auto& t : tabs) {
    w.tabs.push_back({20 + measure(t.label) + 5 + measure(t.count), 16 + measure(t.compact) + 5 + measure(t.count), t.enabled});
  }
  w.poll_labelled = 70;
  w.read_labelled = 100;
  w.poll_icon = 30;
  w.read_icon = 30;
  return w;
}

TEST(ToolbarFit, LadderAtItsBoundaries) {
  const ToolbarWidths w = widths();
  // Full tabs: 70 + 55 + 55 + 70 = 250, + 10 = 260; compact: 41 + 36 + 51 + 36 = 164, + 10 = 174;
  // the enabled ones compact: 41 + 36 + 36 + 2 × 2 + 4 = 121. Boxes 248 wide, 184 narrow;
  // buttons labelled 70 + 104 + 100 + 24 = 298, icons 30 + 104 + 30 + 24 = 188. The section is
  // 24 pt wider than what the ladder compares.
  struct Case {
    float section;
    bool poll;
    ToolbarFit want;
  };
  using enum ToolbarMode;
  const Case cases[] = {
      {24 + 260 + 248 + 298, true, {everything, true}},
      {24 + 260 + 248 + 298 - 0.5f, true, {icon_buttons, true}},
      {24 + 260 + 248 + 188, true, {icon_buttons, true}},
      {24 + 260 + 248 + 188 - 0.5f, true, {short_tabs, true}},
      {24 + 174 + 184 + 188, true, {short_tabs, true}},
      {24 + 174 + 184 + 188 - 0.5f, true, {no_boxes, true}},
      {24 + 174 + 188, true, {no_boxes, true}},
      {24 + 174 + 188 - 0.5f, true, {enabled_tabs, false}},
      {24 + 121 + 188, true, {enabled_tabs, false}},
      {24 + 121 + 188 - 0.5f, true, {two_strips, true}},
      {24 + 174 - 0.5f, true, {two_strips, false}},
      // Without poll controls the button terms go and the icon-only rung never comes.
      {24 + 260 + 248, false, {everything, true}},
      {24 + 260 + 248 - 0.5f, false, {short_tabs, true}},
      {24 + 174 + 184 - 0.5f, false, {no_boxes, true}},
      {24 + 174 - 0.5f, false, {enabled_tabs, false}},
      {24 + 121 - 0.5f, false, {two_strips, false}},
  };
  for (const auto& c : cases) EXPECT_EQ(toolbar_fit(c.section, w, c.poll), c.want) << c.section << " " << c.poll;
}

TEST(ToolbarFit, IntervalLabelsAndChoices) {
  struct Case {
    std::uint32_t ms;
    std::string_view label;
  };
  const Case labels[] = {{250, "250 ms"}, {1000, "1 s"}, {10'000, "10 s"}, {500, "500 ms"}, {1500, "1500 ms"}, {750, "750 ms"}};
  for (const auto& c : labels) EXPECT_EQ(interval_label(c.ms), c.label);

  const auto plain = poll_interval_choices(1000);
  EXPECT_EQ(plain.labels, (std::vector<std::string>{"250 ms", "1 s", "2 s", "5 s"}));
  EXPECT_EQ(plain.current, 1U);
  const auto odd = poll_interval_choices(750);
  EXPECT_EQ(odd.labels, (std::vector<std::string>{"250 ms", "750 ms", "1 s", "2 s", "5 s"}));
  EXPECT_EQ(odd.current, 1U) << "750 ms shows as itself, not as 1 s";
  const auto slow = poll_interval_choices(10'000);
  EXPECT_EQ(slow.labels.back(), "10 s");
  EXPECT_EQ(slow.current, 4U);
  EXPECT_EQ(poll_interval_choices(100).current, 0U);
}

}  // namespace
}  // namespace mb::ui
