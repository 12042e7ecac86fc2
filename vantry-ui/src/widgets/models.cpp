/*
 * Computes what several widgets show and how large they are, without drawing anything. The palette
 * functions share a PaletteState: palette_match turns the query into norm_query, words, groups and
 * matches, and palette_source_step searches a source for that norm_query in steps, after which
 * palette_match must run again to list what was found. palette_keys moves the selection over the
 * matches, and palette_entry turns a match's index into its item. The other functions work from
 * their arguments alone.
 */
#include "vantry/models.hpp"

#include <algorithm>
#include <cmath>

#include "korv/text/fold_case.hpp"
#include "korv/text/unicode.hpp"

namespace vantry {

static float round_to_32nd_pure(float v) { return std::round(v * 32.0f) / 32.0f; }

PaletteItem palette_item(std::string group, std::string glyph, std::string label, std::string detail,
                         std::optional<std::string> shortcut) {
  PaletteItem e;
  e.glyph = std::move(glyph);
  e.shortcut = std::move(shortcut);
  // Matched caseless under the one folding rule of every search.
  std::string ll = korv::fold_case(label);
  // This is the folded label's length in bytes, which may differ from the label's own; match_rank
  // uses it to tell label from detail in search_text.
  e.label_len = ll.size();
  e.search_text = ll + " " + korv::fold_case(detail);
  e.label = std::move(label);
  e.detail = std::move(detail);
  e.group = std::move(group);
  return e;
}

void palette_also_found_by(PaletteItem& item, std::string_view name) {
  // The name lands beyond label_len, so a query found only there ranks 1.
  item.search_text += ' ';
  korv::append_fold_case(item.search_text, name);
}

namespace {

// The sort key of a match: the group's position, then the rank (highest first), then the entry.
constexpr std::uint64_t match_key(std::size_t group, std::uint8_t rank, std::size_t entry) {
  // Rank is stored reversed so that ascending order puts the best first: in one group, rank 3
  // stores 0 and rank 1 stores 2. The entry must stay below 2^40 and the rank within 0 to 3, or
  // the fields would overlap.
  return (static_cast<std::uint64_t>(group) << 42) | (static_cast<std::uint64_t>(3 - rank) << 40) |
         static_cast<std::uint64_t>(entry);
}

bool listed_in(const std::vector<std::string>& groups, std::string_view group) {
  return std::find(groups.begin(), groups.end(), group) != groups.end();
}

// The rank of an entry's search text for a query that is not empty: 3 when the folded label
// starts with it, 2 when the label holds it, 1 when the text holds each of its words, else 0.
std::uint8_t match_rank(const PaletteState& m, std::string_view text, std::size_t label_len) {
  const std::string_view q = m.norm_query;
  // Words may stand anywhere and in any order: the query "file open" gives the label "open file"
  // rank 1, since both words are there but the phrase is not.
  for (const auto& [at, len] : m.words)
    if (text.find(q.substr(at, len)) == std::string_view::npos) return 0;
  const std::string_view ll = text.substr(0, std::min(label_len, text.size()));
  if (ll.starts_with(q)) return 3;
  if (ll.find(q) != std::string_view::npos) return 2;
  return 1;
}

// Where the source's entries stand among the built ones, and how many there are.
struct Layout {
  // Indexes run over both kinds as one list. With 5 built entries, at 2 and count 3, indexes 2 to
  // 4 are the source's and index 6 is built entry 3. Without a source, count is 0 and indexes
  // equal built positions.
  std::size_t at, count;
  Layout(const std::vector<PaletteItem>& entries, const PaletteSource* source)
      : at(source ? std::min(source->position, entries.size()) : entries.size()), count(source ? source->count : 0) {}
  // The order of the tests matters: index - at is unsigned and would wrap for an index before the
  // block.
  bool from_source(std::size_t index) const { return index >= at && index - at < count; }
  std::size_t built(std::size_t index) const { return index < at ? index : index - count; }
};

const std::string& group_of(const std::vector<PaletteItem>& entries, const PaletteSource* source, const Layout& l,
                            std::size_t index) {
  return l.from_source(index) ? source->group : entries[l.built(index)].group;
}

}  // namespace

void palette_match(PaletteState& m, std::string_view query, const std::vector<PaletteItem>& entries,
                   const PaletteSource* source) {
  // The normalised query and its words, in the state's own storage.
  m.norm_query.clear();
  korv::append_fold_case(m.norm_query, korv::text::trim_white_space(query));
  m.matches.clear();
  m.groups.clear();
  m.words.clear();
  const std::string_view q = m.norm_query;
  {
    // Words are stored as offset and length in norm_query, so "open  file" with two spaces gives
    // (0, 4) and (6, 4). start is npos between words.
    std::size_t start = std::string_view::npos;
    for (std::size_t pos = 0; pos < q.size();) {
      const auto c = korv::text::decode_utf8_at(q, pos);
      const bool ws = c.valid && korv::text::is_white_space(c.code);
      if (ws && start != std::string_view::npos) {
        m.words.emplace_back(start, pos - start);
        start = std::string_view::npos;
      } else if (!ws && start == std::string_view::npos) {
        start = pos;
      }
      // Stepping at least one byte makes the loop end even if decoding reports a length of 0.
      pos += c.length > 0 ? c.length : 1;
    }
    if (start != std::string_view::npos) m.words.emplace_back(start, q.size() - start);
  }

  // Filtering and ranking, in entry order.
  const Layout layout(entries, source);
  // Groups are noted in the order first met, each with the best rank among its matches; the limit
  // on rows comes later.
  const auto add = [&](std::size_t index, std::string_view group, std::uint8_t rank) {
    m.matches.emplace_back(index, rank);
    auto g = std::find_if(m.groups.begin(), m.groups.end(), [&](const auto& p) { return p.first == group; });
    if (g == m.groups.end()) m.groups.emplace_back(group, rank);
    else g->second = std::max(g->second, rank);
  };
  // Called once for the entries before the source's block and once for those after, so that groups
  // are first met in list order. Later entries have their index shifted by the block's size.
  const auto built = [&](std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
      const auto& e = entries[i];
      std::uint8_t rank = 0;
      if (q.empty()) {
        if (e.search_only || !listed_in(m.empty_query_groups, e.group)) continue;
        rank = 3;
      } else {
        rank = match_rank(m, e.search_text, e.label_len);
        if (rank == 0) continue;
      }
      add(i < layout.at ? i : i + layout.count, e.group, rank);
    }
  };
  built(0, layout.at);
  if (source != nullptr) {
    if (q.empty()) {
      // The first entries there are, when the group is listed without a query.
      if (listed_in(m.empty_query_groups, source->group)) {
        std::size_t shown = 0;
        // Entries the source gives no text for do not count towards the limit, so this may look at
        // more than max_per_group of them.
        for (std::size_t e = 0; e < source->count && shown < m.max_per_group; ++e) {
          if (!source->search(e, m.source.text)) continue;
          add(layout.at + e, source->group, 3);
          ++shown;
        }
      }
    } else {
      // Those of the last walk, which stand until the walk for this query ends.
      for (const auto& [e, rank] : m.source.shown) add(layout.at + e, source->group, rank);
    }
  }
  built(layout.at, entries.size());

  // Groups by best rank, stable (insertion sort: few groups, no buffer).
  if (!q.empty() && m.groups.size() >= 2) {
    for (std::size_t k = 1; k < m.groups.size(); ++k) {
      auto item = m.groups[k];
      std::size_t j = k;
      // The strict comparison leaves equal ranks in the order first met: ranks 2, 3, 2 become 3,
      // 2, 2 without swapping the two 2s.
      while (j > 0 && m.groups[j - 1].second < item.second) {
        m.groups[j] = m.groups[j - 1];
        --j;
      }
      m.groups[j] = item;
    }
  }

  // Matches by group position, rank and entry; the keys are unique, so the order is total.
  if (m.matches.size() >= 2) {
    m.order.clear();
    for (const auto& [entry, rank] : m.matches) {
      std::size_t pos = 0;
      const std::string& group = group_of(entries, source, layout, entry);
      while (pos < m.groups.size() && m.groups[pos].first != group) ++pos;
      m.order.push_back(match_key(pos, rank, entry));
    }
    std::sort(m.order.begin(), m.order.end());
    for (std::size_t k = 0; k < m.order.size(); ++k) {
      const std::uint64_t key = m.order[k];
      // The key holds all of the pair, so entry and rank are unpacked from it and the old pairs
      // can be overwritten.
      m.matches[k] = {static_cast<std::size_t>(key & ((std::uint64_t{1} << 40) - 1)),
                      static_cast<std::uint8_t>(3 - ((key >> 40) & 3))};
    }
  }

  // At most max_per_group rows a group, closed up in place.
  std::size_t out = 0, run = 0;
  // Sorting has put each group's matches side by side, best first, so counting the run is enough.
  // out never passes k, so matches[k - 1] is still unchanged when it is compared.
  for (std::size_t k = 0; k < m.matches.size(); ++k) {
    if (k == 0 || group_of(entries, source, layout, m.matches[k].first) !=
                      group_of(entries, source, layout, m.matches[k - 1].first))
      run = 0;
    if (run < m.max_per_group) m.matches[out++] = m.matches[k];
    ++run;
  }
  m.matches.resize(out);

  // The source's rows, built once each while they stay shown.
  if (source != nullptr) {
    auto& items = m.source.items;
    const auto shown = [&](std::size_t e) {
      return std::any_of(m.matches.begin(), m.matches.end(), [&](const auto& x) { return x.first == layout.at + e; });
    };
    // Items are kept by the source's own entry number. Rows no longer matched go first, then only
    // new ones are built; palette_entry finds source rows nowhere else, so items must follow every
    // change of matches.
    std::erase_if(items, [&](const auto& it) { return !shown(it.first); });
    for (const auto& [index, rank] : m.matches) {
      if (!layout.from_source(index)) continue;
      const std::size_t e = index - layout.at;
      if (std::none_of(items.begin(), items.end(), [&](const auto& it) { return it.first == e; }))
        items.emplace_back(e, source->item(e));
    }
  }
}

// Searches up to max_entries more entries, at least one, and returns true when no walk is left to
// do. Progress lives in the state between calls, and a changed query starts again from entry 0.
// The matches are not touched here.
bool palette_source_step(PaletteState& m, const PaletteSource& source, std::size_t max_entries) {
  const std::string_view q = m.norm_query;
  auto& w = m.source;
  // Going back to the query whose results are already held needs no walk, so a half-done one for
  // another query is dropped.
  if (q.empty() || (w.shown_query && *w.shown_query == q)) {
    w.query.reset();
    return true;
  }
  if (!w.query || *w.query != q) {
    w.query = std::string(q);
    w.next = 0;
    for (auto& b : w.best) b.clear();
  }
  // Each rank keeps its first max_per_group entries: the rows the group can show are among
  // them. Once the best rank has them all, no later entry can take a row.
  auto& top = w.best[2];
  const std::size_t end = std::min(source.count, w.next + std::max<std::size_t>(max_entries, 1));
  for (; w.next < end && top.size() < m.max_per_group; ++w.next) {
    const auto label_len = source.search(w.next, w.text);
    if (!label_len) continue;
    const std::uint8_t rank = match_rank(m, w.text, *label_len);
    if (rank == 0) continue;
    // Ranks 1 to 3 use slots 0 to 2, which is why the early stop above watches best[2].
    auto& b = w.best[rank - 1];
    if (b.size() < m.max_per_group) b.emplace_back(w.next, rank);
  }
  if (top.size() >= m.max_per_group) w.next = source.count;
  if (w.next < source.count) return false;
  w.shown.clear();
  for (int r = 2; r >= 0; --r) w.shown.insert(w.shown.end(), w.best[r].begin(), w.best[r].end());
  // The query is recorded together with its results, so palette_source_walking stays true until
  // both belong to the current query. A moved-from optional still holds a value, hence the reset.
  w.shown_query = std::move(w.query);
  w.query.reset();
  return true;
}

// Compares queries rather than progress, so it is true even before the first step. It cannot tell
// whether there is a source; the caller checks that.
bool palette_source_walking(const PaletteState& m) {
  return !m.norm_query.empty() && !(m.source.shown_query && *m.source.shown_query == m.norm_query);
}

const PaletteItem& palette_entry(const PaletteState& m, const std::vector<PaletteItem>& entries,
                                 const PaletteSource* source, std::size_t index) {
  // Stands in for an index that has no built entry or kept source row, so the returned reference
  // always refers to an item.
  static const PaletteItem none;
  const Layout layout(entries, source);
  if (!layout.from_source(index)) {
    const std::size_t i = layout.built(index);
    return i < entries.size() ? entries[i] : none;
  }
  for (const auto& [e, item] : m.source.items)
    if (e == index - layout.at) return item;
  return none;
}

std::optional<std::size_t> palette_keys(PaletteState& m, const PaletteKeys& k) {
  std::size_t n = m.matches.size();
  if (n > 0) {
    if (k.down) m.selected = (m.selected + 1) % n;
    // Adding n first keeps the unsigned value from going below zero: with 5 matches, up from 0
    // gives 4.
    if (k.up) m.selected = (m.selected + n - 1) % n;
    if (k.home) m.selected = 0;
    if (k.end) m.selected = n - 1;
  }
  // The matches may have shrunk since the last call, so the selection is pulled back into range
  // before enter reads it. The result is the entry's index, not its row.
  m.selected = std::min(m.selected, n > 0 ? n - 1 : 0);
  if (k.enter && m.selected < n) return m.matches[m.selected].first;
  return std::nullopt;
}

std::string palette_no_match_text(std::string_view pattern, std::string_view query) {
  std::string out;
  for (std::size_t i = 0; i < pattern.size();) {
    // The inserted query is not scanned again, so braces typed by the user stay as they are.
    if (pattern.compare(i, 2, "{}") == 0) {
      out += query;
      i += 2;
    } else {
      out += pattern[i++];
    }
  }
  return out;
}

std::size_t palette_highlight_at(std::string_view label, std::string_view norm_query) {
  if (norm_query.empty()) return std::string::npos;
  std::string ll = korv::fold_case(label);
  // The offset is used to cut the label itself, so it is given only when folding kept the byte
  // length.
  return ll.size() == label.size() ? ll.find(norm_query) : std::string::npos;
}

bool palette_highlightable(std::string_view label, std::string_view norm_query) {
  return palette_highlight_at(label, norm_query) != std::string::npos;
}

float palette_width(float content_width) {
  // A content width of 1000 gives 640 - 2 = 638, and 500 gives 468 - 2 = 466. The box adds the 2
  // back for its border.
  return std::min(round_to_32nd_pure(content_width) - 32.0f, 640.0f) - 2.0f;
}

// Fits items between left and right, less 16 in all and 2 between neighbours. Leftover room goes
// to the first spacer; an overflow is taken from the shrinkable items, lowest priority number
// first.
std::vector<float> status_fit(const std::vector<FitItem>& items, float left, float right) {
  std::vector<float> w;
  for (const auto& it : items) w.push_back(it.natural);
  float A = (right - left) - 16;
  float N = 0;
  for (float x : w) N += x;
  if (!items.empty()) N += 2.0f * (items.size() - 1);
  if (A >= N) {
    for (std::size_t i = 0; i < items.size(); ++i)
      if (items[i].spacer) {
        w[i] = A - N;
        break;
      }
    return w;
  }
  float O = N - A;
  std::vector<std::uint8_t> prios;
  for (const auto& it : items)
    if (it.shrink) prios.push_back(it.shrink->second);
  std::sort(prios.begin(), prios.end());
  prios.erase(std::unique(prios.begin(), prios.end()), prios.end());
  for (auto p : prios) {
    if (O <= 0) break;
    float S = 0;
    for (std::size_t i = 0; i < items.size(); ++i)
      if (items[i].shrink && items[i].shrink->second == p) S += std::max(w[i] - items[i].shrink->first, 0.0f);
    if (S <= 0) continue;
    float cut = std::min(O, S);
    for (std::size_t i = 0; i < items.size(); ++i)
      if (items[i].shrink && items[i].shrink->second == p) {
        float slack = std::max(w[i] - items[i].shrink->first, 0.0f);
        // Each item gives in proportion to its slack above its minimum: slacks of 30 and 10 with
        // 20 to cut lose 15 and 5. If the last priority is used up too, the widths stay wider than
        // the room.
        w[i] -= slack * cut / S;
      }
    O -= cut;
  }
  return w;
}

WelcomeLayout kit_welcome_layout(float avail, float window_width, std::size_t start, std::size_t connect, float tips) {
  WelcomeLayout l{};
  l.content_width = std::min(std::max(avail - 48, 0.0f), 760.0f);
  l.two_columns = window_width >= 960;
  l.gap = l.two_columns ? 48 : 28;
  l.column_width = l.two_columns ? (l.content_width - 48) / 2 : l.content_width;
  // An empty connect list still takes one row. With 3 start rows and no connect rows, two columns
  // need 3 * 34 = 102, while stacked lists need 4 * 34 + 53.4 = 189.4.
  float c = static_cast<float>(std::max<std::size_t>(connect, 1));
  l.lists_height = l.two_columns ? std::max(static_cast<float>(start), c) * 34
                                 : (static_cast<float>(start) + c) * 34 + 28 + 25.4f;
  l.total_height = tips + 47.25f + l.gap + 25.4f + l.lists_height + l.gap + 17;
  return l;
}

float toast_height(std::optional<float> detail_height) {
  if (!detail_height) return 40;
  return std::floor(*detail_height + 42.85f);
}

double css_ease(double t) {
  t = std::clamp(t, 0.0, 1.0);
  auto bez = [](double a, double b, double s) {
    double u = 1 - s;
    return 3 * u * u * s * a + 3 * u * s * s * b + s * s * s;
  };
  // The curve gives time and progress from a common parameter. Time rises with it, so 20 halvings
  // narrow down the parameter for t to about a millionth, and the progress is read there.
  double lo = 0, hi = 1;
  for (int i = 0; i < 20; ++i) {
    double mid = (lo + hi) / 2;
    if (bez(0.25, 0.25, mid) < t) lo = mid;
    else hi = mid;
  }
  return bez(0.1, 1.0, (lo + hi) / 2);
}

ToastFrame toast_progress(double e) {
  double r = kToastVisible - e;
  // r turns negative once the visible time is over, and the exit runs on for kToastExit after
  // that. Testing for the end first keeps a finished toast from counting as leaving.
  if (r <= -kToastExit) return {ToastPhase::ended, 0};
  if (e < kToastEnter) return {ToastPhase::entering, css_ease(e / kToastEnter)};
  if (r < 0) return {ToastPhase::leaving, 1 - css_ease(0.5 * (e - kToastVisible) / kToastExit)};
  return {ToastPhase::shown, 1};
}

float inspector_clamp_width(float width) {
  // clamp would let a NaN through and turn an infinity into one of the limits.
  if (!std::isfinite(width)) return kInspectorDefault;
  return std::round(std::clamp(width, kInspectorMin, kInspectorMax));
}

std::string record_chip_label(std::uint64_t s) {
  // Minutes are padded to two digits but never carried into hours: 75 gives "REC 01:15" and 6000
  // gives "REC 100:00".
  std::string mins = std::to_string(s / 60);
  if (mins.size() < 2) mins.insert(0, 2 - mins.size(), '0');
  std::string secs = std::to_string(s % 60);
  if (secs.size() < 2) secs.insert(0, "0");
  return "REC " + mins + ":" + secs;
}

}  // namespace vantry
