#pragma once
// Reading ".korv.yaml" project files: the YAML subset's lines, its tree and the project's records
// made as the lines come, then the project's keys, records and references checked, giving the
// first problem.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "korv/yaml/progress.hpp"
#include "korv/yaml/value.hpp"
#include "project/project.hpp"
#include "project/project_file_error.hpp"

namespace korvel {

// The whole text as a project, or its first problem. With `progress`, the reading reports how
// far it has come (the bytes of the text, then the tags whose ids it checks) and stops once
// asked to.
std::expected<Project, ProjectFileError> parse_project_text(std::string_view text,
                                                            korv::yaml::ReadProgress* progress = nullptr);

// Reads the file in pieces, each read as it comes, so that the file is never whole in memory:
// the project with its path, an empty file_name and no unsaved changes,
// or one message ("{path}: {reason}" when the file cannot be read or is not UTF-8, else the
// rendered ProjectFileError).
std::expected<ProjectDoc, std::string> read_project_file(const std::filesystem::path& path,
                                                         korv::yaml::ReadProgress* progress = nullptr);

// The record readers, field by field in the order their messages are checked.
std::expected<Site, ProjectFileError> read_site_entry(const korv::yaml::YamlValue& item);
std::expected<Tag, ProjectFileError> read_tag_entry(const korv::yaml::YamlValue& item);
std::expected<Pair, ProjectFileError> read_pair_entry(const korv::yaml::YamlValue& item);

}  // namespace korvel
