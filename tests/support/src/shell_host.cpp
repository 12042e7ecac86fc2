// The headless shell host: frames, the drawn regions, and the queue of requests and actions.
#include "korv_test/shell_host.hpp"

#include <imgui.h>

#include <algorithm>
#include <utility>

#include "vantry/events.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/region.hpp"
#include "vantry/repaint.hpp"

namespace korv_test {
namespace {

// The overload set of lambdas std::visit takes, one call operator per kind of action.
template <class... F>
struct Handlers : F... {
  using F::operator()...;
};
template <class... F>
Handlers(F...) -> Handlers<F...>;

// The shell's regions: the bars around the content and the side panel's width.
constexpr float top_bar_height = 40.0f;
constexpr float status_bar_height = 26.0f;
constexpr float activity_bar_width = 40.0f;
constexpr float tab_row_height = 36.0f;
constexpr float side_width = 300.0f;

// Milliseconds since the Unix epoch, used as the wall clock when the test supplies none.
std::int64_t system_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The record button's glyph, on its toasts.
std::string record_glyph() { return std::string(vantry::icon_glyph("circle-dot").view()); }

// Turns two corners into a position and a size: (40, 40) and (340, 774) become x 40, y 40, width
// 300, height 734.
korv::DrawArea area_of(ImVec2 min, ImVec2 max) { return korv::DrawArea{min.x, min.y, max.x - min.x, max.y - min.y}; }

// One handler per kind of request: a kind without one does not compile.
template <class... F>
struct overloaded : F... {
  using F::operator()...;
};
template <class... F>
overloaded(F...) -> overloaded<F...>;

}  // namespace

ShellHost::ShellHost(ShellEnv env) : env_(std::move(env)) {
  if (!env_.wall_ms) env_.wall_ms = system_ms;
  // The default captures `this`, so a host using it must stay where it was built.
  if (!env_.secrets) env_.secrets = [this]() -> korv::SecretBackend& { return own_secrets_; };
  front_ends = std::move(env_.front_ends);
  sites = std::move(env_.sites);
  tags = std::move(env_.tags);
  // Set here too, so that a ShellCtx made before the first update() already carries a time.
  frame_ms = env_.wall_ms();
}

ShellHost::~ShellHost() {
  // The front ends go first, while the host's other members still exist. Left to member
  // destruction, their order would hang on how the members are declared.
  for (auto& fe : front_ends) fe.reset();
}

// Built anew for each use. It takes the active tab from active_copy_, so that copy has to be
// refreshed whenever the tabs change, as update() and run_actions() do.
korv::ShellCtx ShellHost::shell_ctx() {
  return korv::ShellCtx{sites,     connection_ids, tags,          requests, active_copy_, frame_ms,
                        selection, env_.secrets(), project_path_, false,    recording,    project_folder_};
}

// Asks the front ends themselves rather than entries, which is rebuilt once a frame, so a
// connection made since then is found as well.
korv::FrontEnd* ShellHost::owner(std::string_view connection) const {
  for (const auto& fe : front_ends)
    for (const auto& e : fe->connections())
      if (e.id == connection) return fe.get();
  return nullptr;
}

korv::FrontEnd* ShellHost::tab_owner(const korv::TabRef& tab) const {
  // A tab with a connection belongs to whoever lists that connection, and its kind is not
  // consulted. Only a tab without one is matched by kind, and no_kind matches no front end.
  if (tab.connection) return owner(*tab.connection);
  for (const auto& fe : front_ends)
    if (tab.kind != korv::no_kind && fe->kind() == tab.kind) return fe.get();
  return nullptr;
}

// The pointer leads into entries and is dead after the next update(), which clears and refills
// that list.
const korv::ConnectionEntry* ShellHost::entry(std::string_view connection) const {
  for (const auto& e : entries)
    if (e.id == connection) return &e;
  return nullptr;
}

double ShellHost::predicted_frame_interval() const { return ImGui::GetIO().DeltaTime; }

void ShellHost::repaint_after(std::chrono::nanoseconds after, std::source_location) {
  vantry::kit_request_repaint_after(std::chrono::duration<double>(after).count());
}

// One frame, in a fixed order: front ends update, the connection lists are rebuilt from them,
// stale tabs are closed, everything is drawn, and the queue runs last. A request made while
// drawing therefore changes tabs and panels only after the frame's drawing is done, and shows in
// the next frame.
void ShellHost::update() {
  frame_ms = env_.wall_ms();
  active_copy_ = active_tab ? std::optional(tabs[*active_tab].tab) : std::nullopt;
  for (auto& fe : front_ends) {
    korv::ShellCtx ctx = shell_ctx();
    fe->update(ctx, *this);
  }
  entries.clear();
  connection_ids.clear();
  for (const auto& fe : front_ends)
    for (auto& e : fe->connections()) {
      // The id is copied before the entry is moved from on the next line; the other way round it
      // could be empty.
      connection_ids.push_back(e.id);
      entries.push_back(std::move(e));
    }
  // A tab whose front end no longer titles it is closed, as the shell prunes it.
  for (std::size_t i = 0; i < tabs.size();) {
    // This refers into tabs, so it must not be used after close_tab(i) erases the element. i stays
    // put then, because the next tab slides into its place.
    const korv::TabRef& tab = tabs[i].tab;
    // A tab with neither connection nor kind is the shell's own. Of those only the decoder is
    // kept; the rest are closed.
    const bool own = !tab.connection && tab.kind == korv::no_kind;
    korv::FrontEnd* fe = own ? nullptr : tab_owner(tab);
    if (own ? tab.view == "decoder" : fe != nullptr && fe->tab_title(tab).has_value()) ++i;
    else close_tab(i);
  }
  // Closing tabs may have moved or cleared active_tab, so the copy is taken again before anything
  // is drawn with it.
  active_copy_ = active_tab ? std::optional(tabs[*active_tab].tab) : std::nullopt;

  vantry::kit_track_focus_visible();
  // While a text field has the keyboard the test stops at its first half, and the key press is
  // left unconsumed.
  if (!ImGui::GetIO().WantTextInput && vantry::kit_events().consume_key_press(GLFW_KEY_B, vantry::kModCtrl))
    side_visible = !side_visible;

  const ImVec2 display = ImGui::GetIO().DisplaySize;
  // For a 1280 x 800 window the free area runs from (40, 40) to (1280, 774). With the side panel
  // open, the panel covers x 40 to 340 and the tab starts at 340.
  ImVec2 rest_min(activity_bar_width, top_bar_height);
  const ImVec2 rest_max(display.x, display.y - status_bar_height);
  if (side_visible) {
    const ImVec2 side_max(rest_min.x + side_width, rest_max.y);
    draw_side_panel(rest_min, side_max);
    rest_min.x = side_max.x;
  }
  draw_tab(rest_min, rest_max);
  // The dialog pass: each front end's forms over the whole window, the notice in front.
  for (auto& fe : front_ends) fe->connection_dialog(korv::DrawArea{0, 0, display.x, display.y}, *this);
  vantry::kit_toast_show(toast_slot);
  run_actions();
}

void ShellHost::draw_side_panel(ImVec2 min, ImVec2 max) {
  if (vantry::begin_region("##shell-host-side", min, max)) {
    korv::ShellCtx ctx = shell_ctx();
    if (side_view == korv::SideView::certificates) {
      for (auto& fe : front_ends) {
        // Each front end's panel starts where the one before left the cursor, in whatever space
        // remains.
        const ImVec2 at = ImGui::GetCursorScreenPos();
        const ImVec2 avail = ImGui::GetContentRegionAvail();
        fe->certificates_panel(korv::DrawArea{at.x, at.y, avail.x, avail.y}, ctx);
      }
    } else if (side_view == korv::SideView::browse && browse_connection) {
      // A connection that no front end lists any more leaves the panel empty.
      if (korv::FrontEnd* fe = owner(*browse_connection)) fe->browse_panel(area_of(min, max), *browse_connection, ctx);
    }
  }
  // Outside the if on purpose: ImGui needs an End for its window even when beginning it returned
  // false.
  ImGui::End();
}

void ShellHost::draw_tab(ImVec2 min, ImVec2 max) {
  if (vantry::begin_region("##shell-host-central", min, max) && active_tab && *active_tab < tabs.size()) {
    // A copy, so the front end's drawing does not depend on an element of tabs staying in place.
    const korv::TabRef tab = tabs[*active_tab].tab;
    // The strip for the tab row is left free, so with the area starting at y 40 the body begins at
    // 76.
    const ImVec2 body_min(min.x, min.y + tab_row_height);
    if (tab.view == "decoder" && !tab.connection && tab.kind == korv::no_kind) {
      draw_decoder(area_of(body_min, max));
    } else if (korv::FrontEnd* fe = tab_owner(tab)) {
      korv::ShellCtx ctx = shell_ctx();
      fe->tab_body(area_of(body_min, max), tab, ctx);
    }
  }
  ImGui::End();
}

// The decoder tab: the bytes decoded by the front end that detects them, or that offers the
// chosen format.
void ShellHost::draw_decoder(korv::DrawArea area) {
  for (auto& fe : front_ends) {
    std::optional<std::string> format;
    // With "auto" the first front end that recognises the bytes wins, so the order of front_ends
    // matters. Only one decoder is drawn, and nothing at all when none fits.
    if (decoder_format == "auto") {
      if (auto found = fe->detect_frame(decoder_bytes)) format = found->format;
    } else {
      for (const auto& f : fe->decoder_formats())
        if (f.id == decoder_format) format = f.id;
    }
    if (!format) continue;
    ImGui::SetCursorScreenPos(ImVec2(area.x, area.y));
    korv::ShellCtx ctx = shell_ctx();
    fe->decode_view(area, *format, decoder_bytes, ctx);
    return;
  }
}

void ShellHost::open_tab(korv::TabRef tab) {
  for (std::size_t i = 0; i < tabs.size(); ++i) {
    if (korv::TabRef::same_tab(tabs[i].tab, tab)) {
      // An open tab is brought forward rather than doubled. Its extra is replaced only when the
      // new request brings one; otherwise the old one stays.
      if (tab.extra) tabs[i].tab.extra = std::move(tab.extra);
      active_tab = i;
      return;
    }
  }
  tabs.push_back({std::move(tab)});
  active_tab = tabs.size() - 1;
}

void ShellHost::close_tab(std::size_t index) {
  if (index >= tabs.size()) return;
  // Kept so that run_actions() can tell the front end later. The copy has to be made before the
  // erase.
  closed_tabs_.push_back(tabs[index].tab);
  tabs.erase(tabs.begin() + static_cast<std::ptrdiff_t>(index));
  // Keeps active_tab on the same tab where it can. With A, B, C and C active, closing A moves the
  // index from 2 to 1, still C; closing C gives 1, now B. With A active, closing A leaves 0, now
  // B.
  if (tabs.empty()) active_tab.reset();
  else if (active_tab && (index < *active_tab || *active_tab >= tabs.size())) *active_tab -= 1;
}

void ShellHost::toast(std::string title, std::string detail, std::string glyph) {
  toast_slot = vantry::kit_toast_new(std::move(title), std::move(detail), std::move(glyph));
}

// The requests become actions in the order they were made, the actions run in the order they
// were queued, for up to eight passes; then the front ends hear of the tabs closed.
void ShellHost::run_actions() {
  for (int pass = 0; pass < 8; ++pass) {
    std::vector<korv::WorkbenchRequest> taken;
    // Swapped out first, so a request made while this batch is handled lands in the emptied list
    // and waits for the next pass.
    taken.swap(requests);
    for (auto& request : taken) {
      std::visit(
          overloaded{
              [&](korv::request::OpenTab& r) { queue(action::OpenTab{std::move(r.tab)}); },
              [&](korv::request::ConnectionRemoved& r) {
                // Done at once rather than queued, so the removed connection's tabs are gone
                // before any action of this pass runs.
                for (std::size_t i = 0; i < tabs.size();) {
                  if (tabs[i].tab.connection == r.connection) close_tab(i);
                  else ++i;
                }
              },
              [&](korv::request::Notice& r) {
                queue(action::ShowToast{std::move(r.title), std::move(r.detail), std::move(r.glyph), r.kind});
              },
              [&](korv::request::ShowSideView& r) { queue(action::ShowSideView{r.view}); },
              [&](korv::request::BrowseConnection& r) { queue(action::BrowseConnection{std::move(r.connection)}); },
              [&](korv::request::OpenDecoder& r) {
                queue(action::OpenDecoder{std::move(r.format), std::move(r.bytes)});
              },
              [&](korv::request::NewConnectionOf& r) {
                std::optional<std::size_t> index;
                // The first front end of that kind is taken. If there is none, index stays empty
                // and the NewConnection action does nothing.
                for (std::size_t i = 0; i < front_ends.size() && !index; ++i)
                  if (front_ends[i]->kind() == r.kind) index = i;
                queue(action::NewConnection{index});
              },
              [&](korv::request::ToggleRecording& r) { queue(action::ToggleRecording{std::move(r.connection)}); },
              // Revealing a connection and adding a tag change only the shell's own views.
              [](korv::request::RevealConnection&) {},
              [](korv::request::AddTag&) {},
          },
          request);
    }
    std::vector<ShellAction> now;
    now.swap(actions);
    // Stops as soon as a pass brings no actions. What is still waiting after the eighth pass stays
    // queued for the next frame, so front ends that keep asking cannot hang this one.
    if (now.empty()) break;
    for (auto& a : now) run_action(std::move(a));
    // Refreshed once per batch, so all actions of one batch see the tab that was active before the
    // batch began.
    active_copy_ = active_tab && *active_tab < tabs.size() ? std::optional(tabs[*active_tab].tab) : std::nullopt;
  }
  // Includes tabs closed by the pruning in update(). A tab whose connection is no longer listed
  // has no owner, and nobody is told of it.
  std::vector<korv::TabRef> closed;
  closed.swap(closed_tabs_);
  for (const auto& tab : closed)
    if (korv::FrontEnd* fe = tab_owner(tab)) fe->tab_closed(tab);
}

void ShellHost::run_action(ShellAction todo) {
  // One handler per kind of action: a new kind without one does not compile.
  std::visit(Handlers{
                 [&](action::OpenTab& a) { open_tab(std::move(a.tab)); },
                 [&](action::OpenConnection& a) {
                   if (korv::FrontEnd* fe = owner(a.connection))
                     if (auto tab = fe->default_view(a.connection)) open_tab(std::move(*tab));
                 },
                 [&](action::ToggleRecording& a) {
                   // The shell's record button: one connection at a time, pressed and released.
                   if (recording) {
                     // While something is being recorded, any toggle stops it, whichever
                     // connection it names: with "a" recording, a toggle for "b" stops "a" and
                     // does not start "b".
                     const std::string id = *std::exchange(recording, std::nullopt);
                     const korv::ConnectionEntry* e = entry(id);
                     toast("Recording stopped", e ? e->name : id, record_glyph());
                     return;
                   }
                   std::optional<std::string> id = a.connection;
                   // A toggle that names no connection means the active tab's, if it has one.
                   if (!id && active_tab && *active_tab < tabs.size()) id = tabs[*active_tab].tab.connection;
                   const korv::ConnectionEntry* e = id ? entry(*id) : nullptr;
                   if (e == nullptr) {
                     toast("Nothing to record", "Open a connection first", record_glyph());
                     return;
                   }
                   recording = e->id;
                   toast("Recording " + e->name, "Every value and every frame, packet or service call", record_glyph());
                 },
                 [&](action::RunProtocolAction& a) {
                   // The index may be out of date or out of range by the time the action runs;
                   // such an action is dropped.
                   if (a.front_end >= front_ends.size()) return;
                   korv::ShellCtx ctx = shell_ctx();
                   front_ends[a.front_end]->run_action(ctx, a.action);
                 },
                 [&](action::ShowToast& a) { toast(std::move(a.title), std::move(a.detail), std::move(a.glyph)); },
                 [&](action::ShowSideView& a) {
                   side_view = a.view;
                   side_visible = true;
                 },
                 [&](action::BrowseConnection& a) {
                   browse_connection = std::move(a.connection);
                   side_view = korv::SideView::browse;
                   side_visible = true;
                 },
                 [&](action::OpenDecoder& a) {
                   // Format and bytes are held by the host, not by the tab, so opening the decoder
                   // again changes what an open decoder tab shows.
                   decoder_format = std::move(a.format);
                   decoder_bytes = std::move(a.bytes);
                   open_tab(korv::TabRef::make("decoder"));
                 },
                 [&](action::NewConnection& a) {
                   if (!a.front_end || *a.front_end >= front_ends.size()) return;
                   korv::ShellCtx ctx = shell_ctx();
                   front_ends[*a.front_end]->edit_connection(ctx, std::nullopt);
                 },
             },
             todo);
}

void ShellHost::on_exit() {
  // The flag is set before the front ends are called, so a second call, even one from inside
  // on_exit(), does nothing.
  if (std::exchange(exited_, true)) return;
  for (auto& fe : front_ends) fe->on_exit();
}

// The callbacks read this harness's own clock and secrets through `this`, so the harness must
// outlive the host built from them.
ShellEnv ShellHarness::env() {
  ShellEnv e;
  e.wall_ms = [this] { return wall; };
  e.secrets = [this]() -> korv::SecretBackend& { return secrets; };
  return e;
}

void ShellHarness::create(ShellEnv e) {
  // ImGui's current context is global, so it is set before the host is built, in case another
  // harness was used last.
  ImGui::SetCurrentContext(ui.context());
  app = std::make_unique<ShellHost>(std::move(e));
}

void ShellHarness::frame(bool record) {
  ui.raw_frame([&] { app->update(); }, record);
}

// Moves all three clocks by the same step: 250 adds 250 ms to wall and mono and 0.25 s to the UI.
// The host notices at the next frame(), when update() reads the wall clock.
void ShellHarness::advance_ms(std::int64_t ms) {
  wall += ms;
  mono += std::chrono::milliseconds(ms);
  ui.advance(static_cast<double>(ms) / 1000.0);
}

}  // namespace korv_test
