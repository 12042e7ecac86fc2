/*
 * Turns the front end's live model and recording rows into the records the workbench shows,
 * building new values on each call and keeping no state. Connections pass through helpers that
 * settle their colour, site and status; recordings get a folder-derived id and a one-line summary.
 * Palette entries are built from plain strings by one shared function. Input order is kept, so the
 * lists come out in the order of the model and the rows.
 */
#include "actions/shell_lists.hpp"

#include <algorithm>
#include <filesystem>

#include <fmt/format.h>

#include "korv/text/durations.hpp"
#include "korv/text/unicode.hpp"
#include "actions/pages.hpp"
#include "vantry/kit_fonts.hpp"

namespace opc::ui {
namespace {

// Red sits in the lowest byte and the top byte is dropped: 0xFF3366CC gives "#cc6633".
std::string colour_text(std::uint32_t rgba) {
  return fmt::format("#{:02x}{:02x}{:02x}", rgba & 0xFFu, (rgba >> 8) & 0xFFu, (rgba >> 16) & 0xFFu);
}

std::string entry_site(const LiveModel& model, const LiveConnection& c, const std::vector<korv::Site>& project) {
  // The site is an index into model.sites; one past the end yields an empty site instead of an
  // out-of-bounds read.
  if (c.site >= model.sites.size()) return {};
  const LiveSite& own = model.sites[c.site];
  // The whole project is searched by id before any name is tried, so an earlier site that merely
  // shares the name cannot win over an exact id.
  auto same_id = std::find_if(project.begin(), project.end(), [&](const korv::Site& s) { return s.id == own.id; });
  if (same_id != project.end()) return same_id->id;
  auto same_name = std::find_if(project.begin(), project.end(),
                                [&](const korv::Site& s) { return korv::text::ascii_iequals(s.name, own.name); });
  if (same_name != project.end()) return same_name->id;
  // A site only our connections file names: the workbench shows an unknown site id as it is,
  // so the site goes as it was typed, not as its lower-cased id.
  return own.name.empty() ? own.id : own.name;
}

}  // namespace

korv::ConnStatus entry_status(StateCode session_state, bool bench) {
  switch (session_state) {
    // The bench flag counts only here; in the other states a bench connection reports the same
    // status as any other.
    case StateCode::Connected: return bench ? korv::ConnStatus::simulator : korv::ConnStatus::connected;
    case StateCode::Untrusted:
    case StateCode::Rejected:
    case StateCode::LoginRefused: return korv::ConnStatus::untrusted;
    case StateCode::Connecting: return korv::ConnStatus::connecting;
    case StateCode::Failed: return korv::ConnStatus::failed;
    case StateCode::NotConnected: break;
  }
  return korv::ConnStatus::offline;
}

std::vector<korv::ConnectionEntry> connection_entries(const LiveModel& model, const std::vector<korv::Site>& project_sites) {
  std::vector<korv::ConnectionEntry> out;
  out.reserve(model.connections.size());
  for (const LiveConnection& c : model.connections) {
    korv::ConnectionEntry e;
    e.id = c.id;
    e.name = c.name;
    e.initials = c.initials;
    e.color = colour_text(c.color);
    e.site = entry_site(model, c, project_sites);
    // Both flags come from the one write guard, so at most one of them is true.
    e.live_plant = c.write_guard == WriteGuard::LivePlant;
    e.read_only = c.write_guard == WriteGuard::ReadOnly;
    e.kind = korv::kind_opcua;
    e.status = entry_status(c.state, c.bench);
    out.push_back(std::move(e));
  }
  return out;
}

bool can_browse_connection(const LiveModel& model, std::string_view connection) {
  return std::any_of(model.connections.begin(), model.connections.end(),
                     [&](const LiveConnection& c) { return c.id == connection && c.state == StateCode::Connected; });
}

std::string recording_summary_text(std::uint64_t values, std::uint64_t messages, std::uint64_t lost) {
  std::string out = korv::group_digits(values) + " values \xC2\xB7 " + korv::group_digits(messages) + " messages";
  // The bytes C2 B7 are the UTF-8 middle dot; the space after them also ends the hex escape.
  if (lost != 0) out += " \xC2\xB7 " + korv::group_digits(lost) + " lost";
  return out;
}

std::vector<korv::RecordingEntry> recording_entries(const std::vector<RecordingRow>& rows) {
  std::vector<korv::RecordingEntry> out;
  out.reserve(rows.size());
  for (const RecordingRow& row : rows) {
    korv::RecordingEntry e;
    // The shell opens it again by this id, which names the folder inside the recordings folder.
    const std::string name = std::filesystem::path(row.folder).filename().string();
    // The last path component, so "runs/a1" gives "a1"; a folder ending in a separator would give
    // an empty id.
    e.id = name;
    e.connection = row.server;
    e.name = name;
    e.start = row.when;
    e.duration = row.duration;
    e.summary = recording_summary_text(row.values, row.messages, row.dropped);
    e.failed = row.failed;
    out.push_back(std::move(e));
  }
  return out;
}

// All four parameters are strings, so arguments in the wrong order still compile.
korv::Action action_entry(std::string glyph, std::string title, std::string detail, std::string action) {
  korv::Action a;
  a.group = "Actions";
  a.title = std::move(title);
  a.detail = std::move(detail);
  a.target = std::move(action);
  a.glyph = std::move(glyph);
  a.mono = false;
  return a;
}

korv::Action goto_action_entry() {
  return action_entry(std::string(vantry::icon_glyph("arrow-up-right").view()), "Go to an OPC UA NodeId\xE2\x80\xA6",
                      "Read or write any node", "go-to");
}

}  // namespace opc::ui
