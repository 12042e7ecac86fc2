#pragma once
// The explorer's tag hits kept between frames: the listed tags are gone over again only when the
// query, the listed tags, a front end's notation or a connection's name or state changes, a few
// thousand tags a step, so that a plant-sized project keeps every frame short; until a walk
// ends, the hits of the last finished one stand.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "frame/explorer/explorer_rows.hpp"
#include "korv/records.hpp"

namespace korvel {

class App;

struct ExplorerTagHits {
  // What a walk's hits were made from.
  struct Source {
    std::string query;
    std::uint64_t tags_revision = 0;
    std::size_t tags_size = 0;
    const fusion::ListedTag* listed = nullptr;
    std::size_t listed_size = 0;
    std::vector<std::string> notations;  // each front end's, in registry order
    std::vector<std::tuple<std::string, std::string, korv::ConnStatus>> connections;  // id, name, state
    friend bool operator==(const Source&, const Source&) = default;
  };
  std::vector<ExplorerTagRow> rows;  // the hits shown
  std::optional<Source> shown;       // what `rows` were made from; none before the first walk ends
  std::optional<Source> walking;     // the walk under way
  std::vector<ExplorerTagRow> found;  // its hits so far
  std::size_t next = 0;               // its next listed tag
};

// Brings the hits on by at most `max_tags` listed tags for the query (trimmed and case-folded);
// answers whether `rows` are the hits of the App as it is now. An empty query has none, at once.
bool explorer_tag_hits_step(ExplorerTagHits& hits, const App& app, std::string_view query, std::size_t max_tags);

}  // namespace korvel
