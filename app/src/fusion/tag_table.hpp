#pragma once
// The Tags view's table of tags: which project tags it lists, kept between frames and made
// again only when the project's tags or the registry's connections change, so that a frame
// builds the rows in view and no others.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fusion/gateway.hpp"
#include "fusion/selected_row.hpp"
#include "korv/records.hpp"
#include "project/project.hpp"
#include "registry/registry.hpp"

namespace korvel::fusion {

struct TagTable {
  std::vector<std::size_t> listed;  // the listed tags' places in the project, in project order
  std::size_t protocols = 0;        // the distinct protocols of the listed tags

  // What the table was made from: the tags' revision, where they were and how many, and the
  // registry's connections (id and kind).
  bool made = false;
  std::uint64_t tags_revision = 0;
  const korv::Tag* tags_data = nullptr;
  std::size_t tags_size = 0;
  std::vector<std::pair<std::string, korv::ProtocolKind>> connections;

  SelectedRow selected;  // the place among `listed` of the selected tag
};

// Makes the table again when what it was made from changed; `tags_revision` changes whenever
// the project's tags do.
void refresh_tag_table(TagTable& table, const std::vector<korv::Tag>& tags, std::uint64_t tags_revision,
                       const Registry& registry);

// The place among the listed tags of the tag with this id, found again only when the id or
// the table changed.
std::optional<std::size_t> tag_table_row_of(TagTable& table, const std::vector<korv::Tag>& tags,
                                              const std::optional<std::string>& id);

// One tag's row of the table: none when no front end lists its connection.
std::optional<TagRow> make_tag_row(const korv::Tag& tag, const Registry& registry, const korv::ShellCtx& ctx);

}  // namespace korvel::fusion
