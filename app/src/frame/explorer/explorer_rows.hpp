#pragma once
// What the explorer side panel lists, gathered from the App without drawing: the search query,
// the site branches and the connections shown under each, the project tags that match, every
// front end's problems in severity order, the project items by group, the notes of a
// connection row turned into chips, and the texts of the Project and Recordings tabs.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fusion/tag_lookup.hpp"
#include "korv/records.hpp"
#include "actions/app_action.hpp"
#include "project/project.hpp"
#include "vantry/theme.hpp"
#include "vantry/tree_view.hpp"

namespace korvel {

class App;

// The query of a search text: White_Space removed at both ends, then case-folded
// (`korv::fold_case`, the rule every front end's `children_match` folds its texts by).
std::string explorer_query(std::string_view search_text);
// Whether the text, case-folded, contains the query (an empty query always).
bool explorer_text_matches(std::string_view text, std::string_view query);

// The branch keys: the project's site ids in project order, then each site id of the
// connections not listed yet (the empty id included), in connection order.
std::vector<std::string> explorer_site_keys(const std::vector<korv::Site>& sites,
                                            std::span<const korv::ConnectionEntry> connections);

// One site branch with the connections shown under it.
struct SiteGroup {
  std::string site;  // the key: a site id, possibly empty
  std::string name;  // the project site's name, else the key
  std::vector<const korv::ConnectionEntry*> connections;
};

// Whether the connection's children, as its front end reports them, match the query.
bool connection_children_match(const App& app, const korv::ConnectionEntry& entry, std::string_view query);

// The connections of one branch that the query keeps, in the order given.
struct ExplorerConnectionRows {
  const App* app = nullptr;
  std::string_view key;
  std::string_view query;
  bool site_matches = false;
  std::span<const korv::ConnectionEntry> connections;
  std::size_t next = 0;
};
const korv::ConnectionEntry* explorer_connection_rows_next(ExplorerConnectionRows& it);

// The branches to show for the keys; a branch without connections only for a project site
// while the query is empty.
struct ExplorerTreeRows {
  const App* app = nullptr;
  std::span<const std::string> keys;
  std::string_view query;
  std::span<const korv::ConnectionEntry> connections;
  std::size_t next = 0;
};
std::optional<SiteGroup> explorer_tree_rows(ExplorerTreeRows& it);

// A project tag as an explorer row.
struct ExplorerTagRow {
  std::string id;
  std::string label;
  std::string detail;  // "{connection} · {address}", or the connection's name alone
  friend bool operator==(const ExplorerTagRow&, const ExplorerTagRow&) = default;
};
struct ExplorerTagRows {
  const App* app = nullptr;
  std::span<const fusion::ListedTag> tags;
  std::string_view query;
  std::size_t next = 0;
};
std::optional<ExplorerTagRow> explorer_tag_rows(ExplorerTagRows& it);

// Every front end's problems with its index, then the shell's own with the index past the
// last front end; errors first, then warnings, then the rest; equal levels keep that order.
struct ProblemEntry {
  std::size_t front_end = 0;
  korv::Problem problem;
};
std::vector<ProblemEntry> collect_problems(const App& app);

// What picking a problem, a recording or a project item opens: a problem's tab, else its
// action, else the Problems tab; a recording's action id (its extra value, else "recording:"
// and its id); a project item's "map" or "watch" view of its file.
PickTarget problem_target(const korv::Problem& problem);
PickTarget recording_target(const korv::RecordingEntry& recording);
PickTarget project_item_target(const korv::ProjectItem& item);

// The project items of every front end grouped by their kind label, in order of first use.
struct ProjectItemGroup {
  std::string title;
  std::vector<std::pair<std::size_t, korv::ProjectItem>> items;
};
std::vector<ProjectItemGroup> group_project_items(const App& app);
// "Register map" gives "Register maps".
std::string project_group_heading(std::string_view title);

// A connection row's notes as tree chips, and its one action link. The chips point into the
// notes, which must outlive them.
struct NoteChips {
  std::vector<vantry::TreeTrailItem> trail;
  std::optional<std::string_view> link_label;
  std::optional<std::string_view> link_action;
};
NoteChips note_chips(const std::vector<korv::RowNote>& notes, vantry::Palette pal);

// The Project tab's line under its header: the project file's folder ("~" for the home
// folder), "bundled demo project" for the unsaved demo, else "not saved yet".
std::string project_folder_line(const ProjectDoc& doc, const std::optional<std::filesystem::path>& home);

// "REC 03:07 · stop to save"; a start in the future counts as no time.
std::string recording_elapsed_text(std::int64_t now_ms, std::int64_t started_ms);

// The number of project tags whose connection the registry knows, in decimal digits.
std::string explorer_tag_count(const App& app);

}  // namespace korvel
