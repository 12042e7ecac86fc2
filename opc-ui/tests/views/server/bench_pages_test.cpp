// The pages over the bench simulator in process, drawn headless through the front end's tab
// body as the workbench draws them: the simulator page's fault switches and the restart they
// cause, and the Publishing tab of "Fast trend" with the simulator's faults set at its start.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "../../actions/module_frames.hpp"
#include "actions/pages.hpp"
#include "korv_test/ports.hpp"
#include "korv_test/process.hpp"
#include "vantry/headless.hpp"
#include "vantry/record.hpp"

namespace opc::ui {
namespace {

using namespace std::chrono_literals;

// The module with the bench simulator, its faults at start from OPC_UI_SIM_FAULTS (which the
// simulator reads from the process environment), drawn into headless frames.
struct BenchPages : testing::ModuleFrames {
  korv_test::TempDir dir{"opc-pages-bench"};
  korv::MemorySecrets memory;
  vantry::HeadlessUi ui{{1400, 900}};

  explicit BenchPages(const char* faults) {
    if (faults != nullptr) ::setenv("OPC_UI_SIM_FAULTS", faults, 1);
    else ::unsetenv("OPC_UI_SIM_FAULTS");
    start(dir.path(), {{"OPC_UI_SIM_PORT", std::to_string(korv_test::free_port())}}, memory);
  }
  ~BenchPages() {
    stop();
    ::unsetenv("OPC_UI_SIM_FAULTS");
  }

  // One frame of the module, then the page drawn as a tab.
  std::function<void()> page_body(const Page& page) {
    return [this, page] {
      frame();
      std::vector<korv::WorkbenchRequest> out;
      korv::ShellCtx ctx{sites, ids, tags, out, tab, 0, selection, *secrets, no_path, false, recording, no_path};
      module->tab_body(korv::DrawArea{0, 0, 1400, 900}, page_panel(page), ctx);
      for (auto& r : out) requests.push_back(std::move(r));
    };
  }
  // Frames of the page until `done` holds after one; `pause` between frames.
  bool draws_until(const Page& page, const std::function<bool()>& done, std::chrono::milliseconds limit = 60s,
                   std::chrono::milliseconds pause = 10ms) {
    const auto body = page_body(page);
    return korv_test::wait_until(
        [&] {
          ui.frame(body);
          std::this_thread::sleep_for(pause);
          return done();
        },
        limit);
  }
  bool connected() {
    if (!frames_until([&] { return module->link().bench_endpoint.has_value(); })) return false;
    run(action::Connect{"uasim"});
    return frames_until([&] {
      for (const auto& e : module->connections())
        if (e.id == "uasim") return e.status == korv::ConnStatus::simulator;
      return false;
    });
  }
  // The page of the bench's subscription of that name once its items are known, opened on its
  // Publishing tab.
  std::optional<SubscriptionPage> publishing_page(const std::string& name) {
    std::optional<SubscriptionPage> page;
    frames_until([&] {
      if (const LiveConnection* c = find_connection(module->live_model(), "uasim"))
        for (const SubscriptionModel& s : c->subscriptions)
          if (s.name == name && !s.rows.empty() && s.live) page = SubscriptionPage{"uasim", s.id};
      return page.has_value();
    });
    if (page) module->subscription_pages().state_for(*page).tab = SubscriptionTab::Publishing;
    return page;
  }
};

const vantry::DrawRecord* text_with_prefix_and_end(std::string_view end) {
  for (const vantry::DrawRecord& r : vantry::kit_recorded())
    if (r.kind == vantry::DrawKind::text && r.text.ends_with(end)) return &r;
  return nullptr;
}

void click_text(BenchPages& run, std::string_view text, const std::function<void()>& body) {
  const vantry::DrawRecord* r = vantry::kit_find_text(text);
  ASSERT_NE(r, nullptr) << text;
  run.ui.click({r->min.x + 2, (r->min.y + r->max.y) / 2}, body);
}

TEST(OpcPagesBench, FaultSwitchesAndTheRestartTheyCause) {
  BenchPages run(nullptr);
  ASSERT_TRUE(run.connected()) << run.notices();
  const Page page = SimulatorPage{};
  const auto body = run.page_body(page);
  ASSERT_TRUE(run.draws_until(page, [] { return vantry::kit_find_text("no faults") != nullptr; })) << run.notices();

  click_text(run, "Lose every 5th PublishResponse", body);
  ASSERT_TRUE(run.draws_until(page, [] { return vantry::kit_find_text("1 fault on") != nullptr; })) << run.notices();

  // A switch that needs a new server: the state says so while it restarts, then the footer
  // counts the restart. In process the restart takes about 5 ms, less than a frame, so a
  // reader holds the engine's state once it shows the restart pending until a frame has drawn
  // it (a loaded machine's frames are slow): the frames (readers too) go on drawing it
  // meanwhile, and the engine's next write waits.
  std::atomic<bool> held = false;
  std::atomic<bool> drawn = false;
  std::jthread holder([engine = run.module->link().engine.state(), &held, &drawn](std::stop_token stop) {
    const auto until = std::chrono::steady_clock::now() + 60s;
    while (!stop.stop_requested() && !held && std::chrono::steady_clock::now() < until) {
      engine->read([&](const EngineModel& m) {
        if (!m.simulator_status || !m.simulator_status->restart_pending) return;
        korv_test::wait_until([&] { return drawn.load() || stop.stop_requested(); }, 60s);
        held = true;
      });
    }
  });
  click_text(run, "Revise sampling to 1 s", body);
  bool restarting = vantry::kit_find_text("restarting the server") != nullptr;
  ASSERT_TRUE(run.draws_until(
      page,
      [&] {
        restarting = restarting || vantry::kit_find_text("restarting the server") != nullptr;
        drawn = restarting;
        return vantry::kit_find_text("The server restarted 1 time for a switch") != nullptr;
      },
      60s, 0ms))
      << run.notices();
  EXPECT_TRUE(held);
  EXPECT_TRUE(restarting);
  EXPECT_NE(vantry::kit_find_text("2 faults on"), nullptr);
}

TEST(OpcPagesBench, RevisedSamplingShowsOnThePublishingTab) {
  BenchPages run("revise-sampling");
  ASSERT_TRUE(run.connected()) << run.notices();
  const std::optional<SubscriptionPage> fast = run.publishing_page("Fast trend");
  ASSERT_TRUE(fast) << run.notices();
  const vantry::Palette theme = vantry::kit_theme();
  // MotorCurrent's row: asked 50 ms (faint), revised 1000 in the warning colour.
  const vantry::DrawRecord* item = nullptr;
  const vantry::DrawRecord* revised = nullptr;
  ASSERT_TRUE(run.draws_until(*fast, [&] {
    item = vantry::kit_find_text("MotorCurrent");
    revised = nullptr;
    if (item == nullptr) return false;
    for (const vantry::DrawRecord& r : vantry::kit_recorded())
      if (r.kind == vantry::DrawKind::text && r.text == "1000" && std::abs(r.min.y - item->min.y) < 2) revised = &r;
    return revised != nullptr;
  })) << run.notices();
  EXPECT_EQ(revised->color, theme[vantry::Role::warning]);
  const vantry::DrawRecord* asked = nullptr;
  for (const vantry::DrawRecord& r : vantry::kit_recorded())
    if (r.kind == vantry::DrawKind::text && r.text == "50" && std::abs(r.min.y - item->min.y) < 2) asked = &r;
  ASSERT_NE(asked, nullptr);
  EXPECT_EQ(asked->color, theme[vantry::Role::text_faint]);
  EXPECT_LT(asked->max.x, revised->min.x);  // "req" before "rev"
  EXPECT_EQ(vantry::kit_find_text("No publish loop"), nullptr);
  EXPECT_NE(vantry::kit_find_text("Publish timeline"), nullptr);
}

// The side panel's "Republished" count, none when the row is not drawn.
std::optional<long> republished_count() {
  const vantry::DrawRecord* r = text_with_prefix_and_end(" in the last minute fetched again");
  if (r == nullptr) return std::nullopt;
  return std::strtol(r->text.c_str(), nullptr, 10);
}

TEST(OpcPagesBench, LostPublishResponsesAreRepublished) {
  BenchPages run("lose-publish");
  ASSERT_TRUE(run.connected()) << run.notices();
  const std::optional<SubscriptionPage> fast = run.publishing_page("Fast trend");
  ASSERT_TRUE(fast) << run.notices();
  std::optional<long> first;
  ASSERT_TRUE(run.draws_until(*fast, [&] { return (first = republished_count()).has_value(); })) << run.notices();
  // Within 30 s the side panel counts more messages fetched again, and the legend names them.
  bool legend = false;
  ASSERT_TRUE(run.draws_until(
      *fast,
      [&] {
        legend = legend || vantry::kit_find_text("republished") != nullptr;
        const std::optional<long> now = republished_count();
        return legend && now && *now > *first;
      },
      60s))
      << "first " << *first << ", legend " << legend << "\n" << run.notices();
}

}  // namespace
}  // namespace opc::ui
