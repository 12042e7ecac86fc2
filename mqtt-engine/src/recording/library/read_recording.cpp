// Loading one recording folder whole: events and their seq-gap notes, the packets of the
// capture decoded, paired and with aliases resolved per direction, and the value series.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <fmt/format.h>
#include <unordered_map>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include "korv/text/unicode.hpp"
#include "recording/library/mapped_file.hpp"
#include "mqtt/decode.hpp"
#include "mqtt/engine/map_entry.hpp"
#include "mqtt/engine/recording/direction.hpp"
#include "mqtt/engine/recording/library.hpp"
#include "mqtt/engine/summary.hpp"
#include "mqtt/sparkplug/topic.hpp"

namespace mqtt::engine {

namespace {

// What one seq-gap event says, held by packet number until load_packet copies it onto the packet.
struct SeqGapNote {
  std::string subject;
  std::int64_t time_ms = 0;
  std::uint8_t expected = 0, got = 0, lost = 0;
};

struct PairHash {
  std::size_t operator()(const std::pair<std::string, std::string>& k) const {
    return std::hash<std::string>()(k.first) * 31 + std::hash<std::string>()(k.second);
  }
};

// Fills the given recording in a single run(). A file that does not open, a bad row or a broken
// block becomes an entry in the problem list, and loading goes on with what can be read.
class Loader {
 public:
  // The summary must already be in `out`, since the protocol level comes from it; any version text
  // but "3.1.1" is read as MQTT 5.
  Loader(LoadedMqttRecording& out) : out_(out) {
    level_ = out.summary.meta.mqtt_version == "3.1.1" ? MqttVersion::V311 : MqttVersion::V5;
  }

  // Events come before packets: load_packet looks up the gap notes, and read_packets ends by
  // rewriting the packet numbers held in the events.
  void run() {
    read_events();
    read_packets();
    read_values();
  }

 private:
  // Each problem is counted, but the texts stop at the limit, so the count can be larger than the
  // list.
  void problem(std::string text) {
    ++out_.problem_count;
    if (out_.problems.size() < recording_problems_kept) out_.problems.push_back(std::move(text));
  }

  // The whole file, mapped read-only.
  std::optional<MappedFile> read(std::string_view name) {
    auto file = MappedFile::open(out_.summary.folder / name);
    if (!file) {
      problem(fmt::format("{}: {}", name, file.error().message()));
      return std::nullopt;
    }
    return std::move(*file);
  }

  static std::optional<std::uint64_t> packet_number(std::string_view f) {
    // from_chars does not take a leading plus, so it is removed by hand: "+12" gives 12, while
    // "12a" and an empty field give nothing.
    if (f.starts_with('+')) f.remove_prefix(1);
    if (f.empty()) return std::nullopt;
    std::uint64_t v = 0;
    auto [end, ec] = std::from_chars(f.data(), f.data() + f.size(), v);
    if (ec != std::errc() || end != f.data() + f.size()) return std::nullopt;
    return v;
  }

  void read_events() {
    auto text = read("events.csv");
    if (!text) return;
    std::string repaired;
    std::string_view csv = text->view();
    // Valid text is read straight from the mapping; otherwise `csv` points into `repaired`, which
    // is declared outside so that it lives through the walk.
    if (!korv::text::is_valid_utf8(csv)) csv = repaired = korv::text::sanitize_utf8(csv);
    std::size_t number = 0;
    const bool cut = for_each_csv_row(csv, [&](const std::vector<std::string>& row) {
      // The header is skipped but counted, so the first data row is reported as row 2.
      if (++number == 1) return;
      std::optional<std::int64_t> time;
      // A row of the wrong width leaves the time empty, so the one test below catches both faults.
      if (row.size() == 5) time = parse_record_time(row[0]);
      if (!time) {
        problem(fmt::format("events.csv: row {} does not parse", number));
        return;
      }
      const auto number = packet_number(row[4]);
      out_.events.push_back(MqttRecordingEvent{number, row[1], row[2], row[3], *time, number});
    });
    if (cut) problem("events.csv ends inside a quoted field");
    for (const auto& e : out_.events) {
      if (e.event != "seq gap" || !e.packet) continue;
      // The shared cursor makes the three calls read successive numbers: a detail holding 5, 8 and
      // 3 becomes expected 5, got 8, lost 3. With fewer than three there is no note.
      std::size_t cursor = 0;
      auto a = next_small_number(e.detail, cursor);
      auto b = next_small_number(e.detail, cursor);
      auto c = next_small_number(e.detail, cursor);
      if (!a || !b || !c) continue;
      // The topic is the subject unless it parses as a Sparkplug topic other than STATE; then the
      // message type and the device, or else the edge node, take its place.
      SeqGapNote note{e.topic, e.time_ms, *a, *b, *c};
      if (auto t = sparkplug::parse_sparkplug_topic(e.topic); t && t->shape != sparkplug::SparkplugTopic::Shape::State)
        note.subject = fmt::format("{} {}", sparkplug::message_type_name(t->message_type), t->device.value_or(t->edge_node));
      // With two notes for one packet number, the later event replaces the earlier.
      gaps_[*e.packet] = std::move(note);
    }
  }

  void read_packets() {
    auto text = read("packets.pcapng");
    if (text) {
      const ByteView data = text->bytes();
      // A first pass counts the packets, so the list and the number map are sized once.
      std::size_t expected = 0;
      // An error just ends this count; the second walk meets the same block and reports it.
      for (CaptureWalk count(data); expected < recording_packets_loaded;) {
        auto r = count.next();
        if (!r || !*r) break;
        ++expected;
      }
      out_.packets.reserve(expected);
      numbers_.reserve(expected);
      CaptureWalk walk(data);
      std::uint64_t blocks = 0;
      for (;;) {
        auto r = walk.next();
        if (!r) {
          problem(fmt::format("packets.pcapng: {}; the trace ends there", r.error()));
          break;
        }
        if (!*r) break;
        // Counts each packet read, including those beyond the load limit, and serves as the number
        // of a packet whose comment gives none.
        ++blocks;
        load_packet(**r, blocks);
      }
      if (not_loaded_ > 0) problem(fmt::format("{} packets after the first {} were not loaded", not_loaded_, recording_packets_loaded));
    }
    // From here on an event's `packet` is a position in the list, from 1, and no longer a recorded
    // number. This runs even if the capture did not open, and a number with no loaded packet
    // becomes empty.
    for (auto& e : out_.events) {
      if (e.packet) e.packet = position_of(*e.packet);
    }
  }

  // Where the packet numbered `number` stands in the list (from 1). Numbers normally rise with
  // the list, so a binary search finds them; a capture whose numbers do not rise is indexed once.
  std::optional<std::uint64_t> position_of(std::uint64_t number) {
    // Later packets overwrite earlier ones in the index, so a repeated number gives its last
    // packet here as well.
    if (!numbers_sorted_) {
      if (index_.empty())
        for (std::size_t i = 0; i < numbers_.size(); ++i) index_[numbers_[i]] = i + 1;
      auto it = index_.find(number);
      return it == index_.end() ? std::nullopt : std::optional<std::uint64_t>(it->second);
    }
    // With the numbers 3, 5, 5, 9, looking up 5 puts `last` at index 3, which is also the
    // position, from 1, of the second 5.
    auto it = std::lower_bound(numbers_.begin(), numbers_.end(), number);
    if (it == numbers_.end() || *it != number) return std::nullopt;
    // A number given twice names its last packet.
    auto last = std::upper_bound(it, numbers_.end(), number);
    return static_cast<std::uint64_t>(last - numbers_.begin());
  }

  void load_packet(const CaptureRecord& r, std::uint64_t count) {
    const std::uint64_t number = r.number.value_or(count);
    // Leaves before any state changes, so packets over the limit touch neither the aliases nor the
    // pairing.
    if (out_.packets.size() >= recording_packets_loaded) {
      ++not_loaded_;
      return;
    }
    MqttPacketEntry& p = out_.packets.emplace_back();
    p.position = out_.packets.size();
    // Compared before the push, while back() is still the previous packet. Equal neighbours still
    // count as sorted, which the binary search allows.
    if (!numbers_.empty() && number < numbers_.back()) numbers_sorted_ = false;
    numbers_.push_back(number);
    if (p.position == 1) first_us_ = r.timestamp_us;
    p.bytes.assign(r.packet.begin(), r.packet.end());
    p.time_ms = r.timestamp_us / 1000;
    // A packet stamped earlier than the first gets 0, since the unsigned difference would wrap to
    // a huge value.
    p.since_first_us = r.timestamp_us > first_us_ ? r.timestamp_us - first_us_ : 0;
    p.from_client = direction_of_interface(r.interface_id) == korv::PacketDirection::sent ? 1 : 0;
    auto decoded = decode_packet(p.bytes, DecodeOptions{.topic_hint = r.topic, .version = level_, .record_fields = false});
    if (!decoded) {
      p.summary = fmt::format("does not decode: {}", decoded.error().text());
      // A packet that does not decode still gets a kind from the upper half of its first byte:
      // 0x42 gives 4. No bytes, or an upper half of 0, gives 3.
      const std::uint8_t high = p.bytes.empty() ? 0 : p.bytes[0] >> 4;
      p.kind = high >= 1 && high <= 15 ? high : 3;
      p.flagged = 1;
    } else {
      describe(p, decoded->packet, r);
    }
    // Looked up by the recorded number and not by the position, since that is what the events file
    // holds.
    if (auto g = gaps_.find(number); g != gaps_.end()) {
      p.gap_subject = g->second.subject;
      p.gap_time_ms = g->second.time_ms;
      p.gap_expected = g->second.expected;
      p.gap_got = g->second.got;
      p.gap_lost = g->second.lost;
      p.flagged = 1;
    }
  }

  static std::optional<std::uint16_t> topic_alias(const Properties& props) {
    for (const auto& prop : props)
      if (prop.kind == PropertyKind::TopicAlias) return static_cast<std::uint16_t>(prop.number());
    return std::nullopt;
  }

  // Expects `p` to be in the list already with its position and direction set, because the pairing
  // at the end uses both and writes to an earlier entry too.
  void describe(MqttPacketEntry& p, const MqttPacket& packet, const CaptureRecord& r) {
    p.kind = packet_type(packet);
    p.is_v5 = level_ == MqttVersion::V5 ? 1 : 0;
    const auto reason = [&](std::uint8_t code) {
      p.has_reason = 1;
      p.reason = code;
    };
    const auto id = [&](std::uint16_t pid) {
      p.has_packet_id = 1;
      p.packet_id = pid;
    };
    bool pairs = false;
    std::visit(
        [&](const auto& x) {
          using T = std::decay_t<decltype(x)>;
          if constexpr (std::is_same_v<T, Publish>) {
            p.qos = static_cast<std::uint8_t>(x.qos);
            p.retain = x.retain;
            p.dup = x.dup;
            if (x.qos != QoS::AtMostOnce) id(x.pid);
            // Each direction has its own table, because in MQTT an alias belongs to the side that
            // sends it.
            auto& aliases = aliases_[p.from_client];
            if (auto alias = topic_alias(x.props)) {
              // A topic sent with an alias sets or replaces the mapping. With the alias alone, the
              // topic from the capture comment comes first and the table second; if neither has
              // it, the topic stays empty.
              if (!x.topic.empty()) {
                aliases[*alias] = x.topic;
                p.topic = x.topic;
              } else {
                p.alias_only = 1;
                if (r.topic)
                  p.topic = *r.topic;
                else if (auto it = aliases.find(*alias); it != aliases.end())
                  p.topic = it->second;
              }
            } else {
              p.topic = x.topic;
            }
            if (p.topic && p.topic->starts_with("spBv1.0/"))
              if (auto t = sparkplug::parse_sparkplug_topic(*p.topic); t && t->shape != sparkplug::SparkplugTopic::Shape::State)
                p.sparkplug_type = t->message_type;
            using enum sparkplug::SparkplugMessageType;
            const auto st = p.sparkplug_type;
            const bool death = st == NDEATH || st == DDEATH;
            // Flags a retained node or device command that has a payload; an empty retained one is
            // not flagged.
            const bool retained_command = (st == NCMD || st == DCMD) && x.retain && !x.payload.empty();
            if (death || retained_command) p.flagged = 1;
          } else if constexpr (std::is_base_of_v<Ack, T>) {
            id(x.pid);
            reason(x.reason);
            pairs = true;
          } else if constexpr (std::is_same_v<T, Subscribe>) {
            id(x.pid);
            if (!x.filters.empty()) {
              p.topic = x.filters[0].filter;
              const auto& o = x.filters[0].opts;
              // Describes the first filter alone, packed as in the MQTT 5 options byte: QoS 1 with
              // no-local and retain handling 2 gives 1 + 4 + 32 = 37.
              p.qos = static_cast<std::uint8_t>(static_cast<std::uint8_t>(o.qos) | (o.no_local ? 4 : 0) | (o.retain_as_published ? 8 : 0) |
                                                (o.retain_handling << 4));
            }
          } else if constexpr (std::is_same_v<T, SubAck> || std::is_same_v<T, UnsubAck>) {
            id(x.pid);
            if (!x.codes.empty()) reason(x.codes[0]);
            pairs = true;
          } else if constexpr (std::is_same_v<T, Unsubscribe>) {
            id(x.pid);
          } else if constexpr (std::is_same_v<T, ConnAck>) {
            reason(x.code);
          } else if constexpr (std::is_base_of_v<Disconnect, T>) {
            reason(x.reason);
            // A type derived from Disconnect is not flagged here for a nonzero reason, but the
            // general test for 128 and above still applies to it.
            if (std::is_same_v<T, Disconnect> && x.reason != 0) p.flagged = 1;
          }
        },
        packet);
    p.summary = mqtt_packet_summary(packet, p.topic, level_, out_.summary.meta.keep_alive_s);
    // MQTT reason codes from 128 up mean failure.
    if (p.has_reason && p.reason >= 128) p.flagged = 1;
    if (!p.has_packet_id) return;
    // The direction is bit 16 above the packet id, so id 10 from the client is slot 65546 and from
    // the broker slot 10. Both directions together fill the 2^17 slots of `pending_`.
    const std::uint32_t own = static_cast<std::uint32_t>(p.from_client) << 16 | p.packet_id;
    if (pairs) {
      const std::uint32_t other = static_cast<std::uint32_t>(p.from_client ^ 1) << 16 | p.packet_id;
      // An acknowledgement looks for the newest packet with its id from the other side. If that is
      // at position 1 and the acknowledgement at 2, each ends up pointing to the other. A further
      // acknowledgement replaces the link of the packet it answers.
      if (const std::uint64_t at = pending_[other]; at != 0) {
        p.pair = at;
        out_.packets[at - 1].pair = p.position;
      }
    }
    // Stored after the lookup and for acknowledgements too, so that a later step of the same
    // exchange can pair with them. A reused id simply replaces the old position.
    pending_[own] = p.position;
  }

  void read_values() {
    auto text = read("values.csv");
    if (!text) return;
    std::string repaired;
    std::string_view csv = text->view();
    if (!korv::text::is_valid_utf8(csv)) csv = repaired = korv::text::sanitize_utf8(csv);
    std::unordered_map<std::pair<std::string, std::string>, std::size_t, PairHash> index;
    std::pair<std::string, std::string> key;
    std::size_t number = 0;
    const bool cut = for_each_csv_row(csv, [&](const std::vector<std::string>& row) {
      if (++number == 1) return;
      std::optional<std::int64_t> time;
      if (row.size() == 8) time = parse_record_time(row[0]);
      if (!time) {
        problem(fmt::format("values.csv: row {} does not parse", number));
        return;
      }
      ++out_.value_rows;
      // `key` is reused from row to row, so looking up a known series needs no new strings.
      key.first.assign(row[2]);
      key.second.assign(row[3]);
      auto it = index.find(key);
      if (it == index.end()) {
        // The index holds places in the list and not pointers, because `series` may move its
        // elements as it grows.
        it = index.emplace(key, out_.series.size()).first;
        MqttValueSeries s;
        s.topic = row[2];
        s.metric = row[3];
        // The type comes from the first row of a series; later rows do not change it.
        s.value_type = row[6];
        out_.series.push_back(std::move(s));
      }
      MqttValueSeries& s = out_.series[it->second];
      // Counted before the number is looked at, so text values also raise the row count and set
      // the last value. That value is the last in file order, not by time.
      ++s.rows;
      s.last_value.assign(row[4]);
      double v = 0;
      const std::string_view f = row[5];
      if (f.empty()) return;
      auto [end, ec] = std::from_chars(f.data(), f.data() + f.size(), v);
      // from_chars accepts "inf" and "nan", which would spoil the range and the points.
      if (ec != std::errc() || end != f.data() + f.size() || !std::isfinite(v)) return;
      s.min = s.min ? std::min(*s.min, v) : v;
      s.max = s.max ? std::max(*s.max, v) : v;
      // Rows past the limit add no point but have already counted towards the minimum and maximum.
      if (s.points.size() < series_points_kept) s.points.push_back(SeriesPoint{*time, v});
    });
    if (cut) problem("values.csv ends inside a quoted field");
    // Sorting comes after the limit, so the points kept are the first ones in the file, then put
    // in time order.
    for (auto& s : out_.series) sort_series_points(s.points);
  }

  LoadedMqttRecording& out_;
  MqttVersion level_;
  std::unordered_map<std::uint64_t, SeqGapNote> gaps_;
  // Each loaded packet's number, in list order, and an index used only when they do not rise.
  std::vector<std::uint64_t> numbers_;
  bool numbers_sorted_ = true;
  std::unordered_map<std::uint64_t, std::uint64_t> index_;
  std::unordered_map<std::uint16_t, std::string> aliases_[2];
  // The newest position (0: none) of each direction and packet id, for pairing acknowledgements.
  std::vector<std::uint64_t> pending_ = std::vector<std::uint64_t>(std::size_t{1} << 17, 0);
  std::uint64_t first_us_ = 0;
  std::uint64_t not_loaded_ = 0;
};

}  // namespace

// Fails just when the summary cannot be read; trouble in the three data files is left in the
// result's problem list. The summary is moved in before the Loader is built, because its
// constructor reads the version.
std::expected<LoadedMqttRecording, std::string> read_mqtt_recording(const std::filesystem::path& folder) {
  auto summary = read_recording_summary(folder);
  if (!summary) return std::unexpected(summary.error());
  LoadedMqttRecording out;
  out.summary = std::move(*summary);
  Loader(out).run();
  return out;
}

}  // namespace mqtt::engine
