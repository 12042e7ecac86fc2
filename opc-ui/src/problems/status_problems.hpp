#pragma once
// The status bar's cells for an OPC UA connection, the front end's notices as the shell's
// problems, and moving a saved connection to another site.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korv/records.hpp"
#include "model/model.hpp"
#include "store/connection_store.hpp"

namespace opc::ui {

// `publishing` is whether publishing runs; `tab` the active tab.
korv::StatusCells connection_status_cells(const LiveModel& model, std::string_view connection, const korv::TabRef& tab,
                                          bool publishing);

std::vector<korv::Problem> notice_problems(const LiveModel& model);
// A file that could not be read at the start: its notice, and where it was kept aside (none
// when it could not be moved).
struct FileNotice {
  std::optional<std::string> text;
  std::optional<std::filesystem::path> kept;
};
// The settings and workspace files that could not be read at the start, as errors.
std::vector<korv::Problem> file_problems(const FileNotice& settings, const FileNotice& workspace);

// The name of a site the shell names by id: the shell's site, else the front end's, else the
// text itself.
std::string site_name_of(const std::vector<korv::Site>& shell_sites, const std::vector<LiveSite>& own_sites,
                         std::string_view site);

// Moves the saved connection to the site and saves the store; the refusal's text otherwise.
std::expected<void, std::string> move_saved_connection(ConnectionStore& store, bool fixture, std::string_view id,
                                                       std::string site_name);

}  // namespace opc::ui
