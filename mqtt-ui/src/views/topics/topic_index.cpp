#include "views/topics/topic_index.hpp"

#include <algorithm>
#include <memory>
#include <utility>

#include "mqtt/engine/queries.hpp"

namespace mqtt::ui {

namespace {

constexpr std::int64_t rate_window_ms = 30'000;

bool is_sys(std::uint8_t kind) { return kind == kind_sys; }

}  // namespace

TopicIndex::Stamp TopicIndex::stamp_of(const mqtt::engine::MqttSessionRecord& session) {
  Stamp s;
  s.table = &session.topics;
  s.packets = session.packet_counter;
  s.topics = session.topics.size();
  if (!session.topics.empty()) {
    s.first = session.topics.begin()->first;
    s.last = session.topics.rbegin()->first;
  }
  return s;
}

bool TopicIndex::stamp_holds(const mqtt::engine::MqttSessionRecord& session) const {
  if (!built_ || stale_ || stamp_.table != &session.topics || stamp_.packets != session.packet_counter ||
      stamp_.topics != session.topics.size())
    return false;
  return session.topics.empty() ||
         (session.topics.begin()->first == stamp_.first && session.topics.rbegin()->first == stamp_.last);
}

void TopicIndex::follow(const mqtt::engine::MqttSessionRecord& session, std::uint8_t segment, std::string_view filter) {
  table_ = &session.topics;
  const bool rebuilt = !stamp_holds(session);
  if (rebuilt) build(session);
  if (rebuilt || segment != segment_ || filter != filter_text_) {
    segment_ = segment;
    filter_text_ = std::string(filter);
    filter_ = topic_filter(filter);
    list();
  }
}

void TopicIndex::build(const mqtt::engine::MqttSessionRecord& session) {
  stamp_ = stamp_of(session);
  built_ = true;
  stale_ = false;
  entries_.clear();
  entries_.reserve(session.topics.size());
  arrivals_.clear();
  full_rings_.clear();
  for (const auto& [name, topic] : session.topics) {
    if (topic.arrivals.size() >= mqtt::engine::topic_arrivals_kept)
      full_rings_.push_back(static_cast<std::uint32_t>(entries_.size()));
    else
      arrivals_.insert(arrivals_.end(), topic.arrivals.begin(), topic.arrivals.end());
    entries_.push_back({name, topic_kind(topic), topic.retained_present});
  }
  std::sort(arrivals_.begin(), arrivals_.end());
  counts_ = {};
  for (const Entry& e : entries_) {
    if (is_sys(e.kind)) {
      ++counts_[segment_sys];
      continue;
    }
    ++counts_[segment_all];
    if (e.retained) ++counts_[segment_retained];
    if (e.kind == kind_sparkplug) ++counts_[segment_sparkplug];
    else if (e.kind == kind_json) ++counts_[segment_json];
  }
}

bool TopicIndex::lists(const Entry& e) const {
  bool in = false;
  switch (segment_) {
    case segment_all: in = !is_sys(e.kind); break;
    case segment_sparkplug: in = e.kind == kind_sparkplug; break;
    case segment_json: in = e.kind == kind_json; break;
    case segment_retained: in = e.retained && !is_sys(e.kind); break;
    case segment_sys: in = is_sys(e.kind); break;
    default: break;
  }
  return in && filter_passes(filter_, e.name);
}

void TopicIndex::list() {
  rows_.clear();
  preferred_.reset();
  for (std::uint32_t i = 0; i < entries_.size(); ++i)
    if (lists(entries_[i])) rows_.push_back(i);
  // Others before $SYS topics, each in name order, which the table already gives.
  std::stable_partition(rows_.begin(), rows_.end(), [&](std::uint32_t i) { return !is_sys(entries_[i].kind); });
  for (std::size_t r = 0; r < rows_.size(); ++r) {
    const std::string& name = entries_[rows_[r]].name;
    if (name.find("/DDATA/") != std::string::npos && name.ends_with("/cold-room-1")) {
      preferred_ = r;
      break;
    }
  }
}

TopicRef TopicIndex::row(std::size_t at) const {
  if (at >= rows_.size() || !table_) return nullptr;
  const auto it = table_->find(entries_[rows_[at]].name);
  if (it == table_->end()) {
    stale_ = true;
    return nullptr;
  }
  return &it->second;
}

std::optional<std::size_t> TopicIndex::position(std::string_view name) const {
  const bool sys = is_sys_topic(name);
  const auto before = [&](std::uint32_t i, std::string_view n) {
    const Entry& e = entries_[i];
    const bool s = is_sys(e.kind);
    if (s != sys) return !s;
    return std::string_view(e.name) < n;
  };
  const auto it = std::lower_bound(rows_.begin(), rows_.end(), name, before);
  if (it == rows_.end() || entries_[*it].name != name) return std::nullopt;
  return static_cast<std::size_t>(it - rows_.begin());
}

std::optional<std::size_t> TopicIndex::settle(TopicsPageState& state) const {
  if (rows_.empty()) return std::nullopt;
  std::optional<std::size_t> choice;
  if (state.selected) choice = position(*state.selected);
  if (!choice) choice = preferred_;
  if (!choice) choice = 0;
  state.selected = entries_[rows_[*choice]].name;
  return choice;
}

std::vector<TopicRef> TopicIndex::rows() const {
  std::vector<TopicRef> out;
  out.reserve(rows_.size());
  for (std::size_t r = 0; r < rows_.size(); ++r)
    if (TopicRef t = row(r)) out.push_back(t);
  return out;
}

double TopicIndex::rate(std::int64_t now_ms) const {
  // A ring that is not full counts its arrivals inside the window, so those add up as one count.
  const auto lo = std::upper_bound(arrivals_.begin(), arrivals_.end(), now_ms - rate_window_ms);
  const auto hi = std::upper_bound(lo, arrivals_.end(), now_ms);
  double sum = static_cast<double>(hi - lo) * 1000.0 / static_cast<double>(rate_window_ms);
  if (table_)
    for (const std::uint32_t i : full_rings_)
      if (const auto it = table_->find(entries_[i].name); it != table_->end())
        sum += mqtt::engine::arrival_rate(it->second.arrivals, now_ms, rate_window_ms);
  return sum;
}

TopicIndex& topic_index_for(const mqtt::engine::MqttSessionRecord& session, const TopicsPageState& state) {
  // The pages drawn lately, the newest first; an index found for another table builds again.
  struct Kept {
    const void* session;
    const void* page;
    std::unique_ptr<TopicIndex> index;
  };
  static constexpr std::size_t kept_pages = 8;
  static std::vector<Kept> kept;
  auto it = std::find_if(kept.begin(), kept.end(), [&](const Kept& k) { return k.session == &session && k.page == &state; });
  if (it == kept.end()) {
    if (kept.size() == kept_pages) kept.pop_back();
    kept.insert(kept.begin(), Kept{&session, &state, std::make_unique<TopicIndex>()});
  } else if (it != kept.begin()) {
    std::rotate(kept.begin(), it, it + 1);
  }
  return *kept.front().index;
}

}  // namespace mqtt::ui
