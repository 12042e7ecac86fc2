#pragma once
// A project as JSON, in the shape of the file: the keys a reader of the file sees, with every
// default filled in (label, eu, via) and tolerance null when the pair has none.
#include <expected>
#include <string>

#include <nlohmann/json.hpp>

#include "project/project.hpp"

namespace korv_fmt {

nlohmann::json project_to_json(const korvel::Project& project);
std::expected<korvel::Project, std::string> project_from_json(const nlohmann::json& json);

}  // namespace korv_fmt
