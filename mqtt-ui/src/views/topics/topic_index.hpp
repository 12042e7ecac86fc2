#pragma once
// TopicIndex: the topics page's segment counts, listed rows and message rate kept between
// frames, built again only when the topic table, the segment or the filter changes, so a
// frame over a large table costs what its rows in view cost.
#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "views/topics/topics_model.hpp"

namespace mqtt::ui {

class TopicIndex {
 public:
  // Brings the index up to `session` and the page's segment and filter; cheap when none of
  // them changed since the last call. The session changes only through recorded packets, so
  // its packet count, its topic count and its first and last names tell a changed table, and
  // the received packets since the last call name the topics that changed: those alone are
  // looked at again while the packet list still holds them all.
  void follow(const mqtt::engine::MqttSessionRecord& session, std::uint8_t segment, std::string_view filter);
  // Per segment, over the whole table, as `segment_counts` gives them.
  const std::array<std::uint64_t, 5>& counts() const { return counts_; }
  const TopicFilter& filter() const { return filter_; }
  // The listed rows, in `topic_rows` order.
  std::size_t size() const { return rows_.size(); }
  // The topic of a listed row, found by name in the table; none when the table no longer
  // holds it (the index then builds again on the next `follow`).
  TopicRef row(std::size_t at) const;
  // Where the topic named `name` is listed.
  std::optional<std::size_t> position(std::string_view name) const;
  // `settle_topic_selection` over the listed rows: the chosen row, written back to the state.
  std::optional<std::size_t> settle(TopicsPageState& state) const;
  // Every listed row, for the CSV export.
  std::vector<TopicRef> rows() const;
  // `topic_rate_per_s` of the table at `now_ms`.
  double rate(std::int64_t now_ms) const;

 private:
  struct Stamp {
    const TopicTable* table = nullptr;
    std::uint64_t packets = 0;
    std::size_t topics = 0;
    std::string first, last;
    bool operator==(const Stamp&) const = default;
  };
  struct Entry {
    std::string name;
    std::uint8_t kind = kind_other;
    bool retained = false;
    std::uint64_t messages = 0;  // the topic's message count when last looked at
    bool full_ring = false;
  };
  static Stamp stamp_of(const mqtt::engine::MqttSessionRecord& session);
  bool stamp_holds(const mqtt::engine::MqttSessionRecord& session) const;
  void build(const mqtt::engine::MqttSessionRecord& session);
  bool catch_up(const mqtt::engine::MqttSessionRecord& session);
  void renew(const mqtt::engine::TopicEntry& topic);
  void count(const Entry& e, int by);
  void gather_arrivals();
  void list();
  bool lists(const Entry& e) const;
  bool before(std::uint32_t a, std::uint32_t b) const;
  void insert_row(std::uint32_t at);
  void erase_row(std::uint32_t at);

  Stamp stamp_;
  bool built_ = false;
  mutable bool stale_ = false;
  const TopicTable* table_ = nullptr;
  std::deque<Entry> entries_;  // each topic seen, in the order first seen; stable, so names can key by_name_
  std::unordered_map<std::string_view, std::uint32_t> by_name_;  // into entries_
  std::array<std::uint64_t, 5> counts_{};
  std::uint8_t segment_ = 0;
  std::string filter_text_;
  TopicFilter filter_;
  std::vector<std::uint32_t> rows_;  // into entries_, in row order
  std::optional<std::size_t> preferred_;  // the first DDATA row ending "/cold-room-1"
  std::vector<std::int64_t> arrivals_;    // of the topics whose ring is not full, sorted
  std::vector<std::uint32_t> full_rings_;  // into entries_: a full ring's rate comes from its span
};

// The index of the page `state` over `session`, kept for the frames that draw it.
TopicIndex& topic_index_for(const mqtt::engine::MqttSessionRecord& session, const TopicsPageState& state);

}  // namespace mqtt::ui
