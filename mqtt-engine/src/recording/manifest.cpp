// recording.json: written pretty-printed in a fixed member order, read strictly.
#include "mqtt/engine/recording/manifest.hpp"

#include <array>
#include <fmt/format.h>

#include "korv/json/record.hpp"
#include "korv/json/string.hpp"
#include "korv/write_in_place.hpp"

namespace mqtt::engine {
namespace {

// The position of a key here is the index that read_recording_manifest passes to Fields: "state"
// sits at index 10, counting from zero. A key put in the middle shifts the indexes behind it, and
// those reads must move along. The writer spells its keys out itself, so a new member has to be
// added in both places.
constexpr std::array<std::string_view, 19> manifest_keys = {
    "version", "name",  "conn",          "conn_name",  "url",     "mqtt_version", "tls",    "keep_alive_s", "started_ms", "ended_ms",
    "state",   "error", "limit_reached", "max_bytes", "packets", "values",       "events", "bytes",        "dropped_packets"};
// Indexed by the numeric value of RecordingState when writing, and cast back from the index when
// reading, so the order must follow the enumerators.
constexpr std::array<std::string_view, 3> state_names = {"recording", "complete", "failed"};
constexpr std::size_t manifest_depth_limit = 128;

// The value is pasted in unquoted, so the caller must pass finished JSON text: strings go through
// json_text, and an absent value is the word null.
void member(std::string& out, std::string_view key, std::string_view value, bool last = false) {
  fmt::format_to(std::back_inserter(out), "  \"{}\": {}{}\n", key, value, last ? "" : ",");
}

std::string json_text(std::string_view text) { return korv::json_string_literal(text); }

}  // namespace

std::string_view recording_state_text(RecordingState state) { return state_names[static_cast<std::size_t>(state)]; }

std::string recording_manifest_text(const MqttRecordingMeta& m) {
  std::string out = "{\n";
  const auto number = [](std::uint64_t v) { return fmt::format("{}", v); };
  const auto boolean = [](bool v) { return std::string(v ? "true" : "false"); };
  member(out, "version", number(m.version));
  member(out, "name", json_text(m.name));
  member(out, "conn", json_text(m.conn));
  member(out, "conn_name", json_text(m.conn_name));
  member(out, "url", json_text(m.url));
  member(out, "mqtt_version", json_text(m.mqtt_version));
  member(out, "tls", boolean(m.tls));
  member(out, "keep_alive_s", number(m.keep_alive_s));
  member(out, "started_ms", number(m.started_ms));
  // An unset end time is written as null, which is what a running recording shows until
  // Recorder::finish fills it in.
  member(out, "ended_ms", m.ended_ms ? number(*m.ended_ms) : "null");
  member(out, "state", json_text(recording_state_text(m.state)));
  member(out, "error", m.error ? json_text(*m.error) : "null");
  member(out, "limit_reached", boolean(m.limit_reached));
  member(out, "max_bytes", number(m.max_bytes));
  member(out, "packets", number(m.packets));
  member(out, "values", number(m.values));
  member(out, "events", number(m.events));
  member(out, "bytes", number(m.bytes));
  // JSON allows no comma before the closing brace, so a member added after this one must take over
  // the flag.
  member(out, "dropped_packets", number(m.dropped_packets), true);
  out += "}";
  return out;
}

// Replaces the whole text on each call. The recorder calls it before it reports that it runs, then
// about every five seconds, and once more at the end.
std::expected<void, std::error_code> write_recording_manifest(const std::filesystem::path& folder, const MqttRecordingMeta& meta) {
  // The folder is never made here: a removed recording folder stays removed. On a full disk the
  // manifest is written over in place, so a failed recording still says so.
  return korv::write_text_file_or_in_place(folder / "recording.json", recording_manifest_text(meta), {.mode = std::nullopt, .create_parents = false, .failed_step = nullptr});
}

std::expected<MqttRecordingMeta, std::string> read_recording_manifest(std::string_view text) {
  using namespace korv::json;
  auto tree = parse_tree(text, {.max_depth = manifest_depth_limit});
  if (!tree) return std::unexpected(tree.error().text(text));
  const auto fail = [&](const Error& e) { return std::unexpected(e.text(text)); };
  if (!tree->is_container()) return fail(invalid_type(*tree, "struct MqttRecordingMeta"));
  auto record = Record::open(*tree, "struct MqttRecordingMeta", manifest_keys);
  if (!record) return fail(record.error());
  Fields f(*record);
  MqttRecordingMeta m;
  m.version = f.or_default(0, 0u, read_u32);
  m.name = f.or_default(1, std::string(), read_string);
  m.conn = f.or_default(2, std::string(), read_string);
  m.conn_name = f.or_default(3, std::string(), read_string);
  m.url = f.or_default(4, std::string(), read_string);
  m.mqtt_version = f.or_default(5, std::string(), read_string);
  m.tls = f.or_default(6, false, read_bool);
  m.keep_alive_s = f.or_default(7, std::uint16_t{0}, read_u16);
  m.started_ms = f.or_default(8, std::uint64_t{0}, read_u64);
  m.ended_ms = f.optional(9, read_u64);
  // read_unit_variant yields an index into state_names, so "failed" gives 2, which is cast to the
  // enumerator of that value.
  const auto read_state = [](const Value& v) -> Result<RecordingState> {
    auto i = read_unit_variant(v, state_names);
    if (!i) return std::unexpected(i.error());
    return static_cast<RecordingState>(*i);
  };
  m.state = f.or_default(10, RecordingState::Recording, read_state);
  m.error = f.optional(11, read_string);
  m.limit_reached = f.or_default(12, false, read_bool);
  // Zero, which is also the fallback, means no size limit: the recorder's loop compares its total
  // with max_bytes only when that is nonzero.
  m.max_bytes = f.or_default(13, std::uint64_t{0}, read_u64);
  m.packets = f.or_default(14, std::uint64_t{0}, read_u64);
  m.values = f.or_default(15, std::uint64_t{0}, read_u64);
  m.events = f.or_default(16, std::uint64_t{0}, read_u64);
  m.bytes = f.or_default(17, std::uint64_t{0}, read_u64);
  m.dropped_packets = f.or_default(18, std::uint64_t{0}, read_u64);
  // The reads above carry on after a bad member, whose error stays in f. Without this check a
  // partly filled meta would be returned as a good one.
  if (f.error) return fail(*f.error);
  return m;
}

}  // namespace mqtt::engine
