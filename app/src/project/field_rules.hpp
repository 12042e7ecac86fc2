#pragma once
// The rules the forms apply to typed ids and site names, and the texts of a project's sites and
// location.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "project/project.hpp"

namespace korvel {

// Nothing when the id is acceptable, else the message shown under the field.
std::optional<std::string> validate_tag_id(std::string_view id);

// The name to store (the text trimmed of White_Space), or the message shown under the field.
// `renaming` is the id of the site being renamed, which does not clash with itself.
std::expected<std::string, std::string> validate_site_name(const std::vector<Site>& sites, std::string_view text,
                                                           std::optional<std::string_view> renaming);

// The name of the first site with the id; the id itself when there is none.
std::string site_display_name(const std::vector<Site>& sites, std::string_view id);

// The file name of the project's path when it has one, else its file_name.
std::string project_display_name(const ProjectDoc& doc);

// The path with the home folder shown as "~", or project_display_name without a path.
std::string project_location_text(const ProjectDoc& doc, const std::optional<std::filesystem::path>& home);
// The same with the user's home folder.
std::string project_location_text(const ProjectDoc& doc);

}  // namespace korvel
