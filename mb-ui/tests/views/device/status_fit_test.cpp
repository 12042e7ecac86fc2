// The register status row's fit ladder at each boundary, the notation labels, and the ages
// and times the row and the banners show.
#include <gtest/gtest.h>

#include "views/device/registers/rows.hpp"
#include "views/device/registers/toolbar_model.hpp"
#include "views/common/workspace.hpp"

namespace mb::ui {
namespace {

TEST(StatusFit, LadderDropsFromTheRight) {
  // Count 14 + 4 + kind word 56 = 74; plan 200 + 12; reply 35 + 12; time 56 + 12; chip 98 + 46;
  // full = 68 + 47 + 212 + 74 + 16 + 144 = 561; Export CSV 90 with its label. The row is 22 pt
  // narrower than the region.
  const StatusWidths w{14, 56, 200, 35, 56, 98, 90};
  struct Case {
    float region;
    StatusFit want;
  };
  const Case cases[] = {
      {22 + 90 + 8 + 561, {4, true, true}},
      {22 + 90 + 8 + 561 - 0.5f, {4, true, false}},
      {22 + 561 + 32, {4, true, false}},
      {22 + 561 + 32 - 0.5f, {3, true, false}},
      {22 + 561 - 68 + 32, {3, true, false}},
      {22 + 561 - 68 + 32 - 0.5f, {2, true, false}},
      {22 + 74 + 212 + 16 + 144 + 32, {2, true, false}},
      {22 + 74 + 212 + 16 + 144 + 32 - 0.5f, {1, true, false}},
      {22 + 74 + 16 + 144 + 32, {1, true, false}},
      {22 + 74 + 16 + 144 + 32 - 0.5f, {1, false, false}},
  };
  for (const auto& c : cases) EXPECT_EQ(status_fit(c.region, w), c.want) << c.region;

  // Without a last reading the time takes no room.
  StatusWidths no_time = w;
  no_time.time = 0;
  EXPECT_EQ(status_fit(22 + 90 + 8 + 561 - 68, no_time), (StatusFit{4, true, true}));
}

TEST(StatusFit, NotationLabelsAndTexts) {
  EXPECT_EQ(notation_label(AddressNotation::Protocol), "Protocol (0-based)");
  EXPECT_EQ(notation_label(AddressNotation::OneBased), "1-based");
  EXPECT_EQ(notation_label(AddressNotation::Modicon), "4xxxx");

  struct Age {
    std::uint64_t seconds;
    std::string_view text;
  };
  const Age ages[] = {{59, "59 s ago"}, {60, "1 min ago"}, {59 * 60, "59 min ago"}, {3600, "1 h ago"}};
  for (const auto& a : ages) EXPECT_EQ(attempt_age_text(10'000'000'000, 10'000'000'000 - a.seconds * 1'000'000), a.text);

  engine::DeviceEntry d;
  d.status.kind = engine::DeviceStatus::Kind::Ok;
  struct Reply {
    std::uint32_t us;
    std::string_view text;
  };
  for (const auto& r : {Reply{1, "1 ms"}, Reply{2000, "2 ms"}, Reply{2001, "3 ms"}}) {
    d.last_latency_us = r.us;
    EXPECT_EQ(reply_time_text(d), r.text);
  }
  d.status.kind = engine::DeviceStatus::Kind::NoReply;
  EXPECT_EQ(reply_time_text(d), "no reply");
  // A reading from before local midnight shows the previous day's time.
  EXPECT_EQ(last_reading_text(5'000'000, 15'000'000, 86'400 * 3 + 5), "23:59:55");
}

}  // namespace
}  // namespace mb::ui
