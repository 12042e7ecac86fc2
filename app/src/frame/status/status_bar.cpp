// The status bar: the connection title, the counts, the front end's cells, the notes and the
// notation, with the popups their clicks open.
#include "frame/status/status_bar.hpp"

#include <algorithm>
#include <set>

#include "app.hpp"
#include "frame/explorer/explorer_rows.hpp"
#include "frame/queries.hpp"
#include "frame/views.hpp"
#include "project/field_rules.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/popups.hpp"

namespace korvel {
namespace {

// Adds an "s" for every count but one: 0 gives "0 problems", 1 gives "1 problem".
std::string plural(std::size_t n, std::string_view word) {
  return std::to_string(n) + " " + std::string(word) + (n == 1 ? "" : "s");
}

// The kind is settled in order: a connection cell stays a connection segment even when it carries
// an action, an action comes next, and what remains is text. Colours depend on the cell's kind
// alone.
vantry::StatusItem cell_segment(const korv::StatusCell& cell, vantry::Palette pal) {
  vantry::StatusItem item;
  if (korv::is_connection_cell(cell.kind)) {
    item.kind = vantry::StatusKind::connection;
    item.online = true;
  } else if (cell.action) {
    item.kind = vantry::StatusKind::action;
    // Only a provisional key: status_model appends the item's position once the list is complete.
    // The first front end cell sits behind the title and the count, at position 2, so its key
    // becomes "protocol2".
    item.key = "protocol";
  } else {
    item.kind = vantry::StatusKind::text;
  }
  // Good and warning tint only the glyph, error tints the text as well, and plain dims the text.
  // Other kinds keep the item's default colours.
  switch (cell.kind) {
    case korv::CellKind::plain: item.text_color = pal[vantry::Role::text_faint]; break;
    case korv::CellKind::good: item.glyph_color = pal[vantry::Role::success]; break;
    case korv::CellKind::warning: item.glyph_color = pal[vantry::Role::warning]; break;
    case korv::CellKind::error:
      item.glyph_color = pal[vantry::Role::danger];
      item.text_color = pal[vantry::Role::danger];
      break;
    default: break;
  }
  item.text = cell.text;
  item.glyph = cell.glyph;
  item.min_window_width = cell.min_width;
  item.monospace = cell.mono;
  return item;
}

}  // namespace

// Builds the segments from left to right without drawing: title, connected count, the front end's
// first cells, problems, file progress, the read-only or live plant note, a spacer, then the
// second cells or a summary, and the notation. The order of the push calls is the order on screen.
StatusModel status_model(const App& app, bool dark) {
  vantry::Palette pal = vantry::palette_for(dark);
  StatusModel m;
  // Every segment goes through here so that items and actions stay the same length; status_bar
  // pairs a click with its action by index alone, and an item added on its own would shift all the
  // actions after it.
  auto push = [&](vantry::StatusItem item, StatusAction action) {
    m.items.push_back(std::move(item));
    m.actions.push_back(std::move(action));
  };
  std::optional<korv::TabRef> tab;
  if (app.active_tab && *app.active_tab < app.tabs.size()) tab = app.tabs[*app.active_tab].tab;
  korv::FrontEnd* fe = tab ? tab_owner(app.registry, *tab) : nullptr;
  // Stays 0 when the tab has no owner. That value is not used then, because without an owner the
  // cells stay empty and no ProtocolAction is made.
  std::size_t fe_index = 0;
  for (std::size_t i = 0; i < app.registry.front_ends.size(); ++i)
    if (app.registry.front_ends[i].get() == fe) fe_index = i;
  auto entry = active_connection(app);
  korv::StatusCells cells;
  // Cells need both an owner and a registered connection. The tab is set whenever fe is, so
  // dereferencing it here holds.
  if (fe && entry) cells = fe->status_cells(&*entry, *tab);
  std::optional<korv::NotationChoice> notation;
  // Asked for even without a connection, since a tab can be owned through its kind alone.
  if (fe) notation = fe->notation_choice();

  vantry::StatusItem title;
  title.kind = vantry::StatusKind::workspace;
  if (entry) {
    title.text = entry->name;
    if (!cells.connection.empty()) title.detail = cells.connection;
    title.mark = parse_hex_color(entry->color);
    title.name_first = true;
    title.shrink = std::pair<float, std::uint8_t>{0.0f, 1};
    push(std::move(title), status::ConnectionMenu{});
  } else {
    title.text = "Workspace";
    title.detail = project_display_name(app.project);
    title.name_first = false;
    push(std::move(title), status::None{});
  }

  const auto& entries = app.registry.entries;
  const auto connected = std::count_if(entries.begin(), entries.end(), [](const auto& e) { return korv::is_connected(e.status); });
  vantry::StatusItem count;
  count.kind = vantry::StatusKind::action;
  count.text = std::to_string(connected) + " of " + std::to_string(entries.size()) + " connected";
  count.glyph = std::string(vantry::icon_glyph("plug").view());
  count.key = "count";
  push(std::move(count), status::SwitchConnection{});

  auto cell_action = [&](const korv::StatusCell& c) -> StatusAction {
    if (c.action) return status::ProtocolAction{*c.action, fe_index};
    return status::None{};
  };
  if (entry)
    for (const auto& c : cells.first) push(cell_segment(c, pal), cell_action(c));

  // The count is taken from the Problems tab's own list, the shell's problems included, so the
  // two agree; like the activity bar it counts what is open (errors and warnings, not infos).
  const std::vector<ProblemEntry> listed = collect_problems(app);
  const auto open = static_cast<std::size_t>(std::count_if(
      listed.begin(), listed.end(), [](const ProblemEntry& e) { return e.problem.severity != korv::Severity::info; }));
  vantry::StatusItem prob;
  prob.kind = vantry::StatusKind::action;
  prob.text = plural(open, "problem");
  prob.glyph = std::string(vantry::icon_glyph("alert-triangle").view());
  // Warnings alone already turn the glyph to the danger colour; it is faint only at zero open
  // problems.
  prob.glyph_color = open == 0 ? pal[vantry::Role::text_faint] : pal[vantry::Role::danger];
  prob.key = "problems";
  push(std::move(prob), status::ShowProblems{});

  // A project file that takes longer than a moment to open says how far it is; a save, that
  // it is under way.
  for (auto opening : {app.project_load_line(), app.project_save_line()}) {
    if (!opening) continue;
    vantry::StatusItem line;
    line.text = std::move(*opening);
    line.glyph = std::string(vantry::icon_glyph("loader-2").view());
    line.glyph_color = pal[vantry::Role::text_faint];
    push(std::move(line), status::None{});
  }

  // Read-only wins over live plant: an entry with both flags shows only the read-only note.
  if (entry && entry->read_only) {
    vantry::StatusItem note;
    note.text = "Read-only";
    note.glyph = std::string(vantry::icon_glyph("eye").view());
    note.min_window_width = 960.0f;
    push(std::move(note), status::None{});
  } else if (entry && entry->live_plant) {
    vantry::StatusItem note;
    note.text = "Live plant: " + (cells.protocol.empty() ? std::string("writes ask for the name") : cells.protocol);
    note.glyph = std::string(vantry::icon_glyph("lock").view());
    const vantry::Color danger = pal[vantry::Role::danger];
    note.glyph_color = danger;
    note.text_color = vantry::kit_color_mix(danger, 0.7f, pal[vantry::Role::text]);
    // The fill is the danger colour at about 11 percent, already multiplied by its alpha: 0.11 ×
    // 255 rounds to the alpha 28, and a channel of 200 becomes 22. The channels and the alpha must
    // change together.
    auto scale = [](std::uint8_t c) { return static_cast<std::uint8_t>(std::lround(c * 0.11)); };
    note.fill = vantry::premul(scale(danger.r), scale(danger.g), scale(danger.b), 28);
    note.extra_width = 2.0f;
    note.min_window_width = 960.0f;
    push(std::move(note), status::None{});
  }

  vantry::StatusItem spacer;
  spacer.kind = vantry::StatusKind::spacer;
  push(std::move(spacer), status::None{});

  if (!entry) {
    // The set counts each site once: three connections on sites A, A and B read as "3 connections"
    // and "2 sites". An empty site text counts as a site too.
    std::set<std::string> sites;
    for (const auto& e : entries) sites.insert(e.site);
    vantry::StatusItem summary;
    summary.text = plural(entries.size(), "connection") + " \xC2\xB7 " + plural(sites.size(), "site") + " \xC2\xB7 " +
                   plural(app.registry.front_ends.size(), "protocol");
    summary.min_window_width = 960.0f;
    push(std::move(summary), status::None{});
  } else {
    for (const auto& c : cells.second) {
      vantry::StatusItem item = cell_segment(c, pal);
      item.shrink = std::pair<float, std::uint8_t>{64.0f, 0};
      push(std::move(item), cell_action(c));
    }
  }

  if (notation) {
    // The current option's label, even an empty one; an unknown id reads as the first option.
    std::string label;
    const auto& options = notation->options;
    const auto current =
        std::find_if(options.begin(), options.end(), [&](const auto& o) { return o.first == notation->current; });
    if (current != options.end()) label = current->second;
    else if (!options.empty()) label = options.front().second;
    vantry::StatusItem n;
    n.kind = vantry::StatusKind::action;
    n.text = label;
    n.glyph = std::string(vantry::icon_glyph("hash").view());
    n.key = "notation";
    push(std::move(n), status::ChooseNotation{});
  }
  // Cells with an action share one key; their position keeps them apart.
  for (std::size_t i = 0; i < m.items.size(); ++i)
    if (m.items[i].key && *m.items[i].key == "protocol") *m.items[i].key += std::to_string(i);
  return m;
}

// Builds the model afresh, lets the kit draw it, then turns the responses into queued actions or
// popups. An item with status::None matches no branch below, so its response is ignored.
void status_bar(App& app, ImRect bar) {
  (void)bar;
  StatusModel model = status_model(app, vantry::kit_theme_dark());
  std::vector<std::optional<vantry::Response>> responses = vantry::kit_status_bar(model.items);
  auto entry = active_connection(app);
  std::optional<korv::TabRef> tab;
  if (app.active_tab && *app.active_tab < app.tabs.size()) tab = app.tabs[*app.active_tab].tab;
  // Responses and actions pair up by index; the loop stops at the shorter list, and an item
  // without a response is skipped.
  for (std::size_t i = 0; i < responses.size() && i < model.actions.size(); ++i) {
    if (!responses[i]) continue;
    const vantry::Response& r = *responses[i];
    std::visit(
        [&](const auto& a) {
          using A = std::decay_t<decltype(a)>;
          if constexpr (std::is_same_v<A, status::ConnectionMenu>) {
            // This return leaves only the visitor, so the remaining segments are still handled.
            if (!entry) return;
            // The popup's content queues its own actions. A queue that has grown by the end means
            // an entry was chosen, and popup_menu_end is told so; the switcher below works the
            // same way.
            const std::size_t before = app.actions.size();
            if (popup_menu_begin(r, "status-connection-menu")) {
              connection_popup_menu(app, entry->id, entry->name);
              popup_menu_end(app.actions.size() > before);
            }
          } else if constexpr (std::is_same_v<A, status::SwitchConnection>) {
            const std::size_t before = app.actions.size();
            if (popup_menu_begin(r, "status-switcher")) {
              connection_switcher(app);
              popup_menu_end(app.actions.size() > before);
            }
          } else if constexpr (std::is_same_v<A, status::ShowProblems>) {
            if (r.clicked) app.queue(action::ShowSideView{false, 5});
          } else if constexpr (std::is_same_v<A, status::ChooseNotation>) {
            korv::FrontEnd* fe = tab ? tab_owner(app.registry, *tab) : nullptr;
            if (fe == nullptr) return;
            auto choice = fe->notation_choice();
            if (!choice) return;
            std::vector<std::string> labels;
            // Stays 0 when no option has the current id, which marks the first option, the same
            // fallback the segment's label uses.
            std::size_t current = 0;
            for (std::size_t k = 0; k < choice->options.size(); ++k) {
              labels.push_back(choice->options[k].second);
              if (choice->options[k].first == choice->current) current = k;
            }
            if (auto picked = vantry::kit_choice_popup(r, choice->title, labels, current)) {
              // The action carries the front end's index in the registry, so the pointer is turned
              // back into its position. The picked value indexes the labels, which were filled in
              // the order of the options.
              std::size_t index = 0;
              for (std::size_t k = 0; k < app.registry.front_ends.size(); ++k)
                if (app.registry.front_ends[k].get() == fe) index = k;
              app.queue(action::SetNotation{index, choice->options[*picked].first});
            }
          } else if constexpr (std::is_same_v<A, status::ProtocolAction>) {
            if (r.clicked) app.queue(action::RunProtocolAction{a.front_end, a.action});
          }
        },
        model.actions[i]);
  }
}

}  // namespace korvel
