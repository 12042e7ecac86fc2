#pragma once
// Writing a project as the text of a ".korv.yaml" file: one fixed layout and key order, plain
// scalars wherever that is safe, double-quoted otherwise. The text reads back to the same
// project, and a written text read and written again is identical.
#include <string>
#include <string_view>

#include "korv/yaml/writer.hpp"
#include "project/project.hpp"

namespace korvel {

using korv::yaml::write_yaml_scalar;

// The whole file text.
std::string write_project_text(const Project& project);

// One "key: value" line of a list item: "  - " before the item's first field, four spaces
// before the others, the value through write_yaml_scalar, then "\n".
void write_yaml_field(std::string& out, std::string_view key, std::string_view value, bool first);

}  // namespace korvel
