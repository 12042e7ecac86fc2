// The project side of the shell until the project actions exist: the queued requests and
// shell commands, the open and save paths, and the bookkeeping the frame loop relies on.
#include <algorithm>

#include "app.hpp"
#include "korv/write_file.hpp"
#include "project/reader.hpp"
#include "project/writer.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/theme.hpp"

namespace korvel {

// Works off the queued requests, then the shell commands, in at most 8 passes. Requests may add
// commands, which run in the same pass: ShowSideView queues ShowSidePanel, pass one executes it,
// and pass two finds both queues empty and stops. The limit keeps commands that queue further work
// from holding up the frame for ever.
void App::process_requests() {
  for (int pass = 0; pass < 8; ++pass) {
    std::vector<korv::WorkbenchRequest> taken;
    // The queue is emptied into a local list first, so a handler may queue new requests without
    // disturbing the loop that walks this one.
    taken.swap(requests);
    for (auto& request : taken) {
      std::visit(
          [&](auto& r) {
            using R = std::decay_t<decltype(r)>;
            if constexpr (std::is_same_v<R, korv::request::OpenTab>) {
              open_tab(std::move(r.tab));
            } else if constexpr (std::is_same_v<R, korv::request::ConnectionRemoved>) {
              for (std::size_t i = 0; i < tabs.size();) {
                // The index moves on only past a tab that stays. The loop relies on close_tab()
                // taking the entry out, so that the next tab slides into position i.
                if (tabs[i].tab.connection == r.connection) close_tab(i);
                else ++i;
              }
            } else if constexpr (std::is_same_v<R, korv::request::Notice>) {
              show_toast(r.title, r.detail, r.glyph);
            } else if constexpr (std::is_same_v<R, korv::request::ShowSideView>) {
              commands.emplace_back(shell::ShowSidePanel{r.view});
            } else if constexpr (std::is_same_v<R, korv::request::NewConnectionOf>) {
              commands.emplace_back(shell::NewConnection{});
            } else if constexpr (std::is_same_v<R, korv::request::OpenDecoder>) {
              open_tab(korv::TabRef::make("decoder"));
            }
            // Browsing, recording, revealing and adding tags come with their views.
          },
          request);
    }
    // Without commands the passes end here; a request queued during this pass then waits for the
    // next call.
    if (commands.empty()) break;
    std::vector<ShellCommand> now;
    now.swap(commands);
    for (const auto& command : now) handle_shell_command(command);
  }
  // Runs after the last pass, so tabs closed by requests and by commands are reported to their
  // front ends together.
  drain_closed_tabs();
}

void App::handle_shell_command(const ShellCommand& command) {
  std::visit(
      [&](const auto& c) {
        using C = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<C, shell::TogglePalette>) {
          if (palette.open) palette.open = false;
          else palette.open_with();
        } else if constexpr (std::is_same_v<C, shell::SwitchTheme>) {
          dark = !dark;
          vantry::kit_set_theme(dark);
          settings.dark = dark;
          settings_changed();
        } else if constexpr (std::is_same_v<C, shell::ShowSidePanel>) {
          // A view number above 5 becomes 5, so 9 opens the same panel as 5; store_side_view()
          // applies the same limit to its name table.
          side_view = std::min<std::uint8_t>(c.view, 5);
          side_visible = true;
          store_side_view();
        } else if constexpr (std::is_same_v<C, shell::HideSidePanel>) {
          side_visible = false;
          store_side_view();
        } else if constexpr (std::is_same_v<C, shell::NewConnection>) {
          new_connection_open = true;
        } else if constexpr (std::is_same_v<C, shell::OpenProject>) {
          // One file dialog at a time: a second open command is dropped, not queued.
          if (pending_dialog) return;
          auto request = open_project_request(project.path ? std::optional(project.path->parent_path()) : std::nullopt);
          pending_dialog = PendingDialog{0, spawn_file_dialog_worker(request, env.dialogs, env.repaint)};
        } else if constexpr (std::is_same_v<C, shell::SaveProject>) {
          // A project that has no path yet is not written, and no message appears.
          if (!project.path) return;
          auto written = korv::write_text_file(*project.path, write_project_text(project.project));
          if (!written) {
            show_toast("The project could not be saved", written.error().message(),
                       std::string(vantry::icon_glyph("alert-triangle").view()));
            return;
          }
          // Reached only after a successful write. On failure the early return leaves the dirty
          // flag and the recent list as they were.
          project.dirty = false;
          remember_project();
        } else if constexpr (std::is_same_v<C, shell::CloseTab>) {
          close_tab(c.index);
        } else if constexpr (std::is_same_v<C, shell::NewProject>) {
          project = ProjectDoc{};
          project.project.name = "Untitled";
          project.file_name = "Untitled";
          settings.last_project.reset();
          settings_changed();
        }
      },
      command);
}

// The result has three outcomes: an error text, which goes to a toast; an empty value for a
// cancelled dialog; or the chosen path.
void App::finish_file_dialog(std::uint8_t purpose, const FileDialogResult& result) {
  if (!result) {
    show_toast(result.error(), "", std::string(vantry::icon_glyph("alert-triangle").view()));
    return;
  }
  if (!*result) return;  // cancelled
  // Only purpose 0 goes on to read a project; any other value ends here.
  if (purpose != 0) return;
  auto doc = read_project_file(std::filesystem::path(**result));
  if (!doc) {
    show_toast("The project could not be opened", doc.error(), std::string(vantry::icon_glyph("alert-triangle").view()));
    return;
  }
  // The current project is replaced only once the new one has been read completely, so a failed
  // open leaves it in place.
  project = std::move(*doc);
  remember_project();
}

// Moves the project's path to the front of the recent list. Erasing it first prevents duplicates:
// with A, B, C in the list, opening B gives B, A, C. A ninth entry falls off the end.
void App::remember_project() {
  if (!project.path) return;
  const std::string text = project.path->string();
  std::erase(settings.recent_projects, text);
  settings.recent_projects.insert(settings.recent_projects.begin(), text);
  if (settings.recent_projects.size() > 8) settings.recent_projects.resize(8);
  settings.last_project = text;
  settings_changed();
}

void App::store_side_view() {
  settings.side = std::string(side_view_names[std::min<std::size_t>(side_view, 5)]);
  settings.side_visible = side_visible;
  settings_changed();
}

// Tells the front end of each closed tab about the closing. The owner of the tab's connection
// comes first; if none is found, as when the connection has left the registry, the tab's kind
// decides. A tab that leads to no front end is dropped.
void App::drain_closed_tabs() {
  std::vector<korv::TabRef> closed;
  closed.swap(closed_tabs);
  for (const auto& tab : closed) {
    korv::FrontEnd* fe = tab.connection ? registry.owner(*tab.connection) : nullptr;
    if (fe == nullptr && tab.kind != korv::no_kind) fe = registry.by_kind(tab.kind);
    if (fe != nullptr) fe->tab_closed(tab);
  }
}

// Rebuilds the id list only when it differs from the registry in length, content or order: a, b
// against b, a counts as a difference. Comparing the sizes first keeps the indexing of both lists
// in range.
void App::connections_match_saved() {
  auto& ids = snapshot.connection_ids;
  bool same = ids.size() == registry.entries.size();
  for (std::size_t i = 0; same && i < ids.size(); ++i) same = ids[i] == registry.entries[i].id;
  if (same) return;
  ids.clear();
  for (const auto& e : registry.entries) ids.push_back(e.id);
}

// Builds one entry for each pair whose two tags both exist, so the result can be shorter than the
// project's pair list.
std::vector<korv::PairCheckEntry> App::collect_pair_checks() {
  std::vector<korv::PairCheckEntry> out;
  korv::ShellCtx ctx = shell_ctx();
  auto value_of = [&](const korv::Tag& tag) -> std::optional<korv::TagValue> {
    korv::TagLiveValue live = registry_tag_value(registry, tag, ctx);
    if (auto* v = std::get_if<korv::TagValue>(&live.state)) return *v;
    if (auto* off = std::get_if<korv::TagLiveValue::NotConnected>(&live.state)) {
      // A tag that is not connected still yields a value, carrying the reason as its message and
      // the time of this frame. Other states without a value yield nothing.
      korv::TagValue idle;
      idle.message = off->text;
      idle.status = 3;
      idle.time_ms = frame_ms;
      return idle;
    }
    return std::nullopt;
  };
  for (const auto& pair : project.project.pairs) {
    const korv::Tag* source = korv::find_tag_by_id(project.project.tags, pair.source);
    const korv::Tag* published = korv::find_tag_by_id(project.project.tags, pair.published);
    if (source == nullptr || published == nullptr) continue;
    // A shared empty list gives the history reference something to bind to when the source tag has
    // no samples yet.
    static const std::vector<korv::TagSample> none;
    auto it = source_history.find(source->id);
    const auto& history = it == source_history.end() ? none : it->second;
    korv::PairCheckEntry entry{pair.id, source->id, published->id, source->connection, published->connection,
                               korv::check_pair_values(pair.tolerance, value_of(*source), value_of(*published), history)};
    out.push_back(std::move(entry));
  }
  return out;
}

}  // namespace korvel
