#include "project/project_sections.hpp"

#include <memory>
#include <utility>

#include <fmt/format.h>

#include "project/entry_checks.hpp"
#include "project/field_readers.hpp"
#include "project/reader.hpp"
#include "project/tag_places.hpp"

namespace korvel {

using namespace entry_checks;

namespace {

// The fewest bytes a tag takes in the text: the keys `id`, `connection` and an address (`node`,
// `topic`, or `unit` and `reg`), each with its ':' and a value of one byte.
constexpr std::uint64_t least_tag_bytes = 2 + 10 + 4 + 3 + 3;

}  // namespace

void ProjectSections::mapping(std::size_t line) { root_ = YamlValue::mapping(line); }

void ProjectSections::key(std::string key) {
  section_ = key == "sites"   ? Section::sites
             : key == "tags"  ? Section::tags
             : key == "pairs" ? Section::pairs
                              : Section::other;
  root_.entries.push_back(korv::yaml::YamlEntry{std::move(key), {}});
}

void ProjectSections::value(YamlValue value) {
  YamlValue& kept = root_.entries.back().value;
  kept.kind = value.kind;
  kept.line = value.line;
  kept.text = std::move(value.text);
  for (YamlValue& item : value.items) this->item(std::move(item));
}

void ProjectSections::item(YamlValue item) {
  const auto line = static_cast<std::uint32_t>(item.line);
  switch (section_) {
    case Section::sites: {
      if (sites_error_) return;
      auto site = read_site_entry(item);
      if (!site) {
        sites_error_ = std::move(site.error());
      } else if (!site_ids_.insert(site->id).second) {
        sites_error_ = invalid(item.line, "id", fmt::format("the site `{}` appears twice", site->id));
      } else {
        project_.sites.push_back(std::move(*site));
      }
      return;
    }
    case Section::tags: {
      if (tags_error_) return;
      std::vector<Tag>& tags = project_.tags.edit();
      if (tags.capacity() == 0) {
        // Made once at the most the text can hold, so the list never moves while it fills.
        const std::size_t most = static_cast<std::size_t>(text_bytes_ / least_tag_bytes) + 1;
        tags.reserve(most);
        tag_lines_.reserve(most);
      }
      auto tag = read_tag_entry(item);
      if (!tag) {
        tags_error_ = std::move(tag.error());
        return;
      }
      tags.push_back(std::move(*tag));
      tag_lines_.push_back(line);
      return;
    }
    case Section::pairs: {
      if (pairs_error_) return;
      auto pair = read_pair_entry(item);
      if (!pair) {
        pairs_error_ = std::move(pair.error());
        return;
      }
      project_.pairs.push_back(std::move(*pair));
      pair_lines_.push_back(line);
      return;
    }
    case Section::other:
      return;
  }
}

void ProjectSections::root(YamlValue root) {
  if (!root.is_mapping()) {
    root_.kind = root.kind;
    root_.line = root.line;
    return;
  }
  mapping(root.line);
  for (korv::yaml::YamlEntry& entry : root.entries) {
    key(std::move(entry.key));
    value(std::move(entry.value));
  }
}

std::expected<Project, ProjectFileError> ProjectSections::finish(korv::yaml::ReadProgress* progress) {
  const YamlValue& root = root_;
  if (!root.is_mapping()) return std::unexpected(message(root.line, "the project must be a mapping of `key: value`"));
  KORV_CHECK(known_keys(root, {"version", "name", "sites", "tags", "pairs"}, "the project"));

  const YamlValue* version = entry_lookup(root, "version");
  if (version == nullptr) return std::unexpected(Error{Error::Missing{root.line, "version"}});
  KORV_TRY(number, read_whole_number(*version, "version"));
  if (number == 0) return std::unexpected(invalid(version->line, "version", "must be 1"));
  if (number >= 2) return std::unexpected(Error{Error::NewerVersion{version->line, number}});

  Project project = std::move(project_);
  KORV_TRY(name, entry_required_text(root, "name"));
  project.name = std::move(name);

  KORV_CHECK(entry_list(root, "sites"));
  if (sites_error_) return std::unexpected(std::move(*sites_error_));

  KORV_CHECK(entry_list(root, "tags"));
  // The ids are checked in one table of places into the list instead of a set of copies: a
  // plant-sized project then costs its tags alone. The first tag, in file order, whose id an
  // earlier tag has is found before any fault of a later tag.
  std::vector<Tag>& read_tags = project.tags.edit();
  auto places = std::make_shared<TagPlaces>();
  places->ids = TagIdPlaces(read_tags.size());
  for (std::size_t from = 0; from < read_tags.size(); from += korv::yaml::progress_every) {
    if (progress) {
      if (progress->cancelled()) return std::unexpected(message(tag_lines_[from], korv::yaml::reading_stopped));
      progress->reached(korv::yaml::ReadProgress::Stage::records, from, read_tags.size());
    }
    const std::size_t to = std::min<std::size_t>(read_tags.size(), from + korv::yaml::progress_every);
    if (const auto twice = places->ids.add_all(read_tags, from, to)) {
      return std::unexpected(
          invalid(tag_lines_[*twice], "id", fmt::format("the tag `{}` appears twice", read_tags[*twice].id)));
    }
  }
  if (tags_error_) return std::unexpected(std::move(*tags_error_));
  tag_lines_ = {};
  const auto is_tag = [&](std::string_view id) { return places->ids.find(read_tags, id).has_value(); };

  KORV_CHECK(entry_list(root, "pairs"));
  std::unordered_set<std::string_view> pair_ids;
  for (std::size_t i = 0; i < project.pairs.size(); ++i) {
    const Pair& pair = project.pairs[i];
    const std::size_t line = pair_lines_[i];
    if (!pair_ids.insert(pair.id).second) {
      return std::unexpected(invalid(line, "id", fmt::format("the pair `{}` appears twice", pair.id)));
    }
    if (!is_tag(pair.source)) {
      return std::unexpected(invalid(line, "source", fmt::format("`{}` is not a tag of this file", pair.source)));
    }
    if (!is_tag(pair.published)) {
      return std::unexpected(invalid(line, "published", fmt::format("`{}` is not a tag of this file", pair.published)));
    }
  }
  if (pairs_error_) return std::unexpected(std::move(*pairs_error_));
  // The table the ids were checked in serves as the list's places, so none is made again.
  places->connections = tag_connection_counts(read_tags);
  project.tags.keep_places(std::move(places));
  return project;
}

}  // namespace korvel
