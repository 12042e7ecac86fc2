// The App's action queue: front-end requests turned into actions, and every action's effect.
#include <algorithm>

#include "app.hpp"
#include "dialogs/tag_dialogs.hpp"
#include "fmt/value_text.hpp"
#include "frame/queries.hpp"
#include "korv/protocol_name.hpp"
#include "project/field_rules.hpp"
#include "project/number_text.hpp"
#include "project/version.hpp"
#include "project/toast_accent.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/theme.hpp"

namespace korvel {
namespace {

std::string glyph_text(vantry::IconText glyph) { return std::string(glyph.view()); }

}  // namespace

void App::toast(std::string title, std::string detail, std::string glyph, korv::ToastKind kind) {
  auto accent = toast_accent(kind, glyph, vantry::kit_theme_dark());
  toast_slot = vantry::kit_toast_new(std::move(title), std::move(detail), std::move(glyph), accent);
}

void App::open_tab(korv::TabRef tab, bool activate) {
  for (std::size_t i = 0; i < tabs.size(); ++i) {
    if (korv::TabRef::same_tab(tabs[i].tab, tab)) {
      if (tab.extra) tabs[i].tab.extra = std::move(tab.extra);
      if (activate || !active_tab) active_tab = i;
      return;
    }
  }
  tabs.push_back({std::move(tab), next_tab_serial++});
  if (activate || !active_tab) active_tab = tabs.size() - 1;
}

void App::show_tab(korv::TabRef tab) {
  if (tab.connection) reveal_connection(*tab.connection);
  open_tab(std::move(tab), true);
}

void App::close_tab(std::size_t index) {
  if (index >= tabs.size()) return;
  closed_tabs.push_back(tabs[index].tab);
  tabs.erase(tabs.begin() + static_cast<std::ptrdiff_t>(index));
  if (tabs.empty()) {
    active_tab.reset();
  } else if (active_tab && (index < *active_tab || *active_tab >= tabs.size())) {
    *active_tab -= 1;
  }
}

void App::reveal_connection(std::string_view connection) {
  korv::FrontEnd* fe = registry.owner(connection);
  const korv::ConnectionEntry* entry = registry.entry(connection);
  if (fe == nullptr || entry == nullptr) return;
  expanded.insert("s:" + entry->site);
  if (korv::is_connected(entry->status) || fe->has_offline_children(connection)) expanded.insert("c:" + entry->id);
}

void App::sync_connection_ids() {
  auto& ids = snapshot.connection_ids;
  bool same = ids.size() == registry.entries.size();
  for (std::size_t i = 0; same && i < ids.size(); ++i) same = ids[i] == registry.entries[i].id;
  if (same) return;
  ids.clear();
  for (const auto& e : registry.entries) ids.push_back(e.id);
}

void App::remember_side_view() {
  settings.side = std::string(side_view_names[std::min<std::size_t>(side_view, side_view_names.size() - 1)]);
  settings.side_visible = side_visible;
  settings_changed();
}

void App::remember_recent_project() {
  if (!project.path) return;
  const std::string text = project.path->string();
  std::erase(settings.recent_projects, text);
  settings.recent_projects.insert(settings.recent_projects.begin(), text);
  if (settings.recent_projects.size() > 8) settings.recent_projects.resize(8);
  settings.last_project = text;
  settings_changed();
}

void App::drain_closed_tabs() {
  std::vector<korv::TabRef> closed;
  closed.swap(closed_tabs);
  for (const auto& tab : closed) {
    if (korv::FrontEnd* fe = tab_owner(registry, tab)) fe->tab_closed(tab);
  }
}

void App::run_actions() {
  for (int pass = 0; pass < 8; ++pass) {
    std::vector<korv::WorkbenchRequest> taken;
    taken.swap(requests);
    for (auto& request : taken) {
      std::visit(
          [&](auto& r) {
            using R = std::decay_t<decltype(r)>;
            if constexpr (std::is_same_v<R, korv::request::OpenTab>) {
              queue(action::OpenTab{std::move(r.tab)});
            } else if constexpr (std::is_same_v<R, korv::request::ConnectionRemoved>) {
              for (std::size_t i = 0; i < tabs.size();) {
                if (tabs[i].tab.connection == r.connection) close_tab(i);
                else ++i;
              }
            } else if constexpr (std::is_same_v<R, korv::request::Notice>) {
              queue(action::ShowToast{std::move(r.title), std::move(r.detail), std::move(r.glyph), r.kind});
            } else if constexpr (std::is_same_v<R, korv::request::ShowSideView>) {
              queue(action::ShowSideView{false, static_cast<std::uint8_t>(r.view)});
            } else if constexpr (std::is_same_v<R, korv::request::BrowseConnection>) {
              queue(action::BrowseConnection{std::move(r.connection)});
            } else if constexpr (std::is_same_v<R, korv::request::OpenDecoder>) {
              queue(action::OpenDecoder{std::move(r.format), std::move(r.bytes)});
            } else if constexpr (std::is_same_v<R, korv::request::NewConnectionOf>) {
              std::optional<std::size_t> index;
              if (r.kind != korv::no_kind) {
                for (std::size_t i = 0; i < registry.front_ends.size() && !index; ++i)
                  if (registry.front_ends[i]->kind() == r.kind) index = i;
              }
              queue(action::NewConnection{index});
            } else if constexpr (std::is_same_v<R, korv::request::ToggleRecording>) {
              queue(action::ToggleRecording{std::move(r.connection)});
            } else if constexpr (std::is_same_v<R, korv::request::RevealConnection>) {
              queue(action::RevealConnection{std::move(r.connection)});
            } else if constexpr (std::is_same_v<R, korv::request::AddTag>) {
              queue(action::AddTag{std::move(r.draft)});
            }
          },
          request);
    }
    std::vector<AppAction> now;
    now.swap(actions);
    if (now.empty()) break;
    for (auto& a : now) run_action(std::move(a));
    snapshot.active_tab = active_tab && *active_tab < tabs.size() ? std::optional(tabs[*active_tab].tab) : std::nullopt;
  }
  drain_closed_tabs();
}

void App::run_action(AppAction todo) {
  std::visit(
      [&](auto& a) {
        using A = std::decay_t<decltype(a)>;
        if constexpr (std::is_same_v<A, action::OpenTab>) {
          show_tab(std::move(a.tab));
        } else if constexpr (std::is_same_v<A, action::Pick>) {
          std::visit(
              [&](auto& t) {
                using T = std::decay_t<decltype(t)>;
                if constexpr (std::is_same_v<T, pick::RunAction>) {
                  if (a.front_end) queue(action::RunProtocolAction{*a.front_end, std::move(t.action)});
                } else if constexpr (std::is_same_v<T, pick::SideView>) {
                  queue(action::ShowSideView{false, t.view});
                } else if constexpr (std::is_same_v<T, pick::Browse>) {
                  queue(action::BrowseConnection{std::move(t.connection)});
                } else {
                  show_tab(std::move(t.tab));
                }
              },
              a.target);
          if (compact && side_visible) {
            side_visible = false;
            remember_side_view();
          }
        } else if constexpr (std::is_same_v<A, action::RunProtocolAction>) {
          if (a.front_end < registry.front_ends.size()) {
            korv::ShellCtx ctx = shell_ctx();
            registry.front_ends[a.front_end]->run_action(ctx, a.action);
          }
        } else if constexpr (std::is_same_v<A, action::ShowSideView>) {
          const std::uint8_t view = std::min<std::uint8_t>(a.view, 5);
          if (a.toggle && side_visible && side_view == view) {
            side_visible = false;
          } else {
            side_view = view;
            side_visible = true;
          }
          remember_side_view();
        } else if constexpr (std::is_same_v<A, action::HideSidePanel>) {
          side_visible = false;
          remember_side_view();
        } else if constexpr (std::is_same_v<A, action::BrowseConnection>) {
          browse_connection = std::move(a.connection);
          queue(action::ShowSideView{false, 1});
        } else if constexpr (std::is_same_v<A, action::TogglePalette>) {
          // The actions list is rebuilt each time the palette opens.
          if (palette.open) {
            palette.open = false;
          } else {
            refresh_actions();
            palette.open_with();
          }
        } else if constexpr (std::is_same_v<A, action::OpenPalette>) {
          refresh_actions();
          palette.open_with(a.query);
        } else if constexpr (std::is_same_v<A, action::NewConnection>) {
          if (a.front_end) {
            new_connection_open = false;
            auto site = std::exchange(waiting_site, std::nullopt);
            if (*a.front_end < registry.front_ends.size()) {
              korv::ShellCtx ctx = shell_ctx();
              korv::FrontEnd& fe = *registry.front_ends[*a.front_end];
              if (site) fe.new_connection_in_site(ctx, *site);
              else fe.edit_connection(ctx, std::nullopt);
            }
          } else if (registry.front_ends.size() == 1) {
            queue(action::NewConnection{0});
          } else {
            waiting_site.reset();
            new_connection_open = true;
          }
        } else if constexpr (std::is_same_v<A, action::NewConnectionInSite>) {
          if (registry.front_ends.size() == 1) {
            korv::ShellCtx ctx = shell_ctx();
            registry.front_ends[0]->new_connection_in_site(ctx, a.site);
          } else if (registry.front_ends.size() > 1) {
            waiting_site = std::move(a.site);
            new_connection_open = true;
          }
        } else if constexpr (std::is_same_v<A, action::ToggleRecording>) {
          const std::string dot = glyph_text(vantry::icon_glyph("circle-dot"));
          if (recording) {
            const std::string id = *std::exchange(recording, std::nullopt);
            const korv::ConnectionEntry* entry = registry.owner(id) ? registry.entry(id) : nullptr;
            const std::int64_t length = std::max<std::int64_t>(0, frame_ms - recording_started_ms);
            toast("Recording stopped", (entry ? entry->name : id) + " \xC2\xB7 " + duration_ms_text(length), dot, korv::ToastKind::by_glyph);
            return;
          }
          std::optional<std::string> id = a.connection;
          if (!id && active_tab && *active_tab < tabs.size()) id = tabs[*active_tab].tab.connection;
          const korv::ConnectionEntry* entry = id && registry.owner(*id) ? registry.entry(*id) : nullptr;
          if (entry == nullptr) {
            toast("Nothing to record", "Open a connection first", dot, korv::ToastKind::by_glyph);
            return;
          }
          recording = entry->id;
          recording_started_ms = frame_ms;
          toast("Recording " + entry->name, "Every value and every frame, packet or service call", dot, korv::ToastKind::by_glyph);
        } else if constexpr (std::is_same_v<A, action::ShowToast>) {
          toast(std::move(a.title), std::move(a.detail), std::move(a.glyph), a.kind);
        } else if constexpr (std::is_same_v<A, action::OpenProject>) {
          open_file_dialog(FileDialogKind::open_project);
        } else if constexpr (std::is_same_v<A, action::SaveProject>) {
          if (project.path) finish_file_dialog(FileDialogKind::save_project, std::optional(project.path->string()));
          else open_file_dialog(FileDialogKind::save_project);
        } else if constexpr (std::is_same_v<A, action::NewProject>) {
          project = ProjectDoc{};
          project.project.name = "Untitled";
          project.file_name = "untitled.korv.yaml";
          reset_tags_view();
          settings.last_project.reset();
          settings_changed();
        } else if constexpr (std::is_same_v<A, action::ExportTags>) {
          open_file_dialog(FileDialogKind::export_tags);
        } else if constexpr (std::is_same_v<A, action::ToggleTheme>) {
          dark = !dark;
          vantry::kit_set_theme(dark);
          settings.dark = dark;
          settings_changed();
        } else if constexpr (std::is_same_v<A, action::About>) {
          std::string kinds;
          for (const auto& fe : registry.front_ends) {
            if (!kinds.empty()) kinds += ", ";
            kinds += korv::protocol_name(fe->kind());
          }
          if (kinds.empty()) kinds = "no protocol in this build";
          toast("Korvel", std::string("Version ") + std::string(korvel_version) + " \xC2\xB7 " + kinds,
                glyph_text(vantry::icon_glyph("info")), korv::ToastKind::by_glyph);
        } else if constexpr (std::is_same_v<A, action::SelectTab>) {
          if (a.index < tabs.size()) active_tab = a.index;
        } else if constexpr (std::is_same_v<A, action::CloseTab>) {
          close_tab(a.index);
        } else if constexpr (std::is_same_v<A, action::CloseOtherTabs>) {
          if (a.index >= tabs.size()) return;
          OpenTabEntry kept = tabs[a.index];
          for (std::size_t i = 0; i < tabs.size(); ++i)
            if (i != a.index) closed_tabs.push_back(tabs[i].tab);
          tabs.clear();
          tabs.push_back(std::move(kept));
          active_tab = 0;
        } else if constexpr (std::is_same_v<A, action::CloseAllTabs>) {
          for (const auto& t : tabs) closed_tabs.push_back(t.tab);
          tabs.clear();
          active_tab.reset();
        } else if constexpr (std::is_same_v<A, action::MoveTab>) {
          if (a.from >= tabs.size() || a.to >= tabs.size()) return;
          OpenTabEntry moved = std::move(tabs[a.from]);
          tabs.erase(tabs.begin() + static_cast<std::ptrdiff_t>(a.from));
          tabs.insert(tabs.begin() + static_cast<std::ptrdiff_t>(a.to), std::move(moved));
          active_tab = a.to;
        } else if constexpr (std::is_same_v<A, action::ToggleNode>) {
          if (!expanded.erase(a.key)) expanded.insert(a.key);
        } else if constexpr (std::is_same_v<A, action::RevealConnection>) {
          reveal_connection(a.connection);
        } else if constexpr (std::is_same_v<A, action::OpenConnection>) {
          if (korv::FrontEnd* fe = registry.owner(a.connection))
            if (auto tab = fe->default_view(a.connection)) show_tab(std::move(*tab));
        } else if constexpr (std::is_same_v<A, action::SetNotation>) {
          if (a.front_end < registry.front_ends.size()) registry.front_ends[a.front_end]->set_notation(a.notation);
        } else if constexpr (std::is_same_v<A, action::OpenTags>) {
          tags_mode = a.mode;
          if (a.tag) tags_selected = std::move(a.tag);
          show_tab(korv::TabRef::make("tags"));
        } else if constexpr (std::is_same_v<A, action::OpenDecoder>) {
          decoder_format = std::move(a.format);
          decoder_text = hex_bytes_text(a.bytes);
          decoder_sample.reset();  // these bytes are no sample of the select
          show_tab(korv::TabRef::make("decoder"));
        } else if constexpr (std::is_same_v<A, action::SitePrompt>) {
          SitePromptState state;
          if (a.site) state.name = site_display_name(project.project.sites, *a.site);
          state.site = std::move(a.site);
          site_prompt = std::move(state);
        } else if constexpr (std::is_same_v<A, action::DeleteSite>) {
          const std::string name = site_display_name(project.project.sites, a.site);
          const std::string refused = glyph_text(vantry::icon_glyph("circle-x"));
          const auto n = std::count_if(registry.entries.begin(), registry.entries.end(),
                                       [&](const korv::ConnectionEntry& e) { return e.site == a.site; });
          if (n > 0) {
            toast(name + " was not deleted",
                  std::to_string(n) + " connection" + (n == 1 ? " is" : "s are") + " still in it: move or delete " +
                      (n == 1 ? "it" : "them") + " first",
                  refused, korv::ToastKind::danger);
            return;
          }
          const auto removed = std::erase_if(project.project.sites, [&](const korv::Site& s) { return s.id == a.site; });
          if (removed == 0) {
            toast(name + " was not deleted", "the project has no such site", refused, korv::ToastKind::danger);
            return;
          }
          project.dirty = true;
          toast("Site deleted", name, glyph_text(vantry::icon_glyph("trash-2")), korv::ToastKind::by_glyph);
        } else if constexpr (std::is_same_v<A, action::MoveConnection>) {
          korv::FrontEnd* fe = registry.owner(a.connection);
          if (fe == nullptr) return;
          const korv::ConnectionEntry* entry = registry.entry(a.connection);
          const std::string name = entry ? entry->name : a.connection;
          const std::string site = site_display_name(project.project.sites, a.site);
          korv::ShellCtx ctx = shell_ctx();
          if (auto error = fe->move_connection(ctx, a.connection, a.site)) {
            toast(name + " was not moved", *error, glyph_text(vantry::icon_glyph("circle-x")), korv::ToastKind::danger);
            return;
          }
          merge_protocol_connections(registry);
          reveal_connection(a.connection);
          toast(name + " moved", "to " + site, glyph_text(vantry::icon_glyph("folder-input")), korv::ToastKind::good);
        } else if constexpr (std::is_same_v<A, action::AddTag>) {
          TagDialogState state;
          if (!registry.entries.empty()) state.connection = registry.entries.front().id;
          if (a.draft) {
            state.connection = a.draft->connection;
            fill_tag_form(*this, state, *a.draft);
          }
          tag_dialog = std::move(state);
        } else if constexpr (std::is_same_v<A, action::EditTag>) {
          const korv::Tag* tag = korv::find_tag_by_id(project.project.tags, a.tag);
          if (tag == nullptr) return;
          TagDialogState state;
          state.connection = tag->connection;
          state.address = tag_address_text(registry, tag->connection, tag->address);
          state.picked = PickedAddress{tag->address, state.address};
          state.id = tag->id;
          state.label = tag->label;
          state.unit = tag->eu;
          state.editing = tag->id;
          state.id_touched = state.label_touched = state.scroll = true;
          tag_dialog = std::move(state);
        } else if constexpr (std::is_same_v<A, action::AddPair>) {
          PairDialogState state;
          const auto& tags = project.project.tags;
          state.source = a.source ? a.source : (tags.empty() ? std::nullopt : std::optional(tags.front().id));
          for (const auto& t : tags)
            if (!state.source || t.id != *state.source) {
              state.published = t.id;
              break;
            }
          pair_dialog = std::move(state);
        } else if constexpr (std::is_same_v<A, action::EditPair>) {
          for (const auto& p : project.project.pairs) {
            if (p.id != a.pair) continue;
            PairDialogState state;
            state.source = p.source;
            state.published = p.published;
            state.id = p.id;
            state.label = p.label;
            state.via = p.via;
            if (p.tolerance) state.tolerance = shortest_number_text(*p.tolerance);
            state.editing = p.id;
            pair_dialog = std::move(state);
            return;
          }
        } else if constexpr (std::is_same_v<A, action::ConfirmDeleteTag>) {
          delete_confirmation = DeleteConfirmation{false, a.tag};
        } else if constexpr (std::is_same_v<A, action::ConfirmDeletePair>) {
          delete_confirmation = DeleteConfirmation{true, a.pair};
        } else if constexpr (std::is_same_v<A, action::Transfer>) {
          if (!transfer_dialog) transfer_dialog = TransferDialog{};
          if (a.mode == 1) import_connections_request();
          else if (a.mode == 2) open_file_dialog(FileDialogKind::export_connections);
        } else if constexpr (std::is_same_v<A, action::ShowTag>) {
          const korv::Tag* tag = korv::find_tag_by_id(project.project.tags, a.tag);
          if (tag == nullptr) return;
          if (korv::FrontEnd* fe = registry.owner(tag->connection))
            if (auto tab = fe->tag_view(*tag)) show_tab(std::move(*tab));
        } else if constexpr (std::is_same_v<A, action::WriteTag>) {
          const korv::Tag* tag = korv::find_tag_by_id(project.project.tags, a.tag);
          if (tag == nullptr) return;
          std::optional<std::string> error;
          if (korv::FrontEnd* fe = registry.owner(tag->connection)) {
            korv::ShellCtx ctx = shell_ctx();
            error = fe->write_tag(korv::TagWrite{*tag, {}}, ctx);
          } else {
            error = tag->connection + " is not in this build";
          }
          if (error) toast(tag->label + " cannot be written", *error, glyph_text(vantry::icon_glyph("alert-triangle")), korv::ToastKind::warning);
        }
      },
      todo);
}

}  // namespace korvel
