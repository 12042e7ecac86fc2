/*
 * Keeps a compact copy of the topic table so a frame need not walk it all. `follow` must run
 * before the readers: it compares a stamp of the session with the saved one, then keeps what it
 * has, renews the touched topics or builds anew. `entries_` holds one record per topic, and
 * `rows_`, `by_name_` and `full_rings_` refer to it by index, so they are valid only until the
 * next build. Readers go back to the table by name and hold no pointers to its topics; one that
 * misses a topic marks the index stale.
 */
#include "views/topics/topic_index.hpp"

#include <algorithm>
#include <memory>
#include <utility>

#include "mqtt/engine/queries.hpp"

namespace mqtt::ui {

namespace {

bool is_sys(std::uint8_t kind) { return kind == kind_sys; }

// Both parts must match: "a/DDATA/n/cold-room-1" passes, the same path with DBIRTH does not.
bool preferred_name(std::string_view name) {
  return name.find("/DDATA/") != std::string_view::npos && name.ends_with("/cold-room-1");
}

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

// The cheap tests come first, and the end names are compared only when the sizes agree. A stale
// mark fails the test even when the stamp is equal.
bool TopicIndex::stamp_holds(const mqtt::engine::MqttSessionRecord& session) const {
  if (!built_ || stale_ || stamp_.table != &session.topics || stamp_.packets != session.packet_counter ||
      stamp_.topics != session.topics.size())
    return false;
  return session.topics.empty() ||
         (session.topics.begin()->first == stamp_.first && session.topics.rbegin()->first == stamp_.last);
}

void TopicIndex::follow(const mqtt::engine::MqttSessionRecord& session, std::uint8_t segment, std::string_view filter) {
  // Set before anything else because `gather_arrivals` and the readers look topics up through it.
  table_ = &session.topics;
  const bool changed = segment != segment_ || filter != filter_text_;
  if (changed) {
    segment_ = segment;
    filter_text_ = std::string(filter);
    filter_ = topic_filter(filter);
  }
  if (!stamp_holds(session)) {
    // A changed segment or filter rules out catching up, since `rows_` was listed under the old
    // one and single edits would mix the two. If catching up stops partway, the build discards its
    // partial work.
    if (changed || !catch_up(session)) {
      build(session);
      list();
    }
    stamp_ = stamp_of(session);
  } else if (changed) {
    // The table is the same, so only the listing is redone; counts and arrivals do not depend on
    // segment or filter.
    list();
  }
}

// Called with 1 to add and -1 to take away. The cast turns -1 into the largest 64-bit value, and
// unsigned addition wraps, so 5 becomes 4. A $SYS topic counts in its own segment alone, while a
// retained JSON topic counts under all, retained and JSON.
void TopicIndex::count(const Entry& e, int by) {
  const auto add = [&](std::uint8_t segment) { counts_[segment] += static_cast<std::uint64_t>(by); };
  if (is_sys(e.kind)) {
    add(segment_sys);
    return;
  }
  add(segment_all);
  if (e.retained) add(segment_retained);
  if (e.kind == kind_sparkplug) add(segment_sparkplug);
  else if (e.kind == kind_json) add(segment_json);
}

// Reads the rings afresh and splits them: those below the limit are pooled in one list, full ones
// are remembered by index for `rate` to handle singly.
void TopicIndex::gather_arrivals() {
  arrivals_.clear();
  full_rings_.clear();
  for (std::uint32_t i = 0; i < entries_.size(); ++i) {
    const auto it = table_->find(entries_[i].name);
    if (it == table_->end()) continue;
    const auto& ring = it->second.arrivals;
    entries_[i].full_ring = ring.size() >= mqtt::engine::topic_arrivals_kept;
    if (entries_[i].full_ring) full_rings_.push_back(i);
    else arrivals_.insert(arrivals_.end(), ring.begin(), ring.end());
  }
  // `rate` finds its window by binary search, which needs this order.
  std::sort(arrivals_.begin(), arrivals_.end());
}

void TopicIndex::build(const mqtt::engine::MqttSessionRecord& session) {
  built_ = true;
  stale_ = false;
  // The keys of `by_name_` are views into these names, so both must be emptied together with no
  // lookup in between.
  entries_.clear();
  by_name_.clear();
  counts_ = {};
  for (const auto& [name, topic] : session.topics) {
    // A deque does not move its elements when it grows at the end, so the name views stay valid; a
    // vector would break them on reallocation.
    Entry& e = entries_.emplace_back(Entry{name, topic_kind(topic), topic.retained_present, topic.messages, false});
    by_name_.emplace(e.name, static_cast<std::uint32_t>(entries_.size() - 1));
    count(e, 1);
  }
  gather_arrivals();
}

bool TopicIndex::catch_up(const mqtt::engine::MqttSessionRecord& session) {
  // The packets recorded since the last look, all of them still in the list, and few beside
  // the table: else building again costs no more.
  const auto& packets = session.packets;
  // The packet list must reach from the first unseen packet to the newest. With a stamp of 100 and
  // a counter of 105, it has to end at 105 and start at 101 or earlier; otherwise a topic could
  // have changed unnoticed.
  if (!built_ || stale_ || stamp_.table != &session.topics || session.packet_counter < stamp_.packets || packets.empty() ||
      packets.back().number != session.packet_counter || packets.front().number > stamp_.packets + 1)
    return false;
  const std::uint64_t fresh = session.packet_counter - stamp_.packets;
  // With 800 entries the limit is 64 + 100, so 164 new packets are still caught up and 165 lead to
  // a build.
  if (fresh == 0 || fresh > 64 + entries_.size() / 8) return false;  // none: the table changed by other means
  std::vector<std::string_view> touched;
  for (auto it = packets.rbegin(); it != packets.rend() && it->number > stamp_.packets; ++it)
    if (it->direction == korv::PacketDirection::received && it->topic) touched.push_back(*it->topic);
  // Sorting brings repeats together so `unique` can drop them, and a busy topic is renewed once,
  // not once per packet.
  std::sort(touched.begin(), touched.end());
  touched.erase(std::unique(touched.begin(), touched.end()), touched.end());
  for (const std::string_view name : touched)
    if (const auto it = session.topics.find(std::string(name)); it != session.topics.end()) renew(it->second);
  // The engine only adds topics; a table that lost some is read again.
  if (by_name_.size() != session.topics.size()) return false;
  // The size alone could match with different names, so the two ends of the table must be known as
  // well.
  return session.topics.empty() ||
         (by_name_.contains(session.topics.begin()->first) && by_name_.contains(session.topics.rbegin()->first));
}

// Looks at one topic of the table again: its kind, flags, place among the rows and arrivals.
void TopicIndex::renew(const mqtt::engine::TopicEntry& topic) {
  const auto found = by_name_.find(topic.name);
  std::uint32_t at = 0;
  bool listed = false;
  if (found == by_name_.end()) {
    // Starts at 0 messages, so that the difference taken further down covers the topic's whole
    // ring.
    Entry& e = entries_.emplace_back(Entry{topic.name, topic_kind(topic), topic.retained_present, 0, false});
    at = static_cast<std::uint32_t>(entries_.size() - 1);
    by_name_.emplace(e.name, at);
  } else {
    at = found->second;
    // Asked before the kind and flag are overwritten, and the old counts are taken off with the
    // old values too; afterwards it would be unknown which segments to reduce.
    listed = lists(entries_[at]);
    count(entries_[at], -1);
    entries_[at].kind = topic_kind(topic);
    entries_[at].retained = topic.retained_present;
  }
  Entry& e = entries_[at];
  count(e, 1);
  const bool lists_now = lists(e);
  if (listed && !lists_now) erase_row(at);
  else if (!listed && lists_now) insert_row(at);

  const auto& ring = topic.arrivals;
  if (ring.size() >= mqtt::engine::topic_arrivals_kept) {
    if (!e.full_ring) gather_arrivals();  // its older arrivals leave the shared count
  } else if (e.full_ring) {
    gather_arrivals();
  } else {
    // A ring that is not full only grows: its newest arrivals join the shared count.
    const std::size_t added = std::min<std::size_t>(ring.size(), static_cast<std::size_t>(topic.messages - e.messages));
    for (auto t = ring.end() - static_cast<std::ptrdiff_t>(added); t != ring.end(); ++t)
      arrivals_.insert(std::upper_bound(arrivals_.begin(), arrivals_.end(), *t), *t);
  }
  e.messages = topic.messages;
}

// This order is shared by the sort in `list` and the search in `insert_row`, and `position`
// repeats it for a bare name; all three must agree or the binary searches miss rows.
bool TopicIndex::before(std::uint32_t a, std::uint32_t b) const {
  const bool sa = is_sys(entries_[a].kind), sb = is_sys(entries_[b].kind);
  if (sa != sb) return !sa;
  return entries_[a].name < entries_[b].name;
}

void TopicIndex::insert_row(std::uint32_t at) {
  const auto it = std::lower_bound(rows_.begin(), rows_.end(), at, [&](std::uint32_t a, std::uint32_t b) { return before(a, b); });
  const auto r = static_cast<std::size_t>(it - rows_.begin());
  rows_.insert(it, at);
  // The shift comes before the comparison. With the preferred row at 3 and a matching row inserted
  // at 3, the old one moves to 4 and the new one, at 3, then wins.
  if (preferred_ && r <= *preferred_) ++*preferred_;
  if (preferred_name(entries_[at].name) && (!preferred_ || r < *preferred_)) preferred_ = r;
}

void TopicIndex::erase_row(std::uint32_t at) {
  // Searched by index, not by order, because the entry's kind has already been updated by the time
  // it is erased.
  const auto it = std::find(rows_.begin(), rows_.end(), at);
  if (it == rows_.end()) return;
  const auto r = static_cast<std::size_t>(it - rows_.begin());
  rows_.erase(it);
  if (!preferred_ || r > *preferred_) return;
  if (r < *preferred_) {
    --*preferred_;
    return;
  }
  preferred_.reset();
  // No row before the erased one matched, so the search for a successor can start at its place.
  for (std::size_t i = r; i < rows_.size(); ++i)
    if (preferred_name(entries_[rows_[i]].name)) {
      preferred_ = i;
      break;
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
    // An unknown segment number lists nothing.
    default: break;
  }
  return in && filter_passes(filter_, e.name);
}

void TopicIndex::list() {
  rows_.clear();
  preferred_.reset();
  for (std::uint32_t i = 0; i < entries_.size(); ++i)
    if (lists(entries_[i])) rows_.push_back(i);
  // Others before $SYS topics, each in name order.
  const auto order = [&](std::uint32_t a, std::uint32_t b) { return before(a, b); };
  // After a build the rows usually come out in order and one pass confirms it; entries appended by
  // `renew` stand behind older names and make the sort necessary.
  if (!std::is_sorted(rows_.begin(), rows_.end(), order)) std::sort(rows_.begin(), rows_.end(), order);
  for (std::size_t r = 0; r < rows_.size(); ++r)
    if (preferred_name(entries_[rows_[r]].name)) {
      preferred_ = r;
      break;
    }
}

TopicRef TopicIndex::row(std::size_t at) const {
  if (at >= rows_.size() || !table_) return nullptr;
  const auto it = table_->find(entries_[rows_[at]].name);
  if (it == table_->end()) {
    // Allowed in a const method because the flag is mutable. It makes the next `follow` fail its
    // stamp test and refuse to catch up, which forces a build.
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
  // The search returns the first row not before the name, which may be another topic, so the name
  // itself is checked.
  if (it == rows_.end() || entries_[*it].name != name) return std::nullopt;
  return static_cast<std::size_t>(it - rows_.begin());
}

// Tries the selected topic, then the preferred row, then the first. The result overwrites the
// selection, so a topic hidden by a filter is not selected again when the filter is cleared. With
// no rows the selection is left alone.
std::optional<std::size_t> TopicIndex::settle(TopicsPageState& state) const {
  if (rows_.empty()) return std::nullopt;
  std::optional<std::size_t> choice;
  if (state.selected) choice = position(*state.selected);
  if (!choice) choice = preferred_;
  if (!choice) choice = 0;
  state.selected = entries_[rows_[*choice]].name;
  return choice;
}

// Can return fewer topics than `size()`, as rows missing from the table are skipped.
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
  // The window excludes its start and includes `now_ms`; later arrivals are left out. With a
  // window of 10000 ms, 25 arrivals would give 2.5 per second.
  const auto hi = std::upper_bound(lo, arrivals_.end(), now_ms);
  double sum = static_cast<double>(hi - lo) * 1000.0 / static_cast<double>(rate_window_ms);
  if (table_)
    for (const std::uint32_t i : full_rings_)
      if (const auto it = table_->find(entries_[i].name); it != table_->end())
        sum += mqtt::engine::arrival_rate(it->second.arrivals, now_ms, rate_window_ms);
  return sum;
}

// Finds the index by the addresses of session and page, which are compared but not dereferenced.
// The list is static and has no lock, so calls must stay on one thread.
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
    // The last slot is the one used longest ago. Dropping it destroys its index, so a returned
    // reference must not be kept across frames; the `unique_ptr` keeps the others in place while
    // slots move.
    if (kept.size() == kept_pages) kept.pop_back();
    kept.insert(kept.begin(), Kept{&session, &state, std::make_unique<TopicIndex>()});
  } else if (it != kept.begin()) {
    // Moves the found slot to the front and keeps the order of the rest: A, B, C with C found
    // becomes C, A, B.
    std::rotate(kept.begin(), it, it + 1);
  }
  return *kept.front().index;
}

}  // namespace mqtt::ui
