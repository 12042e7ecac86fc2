/*
 * Keeps the tag search going over several frames by comparing a snapshot of its inputs with the
 * one the walk began from. A changed snapshot restarts the walk, and finished hits replace the
 * shown ones in one move.
 */
#include "frame/explorer/explorer_tag_hits.hpp"

#include <algorithm>
#include <span>
#include <utility>

#include "app.hpp"

namespace korvel {
namespace {

// The listed tags are compared by address, size and revision, not tag by tag, which keeps the
// per-frame check short.
ExplorerTagHits::Source source_now(const App& app, std::string_view query,
                                   const std::vector<fusion::ListedTag>& listed) {
  ExplorerTagHits::Source s;
  s.query = std::string(query);
  const TagList& tags = app.project.project.tags;
  s.tags_revision = tags.revision();
  s.tags_size = tags.size();
  s.listed = listed.data();
  s.listed_size = listed.size();
  for (const auto& fe : app.registry.front_ends) {
    const auto choice = fe->notation_choice();
    s.notations.push_back(choice ? choice->current : std::string());
  }
  for (const auto& c : app.registry.entries) s.connections.emplace_back(c.id, c.name, c.status);
  return s;
}

}  // namespace

bool explorer_tag_hits_step(ExplorerTagHits& hits, const App& app, std::string_view query, std::size_t max_tags) {
  if (query.empty()) {
    hits = {};
    return true;
  }
  const std::vector<fusion::ListedTag>& listed = fusion::project_tags_connection_check(app);
  ExplorerTagHits::Source now = source_now(app, query, listed);
  // Hits of one step are made again each time: a small project's read the front ends' address
  // texts as they are now, whatever changed in them; a large one's stand until a change above.
  if (hits.shown == now && listed.size() > max_tags) {
    // The inputs are back to those of the shown hits, so a half-done walk for others is dropped.
    hits.walking.reset();
    hits.found.clear();
    return true;
  }
  if (hits.walking != now) {
    hits.walking = std::move(now);
    hits.found.clear();
    hits.next = 0;
  }
  // At least one tag a step, so a walk always ends. With 5000 tags and 2048 a step, it stops at
  // 2048, 4096 and 5000.
  const std::size_t until = std::min(listed.size(), hits.next + std::max<std::size_t>(max_tags, 1));
  ExplorerTagRows walk{&app, std::span(listed).first(until), query, hits.next};
  while (auto row = explorer_tag_rows(walk)) hits.found.push_back(std::move(*row));
  hits.next = walk.next;
  if (hits.next < listed.size()) return false;
  hits.rows = std::move(hits.found);
  hits.found.clear();
  hits.shown = std::move(hits.walking);
  hits.walking.reset();
  return true;
}

}  // namespace korvel
