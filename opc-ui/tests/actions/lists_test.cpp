// The lists the workbench merges: connection entries with their status and site, browsing,
// the recordings with their summaries and the palette's go-to entry.
#include <gtest/gtest.h>

#include "korv/text/durations.hpp"

#include "action_bench.hpp"
#include "actions/shell_lists.hpp"
#include "actions/slots.hpp"

namespace opc::ui {
namespace {

// The flag changes the status of a connected session only: Connecting and NotConnected are tested
// with it set and keep their own status. Untrusted, Rejected and LoginRefused all share the one
// untrusted status.
TEST(OpcuaActionsLists, StatusOfEverySessionState) {
  const std::vector<std::tuple<StateCode, bool, korv::ConnStatus>> cases = {
      {StateCode::Connected, false, korv::ConnStatus::connected},
      {StateCode::Connected, true, korv::ConnStatus::simulator},
      {StateCode::Untrusted, false, korv::ConnStatus::untrusted},
      {StateCode::Rejected, false, korv::ConnStatus::untrusted},
      {StateCode::LoginRefused, false, korv::ConnStatus::untrusted},
      {StateCode::Connecting, true, korv::ConnStatus::connecting},
      {StateCode::Failed, false, korv::ConnStatus::failed},
      {StateCode::NotConnected, true, korv::ConnStatus::offline},
  };
  for (const auto& [state, bench, status] : cases) EXPECT_EQ(entry_status(state, bench), status) << int(state);
}

TEST(OpcuaActionsLists, EntriesTakeTheProjectsSite) {
  testing::ActionBench bench;
  LiveConnection& c = bench.model.connections[0];
  // The bytes run alpha, blue, green, red from the top: FF, 5A, A2, 4F. The entry's text drops the
  // alpha and puts red first.
  c.color = 0xFF5AA24Fu;  // #4fa25a
  c.initials = "L1";
  c.write_guard = WriteGuard::LivePlant;
  // This has to be a copy: the push_back below may move the vector's elements, after which the
  // reference c must not be used.
  LiveConnection other = c;
  other.id = "line2";
  other.site = 5;  // outside the list
  other.write_guard = WriteGuard::ReadOnly;
  bench.model.connections.push_back(other);
  // The model's site name is looked up in the project's sites. A match on the second field ignores
  // case and yields the first field, so "plant a" gives "north". A site whose first field is
  // "plant-a" wins even over an earlier match by name. With no match the model's own name is kept.
  const std::vector<std::pair<std::vector<korv::Site>, std::string>> cases = {
      {{}, "Plant A"},
      {{{"north", "plant a"}}, "north"},
      {{{"north", "plant a"}, {"plant-a", "Other"}}, "plant-a"},
      {{{"north", "Plant B"}}, "Plant A"},
  };
  for (const auto& [sites, site] : cases) {
    auto entries = connection_entries(bench.model, sites);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].site, site);
    // A site index outside the model's list gives an empty site, whatever sites the project has.
    EXPECT_EQ(entries[1].site, "");
  }
  auto entries = connection_entries(bench.model, {});
  EXPECT_EQ(entries[0].color, "#4fa25a");
  EXPECT_EQ(entries[0].initials, "L1");
  // The write guard sets these flags: LivePlant marks the entry as a live plant without making it
  // read-only, and ReadOnly sets read_only.
  EXPECT_TRUE(entries[0].live_plant);
  EXPECT_FALSE(entries[0].read_only);
  EXPECT_TRUE(entries[1].read_only);
  EXPECT_EQ(entries[0].kind, korv::kind_opcua);
  EXPECT_EQ(entries[0].status, korv::ConnStatus::connected);
}

TEST(OpcuaActionsLists, BrowsingNeedsAnActiveSession) {
  testing::ActionBench bench;
  EXPECT_TRUE(can_browse_connection(bench.model, "line1"));
  EXPECT_FALSE(can_browse_connection(bench.model, "nowhere"));
  // The connection stays in the model, so the refusal comes from its state alone and not from a
  // failed lookup.
  bench.model.connections[0].state = StateCode::Connecting;
  EXPECT_FALSE(can_browse_connection(bench.model, "line1"));
}

TEST(OpcuaActionsLists, RecordingSummaries) {
  EXPECT_EQ(korv::group_digits(0), "0");
  EXPECT_EQ(korv::group_digits(1234), "1,234");
  EXPECT_EQ(korv::group_digits(1234567), "1,234,567");
  // The largest unsigned 64-bit value, which would not fit a signed type. It checks that grouping
  // works over the full range of a counter.
  EXPECT_EQ(korv::group_digits(18446744073709551615u), "18,446,744,073,709,551,615");
  // The escaped bytes are the UTF-8 middle dot. The part about lost messages appears only when the
  // count is not zero, as the next line shows with 3.
  EXPECT_EQ(recording_summary_text(129600, 41220, 0), "129,600 values \xC2\xB7 41,220 messages");
  EXPECT_EQ(recording_summary_text(129600, 41220, 3), "129,600 values \xC2\xB7 41,220 messages \xC2\xB7 3 lost");
  RecordingRow row;
  row.folder = "/home/op/.local/share/korvel/recordings/2026-12-01-line1";  // as the scan lists it
  row.server = "line1";
  row.when = "Today, 14:02";
  row.duration = "18 min";
  row.values = 10;
  row.messages = 2;
  auto entries = recording_entries({row});
  ASSERT_EQ(entries.size(), 1u);
  // The id is the last component of the folder path, not the whole path. It is the same text that
  // follows "recording:" when the shell asks for the page.
  EXPECT_EQ(entries[0].id, "2026-12-01-line1");
  EXPECT_EQ(entries[0].name, "2026-12-01-line1");
  EXPECT_EQ(entries[0].connection, "line1");
  EXPECT_EQ(entries[0].start, "Today, 14:02");
  EXPECT_EQ(entries[0].summary, "10 values \xC2\xB7 2 messages");
}

TEST(OpcuaActionsLists, GoToEntry) {
  const korv::Action a = goto_action_entry();
  EXPECT_EQ(a.group, "Actions");
  EXPECT_EQ(a.title, "Go to an OPC UA NodeId\xE2\x80\xA6");
  EXPECT_EQ(a.detail, "Read or write any node");
  // The target is a variant, and std::get throws if it holds something other than a string.
  EXPECT_EQ(std::get<std::string>(a.target), "go-to");
  EXPECT_EQ(a.glyph, "\xEE\x81\x8D");  // U+E04D
  EXPECT_EQ(a.connection, std::nullopt);
  EXPECT_EQ(a.hint, std::nullopt);
}

TEST(OpcuaActionsLists, TheShellOpensARecordingByItsId) {
  EXPECT_EQ(actions_of_id("recording:2026-12-01-line1", false),
            (std::vector<OpcUiAction>{action::OpenPage{RecordingPage{"2026-12-01-line1"}}}));
  // The bare prefix names no recording, so it yields no action instead of a page with an empty id.
  EXPECT_TRUE(actions_of_id("recording:", false).empty());
}

}  // namespace
}  // namespace opc::ui
