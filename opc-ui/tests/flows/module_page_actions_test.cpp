// The subscription page's Read now and publishing choice as the window sends them: queued on
// the front end, carried out by its dispatcher and answered by the --workbench server, with the
// rows laid over the open page.
#include <algorithm>

#include "module_run.hpp"
#include "opc/ui/views/items/items_model.hpp"

namespace opc::ui {
namespace {

using namespace std::chrono_literals;

korv::Tag pump_tag(const std::string& name) {
  korv::Tag t;
  t.id = "p101." + name;
  t.label = name;
  t.connection = "line1";
  t.address.value = korv::OpcUaAddress{"nsu=urn:korvel:test:plant;s=Line1.P101." + name};
  return t;
}

// The Project tags subscription once it holds `items` rows; null before.
const SubscriptionModel* project_tags(const OpcModule& module, std::size_t items) {
  const LiveConnection* c = find_connection(module.live_model(), "line1");
  if (c == nullptr) return nullptr;
  for (const SubscriptionModel& s : c->subscriptions)
    if (s.name == "Project tags" && s.rows.size() == items && s.revised_publishing_ms != 0) return &s;
  return nullptr;
}

bool notice_starts(const testing::ModuleRun& run, std::string_view start) {
  return run.notice_texts().find(start) != std::string::npos;
}

TEST(FlowsModulePageActions, ReadNowAndIntervalReachTheServer) {
  testing::ModuleRun run;
  run.tags = {pump_tag("Speed"), pump_tag("Sensor"), pump_tag("Setpoint")};
  ASSERT_TRUE(run.connect()) << run.server.output();
  ASSERT_TRUE(run.frames_until([&] { return project_tags(*run.module, 3) != nullptr; }, 60s)) << run.notice_texts();
  const std::uint32_t sub = project_tags(*run.module, 3)->id;

  // Read now: one Read of the three Values, its notice, and the rows laid over the open page.
  views::SubscriptionPageState& page = run.module->subscription_pages().state_for({"line1", sub});
  run.module->queued_actions().push_back(views::read_now_action("line1", sub));
  ASSERT_TRUE(run.frames_until([&] { return notice_starts(run, "Read 3 values in "); })) << run.notice_texts();
  const auto reads = testing::log_lines(run.log, "request", "Read");
  EXPECT_TRUE(std::any_of(reads.begin(), reads.end(), [](const nlohmann::json& r) {
    return r["attributes"] == nlohmann::json::array({13, 13, 13});
  })) << nlohmann::json(reads).dump() << "\n" << run.notice_texts();
  EXPECT_TRUE(run.module->flows().read_now.empty());
  ASSERT_EQ(page.read_over.size(), 3u);
  for (const SubscriptionRow& row : project_tags(*run.module, 3)->rows) {
    ASSERT_TRUE(page.read_over.contains(row.handle)) << row.display_name;
    const views::ReadOverEntry& read = page.read_over.at(row.handle);
    // Each item's read is its own node's: the failing sensor reads Bad, the others Good.
    EXPECT_EQ((read.status & 0x80000000u) != 0, row.display_name == "Sensor") << row.display_name;
  }

  // The publishing choice "250 ms": ModifySubscription at 250 and the interval notice.
  run.module->queued_actions().push_back(views::publishing_interval_action("line1", sub, 250));
  ASSERT_TRUE(run.frames_until([&] { return notice_starts(run, "Publishing interval"); })) << run.notice_texts();
  const auto modifies = testing::log_lines(run.log, "request", "ModifySubscription");
  ASSERT_EQ(modifies.size(), 1u);
  EXPECT_EQ(modifies[0]["interval"], 250);
}

}  // namespace
}  // namespace opc::ui
