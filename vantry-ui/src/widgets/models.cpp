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
  e.label_len = ll.size();
  e.search_text = ll + " " + korv::fold_case(detail);
  e.label = std::move(label);
  e.detail = std::move(detail);
  e.group = std::move(group);
  return e;
}

void palette_also_found_by(PaletteItem& item, std::string_view name) {
  item.search_text += ' ';
  korv::append_fold_case(item.search_text, name);
}

namespace {

// The sort key of a match: the group's position, then the rank (highest first), then the entry.
constexpr std::uint64_t match_key(std::size_t group, std::uint8_t rank, std::size_t entry) {
  return (static_cast<std::uint64_t>(group) << 42) | (static_cast<std::uint64_t>(3 - rank) << 40) |
         static_cast<std::uint64_t>(entry);
}

}  // namespace

void palette_match(PaletteState& m, std::string_view query, const std::vector<PaletteItem>& entries) {
  // The normalised query and its words, in the state's own storage.
  m.norm_query.clear();
  korv::append_fold_case(m.norm_query, korv::text::trim_white_space(query));
  m.matches.clear();
  m.groups.clear();
  m.words.clear();
  const std::string_view q = m.norm_query;
  {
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
      pos += c.length > 0 ? c.length : 1;
    }
    if (start != std::string_view::npos) m.words.emplace_back(start, q.size() - start);
  }

  // Filtering and ranking.
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const auto& e = entries[i];
    std::uint8_t rank = 0;
    if (q.empty()) {
      if (e.search_only) continue;
      if (std::find(m.empty_query_groups.begin(), m.empty_query_groups.end(), e.group) == m.empty_query_groups.end())
        continue;
      rank = 3;
    } else {
      const std::string_view text = e.search_text;
      bool all = true;
      for (const auto& [at, len] : m.words) {
        if (text.find(q.substr(at, len)) == std::string_view::npos) {
          all = false;
          break;
        }
      }
      if (!all) continue;
      const std::string_view ll = text.substr(0, std::min(e.label_len, text.size()));
      if (ll.starts_with(q)) rank = 3;
      else if (ll.find(q) != std::string_view::npos) rank = 2;
      else rank = 1;
    }
    m.matches.emplace_back(i, rank);
    auto g = std::find_if(m.groups.begin(), m.groups.end(), [&](const auto& p) { return p.first == e.group; });
    if (g == m.groups.end()) m.groups.emplace_back(e.group, rank);
    else g->second = std::max(g->second, rank);
  }

  // Groups by best rank, stable (insertion sort: few groups, no buffer).
  if (!q.empty() && m.groups.size() >= 2) {
    for (std::size_t k = 1; k < m.groups.size(); ++k) {
      auto item = m.groups[k];
      std::size_t j = k;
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
      while (pos < m.groups.size() && m.groups[pos].first != entries[entry].group) ++pos;
      m.order.push_back(match_key(pos, rank, entry));
    }
    std::sort(m.order.begin(), m.order.end());
    for (std::size_t k = 0; k < m.order.size(); ++k) {
      const std::uint64_t key = m.order[k];
      m.matches[k] = {static_cast<std::size_t>(key & ((std::uint64_t{1} << 40) - 1)),
                      static_cast<std::uint8_t>(3 - ((key >> 40) & 3))};
    }
  }

  // At most max_per_group rows a group, closed up in place.
  std::size_t out = 0, run = 0;
  for (std::size_t k = 0; k < m.matches.size(); ++k) {
    if (k == 0 || entries[m.matches[k].first].group != entries[m.matches[k - 1].first].group) run = 0;
    if (run < m.max_per_group) m.matches[out++] = m.matches[k];
    ++run;
  }
  m.matches.resize(out);
}

std::optional<std::size_t> palette_keys(PaletteState& m, const PaletteKeys& k) {
  std::size_t n = m.matches.size();
  if (n > 0) {
    if (k.down) m.selected = (m.selected + 1) % n;
    if (k.up) m.selected = (m.selected + n - 1) % n;
    if (k.home) m.selected = 0;
    if (k.end) m.selected = n - 1;
  }
  m.selected = std::min(m.selected, n > 0 ? n - 1 : 0);
  if (k.enter && m.selected < n) return m.matches[m.selected].first;
  return std::nullopt;
}

std::string palette_no_match_text(std::string_view pattern, std::string_view query) {
  std::string out;
  for (std::size_t i = 0; i < pattern.size();) {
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
  return ll.size() == label.size() ? ll.find(norm_query) : std::string::npos;
}

bool palette_highlightable(std::string_view label, std::string_view norm_query) {
  return palette_highlight_at(label, norm_query) != std::string::npos;
}

float palette_width(float content_width) {
  return std::min(round_to_32nd_pure(content_width) - 32.0f, 640.0f) - 2.0f;
}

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
  if (r <= -kToastExit) return {ToastPhase::ended, 0};
  if (e < kToastEnter) return {ToastPhase::entering, css_ease(e / kToastEnter)};
  if (r < 0) return {ToastPhase::leaving, 1 - css_ease(0.5 * (e - kToastVisible) / kToastExit)};
  return {ToastPhase::shown, 1};
}

float inspector_clamp_width(float width) {
  if (!std::isfinite(width)) return kInspectorDefault;
  return std::round(std::clamp(width, kInspectorMin, kInspectorMax));
}

std::string record_chip_label(std::uint64_t s) {
  std::string mins = std::to_string(s / 60);
  if (mins.size() < 2) mins.insert(0, 2 - mins.size(), '0');
  std::string secs = std::to_string(s % 60);
  if (secs.size() < 2) secs.insert(0, "0");
  return "REC " + mins + ":" + secs;
}

}  // namespace vantry
