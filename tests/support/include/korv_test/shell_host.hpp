#pragma once
// A headless stand-in for the shell that hosts real front ends through korv::FrontEnd alone:
// the frame's updates, the active tab's body, the side panel's browse and certificate views,
// the decoder tab, the dialog pass and the notice drawn in a kit frame; the requests a front end queues
// carried out after the drawing as the shell does (a tab opened, a notice, a side view, the
// recording button); and a harness with injected clocks and memory secrets.
//
//   korv_test::ShellHarness h;
//   korv_test::ShellEnv env = h.env();
//   env.front_ends.push_back(make_my_front_end());
//   h.create(std::move(env));
//   h.app->queue(korv_test::action::OpenConnection{"line-a"});
//   h.frame(true);  // then read what was painted through vantry::kit_recorded()
#include <GLFW/glfw3.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "korv/frontend.hpp"
#include "korv/records.hpp"
#include "korv/secrets.hpp"
#include "vantry/headless.hpp"
#include "vantry/record.hpp"
#include "vantry/toast.hpp"

namespace korv_test {

// What a test or a front end's request asks of the host; carried out after the frame's drawing.
namespace action {
struct OpenTab {
  korv::TabRef tab;
};
struct OpenConnection {  // the connection's default view
  std::string connection;
};
struct ToggleRecording {  // the active tab's connection when none is given
  std::optional<std::string> connection;
};
struct RunProtocolAction {
  std::size_t front_end = 0;
  std::string action;
};
struct ShowToast {
  std::string title, detail, glyph;
  korv::ToastKind kind = korv::ToastKind::neutral;
};
struct ShowSideView {
  korv::SideView view = korv::SideView::explorer;
};
struct BrowseConnection {
  std::string connection;
};
struct OpenDecoder {
  std::string format;
  std::vector<std::uint8_t> bytes;
};
struct NewConnection {  // the front end's new-connection form
  std::optional<std::size_t> front_end;
};
}  // namespace action

using ShellAction = std::variant<action::OpenTab, action::OpenConnection, action::ToggleRecording,
                                 action::RunProtocolAction, action::ShowToast, action::ShowSideView,
                                 action::BrowseConnection, action::OpenDecoder, action::NewConnection>;

struct ShellTab {
  korv::TabRef tab;
};

// What the host is built from.
struct ShellEnv {
  std::function<std::int64_t()> wall_ms;          // default: the system clock
  std::function<korv::SecretBackend&()> secrets;  // default: the host's own memory secrets
  std::vector<std::unique_ptr<korv::FrontEnd>> front_ends;
  std::vector<korv::Site> sites;
  std::vector<korv::Tag> tags;
};

class ShellHost final : public korv::Gui {
 public:
  explicit ShellHost(ShellEnv env);
  ~ShellHost() override;  // the front ends, in order
  ShellHost(const ShellHost&) = delete;
  ShellHost& operator=(const ShellHost&) = delete;

  // One frame inside the kit's frame: every front end's update, the connection list merged,
  // tabs no front end knows closed, Ctrl+B, the side panel, the active tab, the dialogs and the
  // notice, then the requests and the queue.
  void update();
  // Calls every front end's exit hook once.
  void on_exit();
  // Queues one of the actions above.
  template <class A>
  void queue(A a) {
    actions.emplace_back(std::in_place_type<A>, std::move(a));
  }
  korv::ShellCtx shell_ctx();
  // The front end owning a connection, or of a tab; nullptr for none.
  korv::FrontEnd* owner(std::string_view connection) const;
  korv::FrontEnd* tab_owner(const korv::TabRef& tab) const;
  const korv::ConnectionEntry* entry(std::string_view connection) const;

  // korv::Gui
  double predicted_frame_interval() const override;
  void repaint_after(std::chrono::nanoseconds after, std::source_location where) override;
  void request_repaint() override {}

  // State (the tests read and set it).
  std::vector<std::unique_ptr<korv::FrontEnd>> front_ends;
  std::vector<korv::ConnectionEntry> entries;  // every front end's connections, as of the last update
  std::vector<korv::Site> sites;
  std::vector<korv::Tag> tags;
  std::vector<std::string> connection_ids;
  std::vector<ShellTab> tabs;
  std::optional<std::size_t> active_tab;
  std::vector<korv::WorkbenchRequest> requests;
  std::vector<ShellAction> actions;
  std::optional<vantry::Toast> toast_slot;  // the notice shown, until it has run its time
  korv::SideView side_view = korv::SideView::explorer;
  bool side_visible = true;
  std::optional<std::string> selection;
  std::optional<std::string> recording;
  std::optional<std::string> browse_connection;
  std::string decoder_format = "auto";
  std::vector<std::uint8_t> decoder_bytes;
  std::int64_t frame_ms = 0;

 private:
  void open_tab(korv::TabRef tab);
  void close_tab(std::size_t index);
  void draw_side_panel(ImVec2 min, ImVec2 max);
  void draw_tab(ImVec2 min, ImVec2 max);
  void draw_decoder(korv::DrawArea area);
  void run_actions();
  void run_action(ShellAction todo);
  void toast(std::string title, std::string detail, std::string glyph);

  ShellEnv env_;
  korv::MemorySecrets own_secrets_;
  std::optional<korv::TabRef> active_copy_;
  std::optional<std::filesystem::path> project_path_, project_folder_;
  std::vector<korv::TabRef> closed_tabs_;
  bool exited_ = false;
};

// The headless kit, the clocks the front ends are given, memory secrets and the host.
struct ShellHarness {
  vantry::HeadlessUi ui{ImVec2(1440, 834)};
  std::int64_t wall = 1'700'000'000'000;
  std::chrono::steady_clock::time_point mono = std::chrono::steady_clock::time_point(std::chrono::seconds(1000));
  korv::MemorySecrets secrets;
  std::unique_ptr<ShellHost> app;

  // The harness's wall clock and secrets.
  ShellEnv env();
  void create(ShellEnv e);
  void frame(bool record = false);
  void advance_ms(std::int64_t ms);
};

// The centre of a recorded paint's rectangle: where a click on it lands.
inline ImVec2 centre(const vantry::DrawRecord& r) { return ImVec2((r.min.x + r.max.x) / 2, (r.min.y + r.max.y) / 2); }

}  // namespace korv_test
