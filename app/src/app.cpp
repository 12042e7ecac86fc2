#include "app.hpp"

#include <cmath>
#include <cstdlib>

#include <imgui.h>

#include "app/crash.hpp"
#include "app/secrets.hpp"
#include "project/demo_project.hpp"
#include "front_end_list.hpp"
#include "platform/desktop_dialogs.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/repaint.hpp"
#include "vantry/theme.hpp"

namespace korvel {
namespace {

std::int64_t system_ms() {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
  return ms < 0 ? 0 : ms;
}

}  // namespace

std::optional<std::uint8_t> side_view_named(std::string_view name) {
  for (std::size_t i = 0; i < side_view_names.size(); ++i)
    if (side_view_names[i] == name) return static_cast<std::uint8_t>(i);
  return std::nullopt;
}

std::uint8_t side_view_from(std::string_view text) { return side_view_named(text).value_or(0); }

void fill_env_defaults(AppEnv& env) {
  if (!env.wall_ms) env.wall_ms = system_ms;
  if (!env.mono) env.mono = [] { return std::chrono::steady_clock::now(); };
  if (!env.window) env.window = [] { return WindowInfo{}; };
  if (!env.dialogs) env.dialogs = platform::desktop_file_dialogs();
  if (!env.repaint) env.repaint = [] { korvel::request_repaint(); };
  if (!env.secrets) env.secrets = []() -> korv::SecretBackend& { return *process_secret_store().get(); };
}

std::unique_ptr<App> App::create(Settings settings, AppEnv env) {
  std::unique_ptr<App> app(new App());
  App& a = *app;
  fill_env_defaults(env);
  a.env = std::move(env);
  const std::int64_t now = a.env.wall_ms();

  // The registry keeps one front end per protocol, a real one before a demo.
  std::vector<Candidate> candidates;
  if (a.env.front_ends) {
    candidates = std::move(*a.env.front_ends);
    a.env.front_ends.reset();
  } else {
    candidates = demo_front_ends(now);
  }
  a.registry = build_registry(std::move(candidates));

  // Fonts, the two styles and the theme.
  if (a.env.install_fonts) vantry::kit_install_fonts();
  a.dark = settings.dark;
  vantry::kit_set_theme(a.dark);

  // The first project: the last one opened, which opens on its worker, else the built-in demo.
  if (!settings.last_project) a.project = builtin_demo_project();
  else a.open_project_file(*settings.last_project, true);

  // A crash report of an earlier run goes before a failed last project's toast.
  if (a.env.data_folder) {
    if (auto offer = offer_crash_report(*a.env.data_folder, ImGui::GetTime(), a.env.home)) {
      a.toast(offer->title, offer->detail, std::string(vantry::icon_glyph("bug").view()), korv::ToastKind::by_glyph);
      a.crash_offered = true;
    }
  }

  // The command palette.
  a.palette.placeholder = "Devices, registers, nodes, topics, tags, actions";
  a.palette.empty_query_groups = {"Actions", "Problems", "Connections"};
  a.palette.inline_detail_groups = {"Actions"};
  a.palette.no_match_text = "Nothing matches \xE2\x80\x9C{}\xE2\x80\x9D in this project.";
  a.palette.max_per_group = 6;

  // The side view, the ready file, the scene and the settings with their writer.
  a.settings_path = a.env.settings_path;
  a.shell_problems = std::move(a.env.startup_problems);
  a.side_view = side_view_from(settings.side);
  a.side_visible = settings.side_visible;
  a.ready_path = a.env.ready_path;
  a.scene = a.env.scene;
  a.started_ms = now;
  a.settings = std::move(settings);
  a.writer = a.env.save ? std::make_unique<SettingsWriter>(a.env.save) : std::make_unique<SettingsWriter>();
  a.writer->wake_when_done(a.env.repaint);
  return app;
}

std::array<float, 4> App::clear_color() const {
  ImVec4 c = vantry::to_straight_vec4(vantry::palette_for(dark)[vantry::Role::window]);
  return {c.x, c.y, c.z, 1.0f};
}

double App::predicted_frame_interval() const { return ImGui::GetIO().DeltaTime; }

void App::repaint_after(std::chrono::nanoseconds after, std::source_location) {
  vantry::kit_request_repaint_after(std::chrono::duration<double>(after).count());
}

void App::request_repaint() {
  if (env.repaint) env.repaint();
}

void App::settings_changed() { pending_change = env.mono(); }

void App::reset_tags_view() {
  tags_mode = TagsViewMode::tags;
  tags_selected.reset();
  tags_selected_pair.reset();
  tags_menu.reset();
  tags_loose_menu.reset();
  source_history.clear();
  last_sample_ms.reset();
  pair_summary.reset();
  for (auto& text : tags_file.clear()) memory_return.let_go(std::move(text), frames);
  memory_return.ask(frames);
}

korv::ShellCtx App::shell_ctx() {
  // The first context creates the process-wide store, which opens on its own thread.
  korv::SecretBackend& secrets = env.secrets();
  return korv::ShellCtx{snapshot.sites,   snapshot.connection_ids, *snapshot.tags,      requests,
                        snapshot.active_tab, frame_ms,             snapshot.selection, secrets,
                        snapshot.project_path, compact,            recording,          snapshot.project_folder,
                        tags_revision};
}

float App::content_width() const {
  // No safe-area insets on this platform; edges rounded to 1/32 of a point.
  const float right = std::round(ImGui::GetIO().DisplaySize.x * 32.0f) / 32.0f;
  return right;
}

}  // namespace korvel
