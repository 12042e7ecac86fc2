// The headless shell host over a front end that queues chosen requests and notes every drawing
// call: each request has the effect the shell gives it, in the order it was made, and the
// host's frame draws the views that effect shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "korv_test/empty_front_end.hpp"
#include "korv_test/shell_host.hpp"
#include "vantry/events.hpp"

namespace {

using korv::TabRef;
namespace request = korv::request;

// One connection "line-a" whose view is "page"; it queues `pending` on its next update and
// notes the drawing calls it is given.
struct BenchFrontEnd : korv_test::EmptyFrontEnd {
  std::vector<korv::WorkbenchRequest> pending;
  std::vector<std::string>* calls = nullptr;
  bool known = true;

  std::vector<korv::ConnectionEntry> connections() const override {
    if (!known) return {};
    korv::ConnectionEntry e;
    e.id = "line-a";
    e.name = "Line A";
    return {e};
  }
  void update(korv::ShellCtx& ctx, korv::Gui&) override {
    for (auto& r : pending) ctx.requests.push_back(std::move(r));
    pending.clear();
  }
  std::optional<TabRef> default_view(std::string_view id) const override { return TabRef::with_connection("page", std::string(id)); }
  std::optional<korv::TabTitle> tab_title(const TabRef&) const override { return korv::TabTitle{"Page", "", false}; }
  void tab_body(korv::DrawArea, const TabRef& tab, korv::ShellCtx&) override { calls->push_back("body " + tab.view); }
  void tab_closed(const TabRef& tab) override { calls->push_back("closed " + tab.view); }
  void certificates_panel(korv::DrawArea, korv::ShellCtx&) override { calls->push_back("certificates"); }
  std::optional<korv::FrameDetection> detect_frame(std::span<const std::uint8_t> bytes) const override {
    if (bytes.empty()) return std::nullopt;
    return korv::FrameDetection{"bench-frame", ""};
  }
  void decode_view(korv::DrawArea, std::string_view format, std::span<const std::uint8_t> bytes, korv::ShellCtx&) override {
    calls->push_back("decode " + std::string(format) + " " + std::to_string(bytes.size()));
  }
};

struct Host {
  korv_test::ShellHarness h;
  std::vector<std::string> calls;
  BenchFrontEnd* fe = nullptr;

  Host() {
    auto made = std::make_unique<BenchFrontEnd>();
    made->calls = &calls;
    fe = made.get();
    korv_test::ShellEnv env = h.env();
    env.front_ends.push_back(std::move(made));
    h.create(std::move(env));
  }
  bool called(std::string_view call) const { return std::find(calls.begin(), calls.end(), call) != calls.end(); }
};

TEST(ShellHost, EachRequestHasTheShellsEffect) {
  struct Case {
    const char* name;
    std::vector<korv::WorkbenchRequest> requests;
    std::optional<std::string> toast;   // the notice's title after the frames
    std::optional<std::string> tab;     // the active tab's view
    std::optional<std::string> call;    // a drawing call of the next frame
    std::optional<std::string> recording;
  };
  const std::vector<Case> cases = {
      {"a notice", {request::Notice{"Saved", "line-a", "", korv::ToastKind::good}}, "Saved", {}, {}, {}},
      {"a tab", {request::OpenTab{TabRef::with_connection("page", "line-a")}}, {}, "page", "body page", {}},
      {"the certificates", {request::ShowSideView{korv::SideView::certificates}}, {}, {}, "certificates", {}},
      {"the decoder", {request::OpenDecoder{"auto", {0x10, 0x02, 0x00}}}, {}, "decoder", "decode bench-frame 3", {}},
      {"recording", {request::ToggleRecording{"line-a"}}, "Recording Line A", {}, {}, "line-a"},
      {"recording ended with the front end's reason last",
       {request::ToggleRecording{"line-a"}, request::ToggleRecording{"line-a"},
        request::Notice{"Recording failed", "no folder", "", korv::ToastKind::danger}},
       "Recording failed", {}, {}, {}},
      {"a connection that is not there", {request::ToggleRecording{"gone"}}, "Nothing to record", {}, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Host host;
    host.fe->pending = c.requests;
    host.h.frame();
    host.h.frame();
    EXPECT_EQ(host.h.app->toast_slot ? std::optional(host.h.app->toast_slot->title) : std::nullopt, c.toast);
    const auto& app = *host.h.app;
    EXPECT_EQ(app.active_tab ? std::optional(app.tabs.at(*app.active_tab).tab.view) : std::nullopt, c.tab);
    if (c.call) {
      EXPECT_TRUE(host.called(*c.call)) << *c.call;
    }
    EXPECT_EQ(app.recording, c.recording);
  }
}

TEST(ShellHost, ConnectionsOpenTheirViewAndTheirTabsCloseWithThem) {
  Host host;
  host.h.frame();
  host.h.app->queue(korv_test::action::OpenConnection{"line-a"});
  host.h.frame();
  ASSERT_TRUE(host.h.app->active_tab);
  EXPECT_EQ(host.h.app->tabs.at(*host.h.app->active_tab).tab, TabRef::with_connection("page", "line-a"));
  host.h.frame();
  EXPECT_TRUE(host.called("body page"));

  // Removed: the tab closes and the front end hears of it.
  host.fe->pending = {request::ConnectionRemoved{"line-a"}};
  host.h.frame();
  EXPECT_TRUE(host.h.app->tabs.empty());
  EXPECT_TRUE(host.called("closed page"));

  // A tab whose connection no front end lists any more is closed on the next frame.
  host.h.app->queue(korv_test::action::OpenConnection{"line-a"});
  host.h.frame();
  ASSERT_EQ(host.h.app->tabs.size(), 1u);
  host.fe->known = false;
  host.h.frame();
  EXPECT_TRUE(host.h.app->tabs.empty());
}

TEST(ShellHost, CtrlBHidesAndShowsTheSidePanel) {
  Host host;
  host.h.frame();
  ASSERT_TRUE(host.h.app->side_visible);
  host.h.ui.key(GLFW_KEY_B, vantry::kModCtrl);
  host.h.frame();
  EXPECT_FALSE(host.h.app->side_visible);
  host.h.ui.key(GLFW_KEY_B, vantry::kModCtrl);
  host.h.frame();
  EXPECT_TRUE(host.h.app->side_visible);
}

}  // namespace
