/*
 * Fills a ConnectionStore from the workspace file at the start and writes the whole store back on
 * each save. The path set by load_workspace_file is the one save_connection_store writes to, so
 * loading has to come first for a save to reach the disk. A file that fails at reading, parsing or
 * the version check goes through set_aside_workspace_file and adds no sites or profiles, while a
 * good one goes through take_file.
 */
#include "store/connection_store.hpp"

#include <algorithm>
#include <system_error>

#include <fmt/format.h>

#include "korv/file_moves.hpp"
#include "korv/log.hpp"
#include "korv/read_file.hpp"
#include "korv/text/unicode.hpp"
#include "korv/write_file.hpp"
#include "store/connection_files.hpp"
#include "store/profile_json.hpp"

namespace opc::ui {
namespace {

bool is_blank(std::string_view text) { return korv::text::trim_white_space(text).empty(); }

// The first profile with an id wins: the ids a, "", b, a leave the first a and b, in that order.
void take_file(ConnectionStore& store, WorkspaceFile file) {
  store.sites = std::move(file.sites);
  for (Profile& p : file.profiles) {
    if (p.id.empty()) continue;
    const bool repeated = std::any_of(store.profiles.begin(), store.profiles.end(),
                                      [&](const Profile& kept) { return kept.id == p.id; });
    if (repeated) continue;
    store.profiles.push_back(std::move(p));
  }
  // Runs after the filtering, so a dropped profile adds no site. Afterwards each profile's site is
  // in the list, up to ASCII case.
  for (Profile& p : store.profiles) {
    if (is_blank(p.site)) p.site = "Unsorted";
    add_site_name(store.sites, p.site);
  }
}

}  // namespace

// The spelling already in the list stays: adding "PLANT" to a list with "Plant" changes nothing.
// Letters outside ASCII are compared as they are, so "Ä" and "ä" are two sites.
void add_site_name(std::vector<std::string>& sites, std::string_view name) {
  for (const std::string& s : sites) {
    if (korv::text::ascii_iequals(s, name)) return;
  }
  sites.emplace_back(name);
}

void set_aside_workspace_file(ConnectionStore& store, const std::filesystem::path& path, const std::string& error,
                              std::chrono::system_clock::time_point now) {
  auto kept = korv::keep_broken_file(path, now);
  if (kept) korv::log_warn("store", fmt::format("kept the unreadable {} as {}", path.filename().string(),
                                                kept->filename().string()));
  else korv::log_warn("store", fmt::format("the unreadable {} could not be kept aside: {}", path.filename().string(),
                                           kept.error().message()));
  // `kept` is set only when the move worked. In the other case the old file is still at
  // store.path, and the next successful save replaces it.
  if (kept) {
    store.kept = *kept;
    store.notice = fmt::format("The saved connections could not be read ({}). The file was kept as {} and the "
                               "workspace is empty.",
                               error, kept->string());
  } else {
    store.notice = fmt::format(
        "The saved connections could not be read ({}), and the file could not be moved aside ({}). The workspace "
        "is empty and will not overwrite it until you save.",
        error, kept.error().message());
  }
}

void load_workspace_file(ConnectionStore& store, const std::filesystem::path& path,
                         std::chrono::system_clock::time_point now) {
  // Set before the first return, so a store whose file was missing or unreadable can still be
  // saved.
  store.path = path;
  std::error_code ec;
  // symlink_status looks at the link itself, so a dangling link does not count as missing: it goes
  // on to the read and is set aside if that fails. Other errors of this call also fall through to
  // the read.
  if (std::filesystem::symlink_status(path, ec).type() == std::filesystem::file_type::not_found) return;
  auto text = korv::read_whole_file(path);
  if (!text) {
    // Cuts a leading "<path>: " from the read error, so the notice gives the bare reason.
    const std::string prefix = path.string() + ": ";
    std::string reason = text.error().starts_with(prefix) ? text.error().substr(prefix.size()) : text.error();
    set_aside_workspace_file(store, path, reason, now);
    return;
  }
  auto file = read_workspace_text(*text);
  if (!file) {
    set_aside_workspace_file(store, path, file.error(), now);
    return;
  }
  if (file->version > connections_file_version) {
    set_aside_workspace_file(
        store, path, fmt::format("it was written by a newer version ({} > {})", file->version, connections_file_version),
        now);
    return;
  }
  take_file(store, std::move(*file));
}

std::expected<void, std::string> save_connection_store(ConnectionStore& store) {
  // Counted before anything can return, so requests without a path and failed writes count as
  // well.
  ++store.save_count;
  if (!store.path) return {};
  const std::string text = workspace_json_text(store.sites, store.profiles);
  auto written = korv::write_text_file(*store.path, text);
  if (!written) {
    // A half-written temporary file is not left behind; anything else under that name is not ours.
    const std::filesystem::path temporary = korv::temporary_path_for(*store.path);
    // Errors of the clean-up stay in `ec` and are ignored; the caller gets the error of the write.
    std::error_code ec;
    if (std::filesystem::symlink_status(temporary, ec).type() == std::filesystem::file_type::regular)
      std::filesystem::remove(temporary, ec);
    return std::unexpected(fmt::format("{}: {}", store.path->string(), written.error().message()));
  }
  return {};
}

}  // namespace opc::ui
