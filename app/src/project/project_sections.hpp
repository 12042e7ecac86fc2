#pragma once
// The project's sections as the root entries of its file hand them on: the name and version
// kept as they are, the sites, tags and pairs made records item by item, each section's records
// stopping at its first problem. Once the whole file is read, its problems are told in the order
// of the project's checks (its keys, version, name, sites, tags, pairs), not the file's.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "korv/yaml/progress.hpp"
#include "korv/yaml/value.hpp"
#include "project/project.hpp"
#include "project/project_file_error.hpp"
#include "project/root_entries.hpp"

namespace korvel {

class ProjectSections final : public RootEntriesSink {
 public:
  // `text_bytes` bounds how many tags the text can hold: the list is made at that size once,
  // and the pages it leaves untouched cost nothing.
  void expect_bytes(std::uint64_t text_bytes) { text_bytes_ = text_bytes; }

  void mapping(std::size_t line) override;
  void key(std::string key) override;
  void value(korv::yaml::YamlValue value) override;
  void item(korv::yaml::YamlValue item) override;
  void root(korv::yaml::YamlValue root) override;

  // The project, or its first problem. With `progress`, the check of the tags' ids reports the
  // tags it has passed and stops once asked to.
  std::expected<Project, ProjectFileError> finish(korv::yaml::ReadProgress* progress);

 private:
  enum class Section : std::uint8_t { sites, tags, pairs, other };

  std::uint64_t text_bytes_ = 0;
  // The root with its entries, each value without what it holds: the keys, version and name
  // are checked in it, and whether each section is a list.
  korv::yaml::YamlValue root_;
  Section section_ = Section::other;
  Project project_;
  std::unordered_set<std::string> site_ids_;
  std::vector<std::uint32_t> tag_lines_, pair_lines_;  // the line of each record read
  std::optional<ProjectFileError> sites_error_, tags_error_, pairs_error_;
};

}  // namespace korvel
