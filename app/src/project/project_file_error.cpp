/*
 * Turns a YAML error into a project file error, and an error into its one line of text. Both
 * line() and render() go through std::visit, so a new alternative compiles only once it has a
 * `line` member and an overload in Render.
 */
#include "project/project_file_error.hpp"

#include <fmt/format.h>

namespace korvel {

ProjectFileError ProjectFileError::from_yaml(const korv::yaml::YamlError& e) {
  if (e.kind == korv::yaml::YamlError::Kind::Unsupported) return {Unsupported{e.line, e.text}};
  return {Message{e.line, e.text}};
}

std::size_t ProjectFileError::line() const {
  return std::visit([](const auto& e) { return e.line; }, error);
}

std::string ProjectFileError::render() const {
  struct Render {
    std::string operator()(const Message& e) const { return fmt::format("line {}: {}", e.line, e.text); }
    std::string operator()(const Unsupported& e) const {
      return fmt::format("line {}: {} is not supported in a project file", e.line, e.what);
    }
    std::string operator()(const Missing& e) const { return fmt::format("line {}: `{}` is missing", e.line, e.key); }
    std::string operator()(const Invalid& e) const {
      return fmt::format("line {}: `{}`: {}", e.line, e.key, e.text);
    }
    std::string operator()(const UnknownKey& e) const {
      return fmt::format("line {}: `{}` is not a key of {}", e.line, e.key, e.what);
    }
    std::string operator()(const NewerVersion& e) const {
      return fmt::format("line {}: version {} was made by a newer Korvel (this one reads version 1)", e.line,
                         e.version);
    }
  };
  return std::visit(Render{}, error);
}

}  // namespace korvel
