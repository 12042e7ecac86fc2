// The History page against node-opcua's --workbench plant through the real engine and the
// history flow: the page's own query, its pages through Next, the notices and header it draws
// for them, and a processed read with its intervals and empty ones.
#include "../../actions/flows_peer.hpp"
#include "views/history/history_flow.hpp"
#include "views/history/page.hpp"
#include "vantry/headless.hpp"
#include "vantry/record.hpp"

namespace opc::ui::views {
namespace {

using opc::ui::testing::WorkbenchRun;
using namespace std::chrono_literals;

const vantry::DrawRecord* drawn(std::string_view text) {
  for (const vantry::DrawRecord& r : vantry::kit_recorded())
    if (r.kind == vantry::DrawKind::text && r.text.find(text) != std::string::npos) return &r;
  return nullptr;
}

struct NullDialog : korv::FileDialogRunner {
  korv::FileDialogResult run(const korv::FileDialog&) override { return std::optional<std::string>(); }
};

TEST(HistoryPagePeer, RawPagesThenProcessed) {
  WorkbenchRun run;
  ASSERT_TRUE(run.connect()) << run.server.output();
  LinkFlowEngine engine(run.link);
  HistoryFlow flow;
  ExportAccess access{std::make_shared<NullDialog>(), [] {}};
  const std::vector<std::string> open = {"line1"};
  vantry::HeadlessUi ui{{1400, 900}};
  const auto connection = [&]() -> const LiveConnection& {
    refresh_live_model(run.cache, run.link);
    for (const LiveConnection& c : run.cache.model.connections)
      if (c.id == "line1") return c;
    return run.cache.model.connections.front();
  };
  const auto now_ms = [] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
  };
  const auto page = [&] { return [&] { history_read_page(NodeNotation::NamespaceUri, flow.states, connection(), now_ms()); }; };
  const auto flow_frame = [&] { run_history_flow(flow, &engine, open, access, std::chrono::steady_clock::now()); };
  HistoryState& state = history_state_for(flow.states, "line1");
  const auto settled = [&] {
    return !state.pending && !state.next_requested && state.result &&
           !std::holds_alternative<HistoryReading>(state.result->status);
  };

  // The session's NamespaceArray is read before the page resolves an nsu= text.
  ASSERT_TRUE(run.frames_until([] {}, [&] {
    const LiveConnection& c = connection();
    return c.id == "line1" && c.namespaces && c.namespaces->size() > 2;
  }));

  // A node that keeps no history: the server refuses, and the page says why.
  state.node_text = "nsu=urn:korvel:test:plant;s=Line1.P101.Speed";
  ui.frame(page());
  ASSERT_TRUE(state.pending) << state.input_error.value_or("");
  ASSERT_TRUE(run.frames_until(flow_frame, settled));
  ui.frame(page());
  EXPECT_TRUE(drawn("Bad_HistoryOperationUnsupported.")) << state.result->status_code;
  EXPECT_TRUE(drawn("Nothing to chart"));
  EXPECT_TRUE(drawn("The server refused this read; the notice above says why."));

  // The Level node, typed in the nsu= form and sent with Enter.
  state.node_text = "nsu=urn:korvel:test:plant;s=Line1.P101.Level";
  state.pending.reset();
  history_submit(state, *connection().namespaces, now_ms());
  ASSERT_TRUE(state.pending) << state.input_error.value_or("");
  ASSERT_TRUE(run.frames_until(flow_frame, settled));
  ui.frame(page());
  for (const char* text : {"1,000", "values", "ReadRawModifiedDetails · NumValuesPerNode 1000 · ReturnBounds true",
                           "The server returned 1,000 values and a ContinuationPoint", "Next 1,000"})
    EXPECT_TRUE(drawn(text)) << text;

  // Next 1,000 through its button.
  const vantry::DrawRecord* next = vantry::kit_find_text("Next 1,000");
  ASSERT_TRUE(next);
  ui.click({(next->min.x + next->max.x) / 2, (next->min.y + next->max.y) / 2}, page());
  ASSERT_TRUE(state.next_requested);
  ASSERT_TRUE(run.frames_until(flow_frame, [&] { return settled() && state.result->samples.size() == 2000; }));
  ui.frame(page());
  EXPECT_TRUE(drawn("2,000"));
  EXPECT_TRUE(drawn("in 2 pages"));
  const auto reads = run.log("detail", "HistoryRead");
  ASSERT_GE(reads.size(), 2u);
  EXPECT_EQ(reads.back()["continuationPoints"], 1);

  // Processed: Average every 5 min over the last hour, submitted with the HistoryRead button.
  state.read_kind = 1;
  ui.frame(page());
  const vantry::DrawRecord* button = vantry::kit_find_text("HistoryRead");
  ASSERT_TRUE(button);
  ui.click({(button->min.x + button->max.x) / 2, (button->min.y + button->max.y) / 2}, page());
  ASSERT_TRUE(state.pending);
  ASSERT_TRUE(run.frames_until(flow_frame, settled));
  ASSERT_TRUE(std::holds_alternative<HistoryDone>(state.result->status));
  ui.frame(page());
  for (const char* text :
       {"intervals", "ReadProcessedDetails · Average (i=2342) · 5 min", "Average(Level)", "intervals have no data."})
    EXPECT_TRUE(drawn(text)) << text;
  EXPECT_EQ(run.log("detail", "HistoryRead").back()["release"], false);
}

}  // namespace
}  // namespace opc::ui::views
