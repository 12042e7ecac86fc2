// The recording tab's model over a mosquitto session the engine recorded and its damaged
// copies: the notices, the summary line, the series filter, the jump from an event to its
// packet, the resampled chart, and the size and topic-map texts.
#include <fstream>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <imgui.h>

#include "headless_clicks.hpp"
#include "korv_test/mosquitto.hpp"
#include "korv_test/mqtt_engine_probe.hpp"
#include "korv_test/process.hpp"
#include "korv_test/temp_dir.hpp"
#include "module/mqtt_module.hpp"
#include "mqtt/engine/queries.hpp"
#include "mqtt/engine/recording/library.hpp"
#include "mqtt/engine/recording/manifest.hpp"
#include "mqtt/sparkplug/encode.hpp"
#include "views/recordings/recording_model.hpp"
#include "views/recordings/recordings_view.hpp"
#include "vantry/headless.hpp"
#include "vantry/record.hpp"
#include "views/common/glyph.hpp"
#include "views/packets/packets_model.hpp"

namespace mqtt::ui {
namespace {

namespace fs = std::filesystem;

using namespace std::chrono_literals;

// A birth names its metric and binds alias 1 to it; a data payload carries the alias alone. The
// recorder can therefore name the NDATA value only by remembering the NBIRTH before it.
mqtt::Bytes sparkplug_bytes(std::uint64_t seq, bool birth, double temp) {
  mqtt::sparkplug::Payload p;
  p.timestamp = 1'700'000'000'000;
  p.seq = seq;
  mqtt::sparkplug::Metric m;
  if (birth) m.name = "Temp", m.datatype = 10;
  m.alias = 1;
  m.value = mqtt::sparkplug::MetricValue::of_double(temp);
  p.metrics.push_back(m);
  // The birth also carries bdSeq, which makes a second series on the NBIRTH topic and a second
  // value in the recording's count.
  if (birth) {
    mqtt::sparkplug::Metric bd;
    bd.name = "bdSeq";
    bd.datatype = 8;
    bd.value = mqtt::sparkplug::MetricValue::of_long(0);
    p.metrics.push_back(bd);
  }
  return mqtt::sparkplug::encode_sparkplug_payload(p);
}

// The port is kept because the summary line prints the broker's address, and the port is known
// only once the broker runs.
struct Recorded {
  fs::path folder;
  int port = 0;  // the broker's
};

// A mosquitto session of connection "line-a" recorded by the engine's recorder into
// `root`/`name`: an NBIRTH, two JSON speeds, an NDATA two seq numbers late and a text.
Recorded record_session(const fs::path& root, const std::string& name) {
  // Broker and probe live only as long as this function. The tests work on the files left in the
  // folder, which the caller's temporary directory must outlive.
  korv_test::Mosquitto broker(root / "broker");
  EXPECT_TRUE(broker.ready()) << broker.log();
  mqtt::engine::probe::EngineProbe probe;
  auto config = mqtt::engine::probe::broker_config(broker.port(), "korvel-line-a");
  // MQTT topic filters are case-sensitive, so "plant/#" does not cover "Plant/Line-A/Temp" and the
  // capitalised filter is needed too.
  for (const char* filter : {"plant/#", "Plant/#", "spBv1.0/#"})
    config.subscriptions.push_back(mqtt::engine::SubRequest{filter, mqtt::SubOptions{}, std::nullopt});
  probe.send(mqtt::engine::cmd::Connect{"line-a", config});
  // Nothing may be published before the subscriptions stand, or the broker would have nobody to
  // deliver it to. The row count is checked first, so that index 2 exists when it is read.
  EXPECT_TRUE(probe.wait_record("line-a", [](const auto& r) {
    return r.subscription_rows.size() == 3 && r.subscription_rows[2].state == mqtt::engine::SubscriptionState::Granted;
  }));
  probe.send(mqtt::engine::cmd::StartRecording{"line-a", root, name});
  // Commands are sent without waiting for their effect, so each phase change is polled for, up to
  // 20 seconds. A session without a status yet counts as not being in the phase.
  const auto phase_is = [&](mqtt::engine::RecorderPhase phase) {
    return korv_test::wait_until(
        [&] {
          const auto s = mqtt::engine::session_status(probe.shared(), "line-a");
          return s && s->phase == phase;
        },
        20s);
  };
  // Publishing starts only after the recorder reports Recording; an earlier message would be
  // received but could be absent from the files.
  EXPECT_TRUE(phase_is(mqtt::engine::RecorderPhase::Recording)) << "recording";
  int files = 0;
  const auto pub = [&](const std::string& topic, std::string_view payload) {
    // The payload goes through a file because a Sparkplug payload is binary and may hold zero
    // bytes, which a command-line argument cannot carry. The counter gives each message its own
    // file.
    const fs::path file = root / fmt::format("payload-{}.bin", files++);
    korv_test::write_file(file, payload);
    // Each publish is a separate process, and its exit code is read before the next one starts.
    // That keeps the five messages in order, which the sequence gap depends on.
    const auto r = korv_test::run_capture({"mosquitto_pub", "-h", "127.0.0.1", "-p", std::to_string(broker.port()), "-t",
                                           topic, "-f", file.string()},
                                          {}, 60s);
    EXPECT_EQ(r.status.code, 0) << r.err;
  };
  const auto bytes_text = [](const mqtt::Bytes& b) { return std::string(b.begin(), b.end()); };
  pub("spBv1.0/G/NBIRTH/e", bytes_text(sparkplug_bytes(0, true, 20.5)));
  pub("plant/pump", R"({"Speed":7})");
  pub("plant/pump", R"({"Speed":8})");
  // After seq 0 the next message should carry 1. This one carries 3, so 1 and 2 count as lost and
  // the recorder notes a gap of two.
  pub("spBv1.0/G/NDATA/e", bytes_text(sparkplug_bytes(3, false, 21)));
  pub("Plant/Line-A/Temp", "warm");
  // mosquitto_pub ending says nothing about delivery to this client, so the recording is stopped
  // only after all five messages have arrived.
  EXPECT_TRUE(probe.wait_record("line-a", [](const auto& r) { return r.received_publishes == 5; }));
  probe.send(mqtt::engine::cmd::StopRecording{"line-a"});
  // The folder is read back right after this function returns, so it waits for the recorder to
  // reach Complete first.
  EXPECT_TRUE(phase_is(mqtt::engine::RecorderPhase::Complete)) << "complete";
  return {root / name, broker.port()};
}

// A failed read marks the test as failed and yields an empty recording, so callers can go on
// without checking for an error themselves.
mqtt::engine::LoadedMqttRecording read(const fs::path& folder) {
  auto loaded = mqtt::engine::read_mqtt_recording(folder);
  EXPECT_TRUE(loaded) << (loaded ? "" : loaded.error());
  return loaded ? *loaded : mqtt::engine::LoadedMqttRecording{};
}

// A copy of the folder whose manifest and values the test's python edits as the recorder
// of a failed session would have left them.
fs::path damaged_copy(const fs::path& folder, const fs::path& root) {
  // The edits go to a sibling folder, "line-a-2023-damaged" for "line-a-2023", which leaves the
  // intact recording unchanged.
  const fs::path copy = root / (folder.filename().string() + "-damaged");
  fs::copy(folder, copy, fs::copy_options::recursive);
  // The manifest gets a failed state with its error, dropped packets, a reached limit of 1048576
  // bytes and no end time. Two rows that cannot be parsed are added to values.csv, one with a bad
  // time and one with too few columns. Each edit has its own notice to cause.
  const auto r = korv_test::run_capture(
      {"/usr/bin/python3", "-c",
       "import json,sys\n"
       "p=sys.argv[1]+'/recording.json'\n"
       "m=json.load(open(p))\n"
       "m['state']='failed'; m['error']='No space left on device.'; m['dropped_packets']=1234\n"
       "m['limit_reached']=True; m['max_bytes']=1048576; m.pop('ended_ms', None)\n"
       "json.dump(m, open(p,'w'), indent=2)\n"
       "open(sys.argv[1]+'/values.csv','a').write('not a time,in,x,,1,1,text,\\n1,2\\n')\n",
       copy.string()});
  EXPECT_TRUE(r.status.exited && r.status.code == 0) << r.err;
  return copy;
}

TEST(RecordingsView, NoticesAndSummaryOfAFailedRecording) {
  korv_test::TempDir dir("mq-rec");
  const Recorded recorded = record_session(dir.path(), "line-a-2023");
  // The recording helper uses non-fatal checks because it returns a value. Without this stop, a
  // broker that never started would show up again as a series of misleading failures below.
  if (HasFailure()) return;
  const fs::path folder = recorded.folder;
  const auto good = read(folder);
  EXPECT_TRUE(recording_notices(good).empty());
  // The client's name, the broker, the level, the span (under a minute), then the counts.
  const std::string line = recording_summary_line(good);
  // The line is checked from both ends because the span between them depends on how long the
  // recording really took.
  EXPECT_TRUE(line.starts_with(fmt::format("korvel-line-a \u00b7 mqtt://127.0.0.1:{} \u00b7 MQTT 5.0 \u00b7 ", recorded.port)))
      << line;
  // Six values come from five packets: Temp and bdSeq of the birth, two speeds, the NDATA's Temp
  // and the text.
  EXPECT_TRUE(line.ends_with(fmt::format(" s \u00b7 5 packets \u00b7 6 values \u00b7 {} \u00b7 read-only",
                                         recording_size_text(good.summary.bytes_on_disk))))
      << line;

  const auto bad = read(damaged_copy(folder, dir.path()));
  const auto notices = recording_notices(bad);
  // The order is fixed: the failure, the missing packets, the size limit, then the reading
  // problems. The count comes first and is fatal, since the checks after it index the list.
  ASSERT_EQ(notices.size(), 4u) << "a failed recording is not also one still recording";
  EXPECT_EQ(notices[0], (RecordingNotice{"The disk refused a write.", korv::Severity::error,
                                         "No space left on device. The recording ends where it failed."}));
  EXPECT_EQ(notices[1].title, "1,234 packets are missing.");
  EXPECT_EQ(notices[2], (RecordingNotice{"The recording reached its size limit.", korv::Severity::warning, "It stopped itself at 1.0 MB."}));
  EXPECT_EQ(notices[3].title, "2 problems reading the files.");
  // With two problems the detail joins their texts with a middle dot; only the separator is
  // checked, not the wording.
  EXPECT_NE(notices[3].detail.find(" \u00b7 "), std::string::npos) << notices[3].detail;
  // Starting from the damaged recording, every other cause of a notice is cleared, so that the
  // state Recording alone must produce the one that is left.
  auto open = bad;
  open.summary.meta.state = mqtt::engine::RecordingState::Recording;
  open.summary.meta.dropped_packets = 0;
  open.summary.meta.limit_reached = false;
  open.problem_count = 0;
  EXPECT_EQ(recording_notices(open),
            (std::vector<RecordingNotice>{{"This recording was not saved.", korv::Severity::warning,
                                           "The app ended while it was recording. It opens with what reached the disk."}}));
  EXPECT_NE(recording_summary_line(bad).find("\u00b7 not saved \u00b7"), std::string::npos);

  // A single problem takes the singular title, and its text stands alone without a separator.
  auto one = good;
  one.problem_count = 1;
  one.problems = {"only this"};
  ASSERT_EQ(recording_notices(one).size(), 1u);
  EXPECT_EQ(recording_notices(one)[0], (RecordingNotice{"1 problem reading the files.", korv::Severity::warning, "only this"}));
  // A clock set back while recording can put the end before the start. The span is then held at 0
  // s instead of going negative.
  auto early = good;
  early.summary.meta.ended_ms = early.summary.meta.started_ms - 5;
  EXPECT_NE(recording_summary_line(early).find("\u00b7 0 s \u00b7"), std::string::npos);
}

TEST(RecordingsView, FilterSelectionAndEventJump) {
  korv_test::TempDir dir("mq-rec");
  // Series are kept apart by topic as well as metric, so Temp from the NBIRTH topic and Temp from
  // the NDATA topic are two, while both speeds fall into one.
  const auto rec = read(record_session(dir.path(), "line-a-2023").folder);
  // Temp and bdSeq of the NBIRTH, the speed, the NDATA's Temp and the text.
  ASSERT_EQ(rec.series.size(), 5u);
  RecordingViewState state = recording_view_state(rec);
  EXPECT_EQ(state.selected_series, 0u);
  EXPECT_TRUE(state.packets_state.recorded);
  EXPECT_EQ(state.tab, RecordingTab::values);

  EXPECT_EQ(filtered_series(rec.series, "  ").size(), 5u) << "a blank filter keeps every series";
  const auto temp = filtered_series(rec.series, " LINE-a ");
  ASSERT_EQ(temp.size(), 1u) << "case-insensitive, trimmed";
  // Each filtered entry pairs the index in the full list with a pointer into that list, so the
  // recording must outlive the filtered result.
  EXPECT_EQ(temp[0].second, &rec.series[temp[0].first]);
  EXPECT_EQ(temp[0].second->topic, "Plant/Line-A/Temp");
  EXPECT_EQ(filtered_series(rec.series, "SPEED").size(), 1u) << "the JSON member's name matches too";
  // The three are Temp on the NBIRTH topic, Temp on the NDATA topic, whose name came through the
  // alias, and the plain topic ending in "Temp".
  EXPECT_EQ(filtered_series(rec.series, "temp").size(), 3u) << "the topic or the metric";
  // Picks an index that is surely not the listed one, whatever order the series were read in, so
  // the selection has to move.
  state.selected_series = temp[0].first == 0 ? 1 : 0;
  // The return value is a position in the filtered list, whereas the stored selection is an index
  // into all series; the two must not be mixed up.
  EXPECT_EQ(settle_series_selection(state.selected_series, temp), 0u);
  EXPECT_EQ(state.selected_series, temp[0].first) << "a hidden selection moves to the first listed";
  EXPECT_FALSE(settle_series_selection(state.selected_series, {}));
  EXPECT_EQ(state.selected_series, temp[0].first) << "no series leaves it unchanged";

  // The events are looked up by name, because other events, such as the CONNACK, may stand among
  // them and shift the positions.
  std::optional<std::size_t> birth, gap;
  for (std::size_t i = 0; i < rec.events.size(); ++i) {
    if (rec.events[i].event == "NBIRTH") birth = i;
    if (rec.events[i].event == "seq gap") gap = i;
  }
  ASSERT_TRUE(birth && gap) << rec.events.size() << " events";
  ASSERT_TRUE(rec.events[*gap].packet);
  // Each of these filters could hide the NDATA packet from the packet list. They are set
  // beforehand so that the jump has to clear them.
  state.packets_state.topic = "x";
  state.packets_state.problems_only = true;
  state.packets_state.group = PacketGroup::publish;
  // A row of events.csv may leave its packet out.
  auto events = rec.events;
  events[*birth].packet.reset();
  open_recording_event(state, events, *birth);
  EXPECT_EQ(state.selected_event, *birth);
  EXPECT_EQ(state.tab, RecordingTab::values) << "an event without a packet stays";
  // An event with a packet does three things in one step: it switches the tab, selects the packet
  // by number and resets the filters. Without the reset the selected packet could be missing from
  // the list.
  open_recording_event(state, rec.events, *gap);
  EXPECT_EQ(state.tab, RecordingTab::packets);
  EXPECT_EQ(state.packets_state.selected, rec.events[*gap].packet);
  EXPECT_FALSE(state.packets_state.topic);
  EXPECT_FALSE(state.packets_state.problems_only);
  EXPECT_EQ(state.packets_state.group, PacketGroup::all);

  const RecordedSession session = recorded_session(rec, "line-a-2023");
  // All five packets pass, which confirms through the real filter that none of the earlier
  // settings is still at work.
  const auto visible = visible_packets(session.session.packets, state.packets_state.filter());
  ASSERT_EQ(visible.size(), 5u);
  // Settling keeps a selection that is still visible; had the jump stored a number outside the
  // list, the packet found here would not be the event's.
  const auto* selected = settle_selection(state.packets_state, visible);
  ASSERT_TRUE(selected);
  EXPECT_EQ(selected->number, *rec.events[*gap].packet) << "the event's packet is selected";
  EXPECT_EQ(selected->topic, "spBv1.0/G/NDATA/e");
}

TEST(RecordingsView, ARecordedGapShowsInTheReasonColumnAndTheInspector) {
  korv_test::TempDir dir("mq-rec-gap");
  const auto rec = read(record_session(dir.path(), "line-a-2023").folder);
  RecordingViewState state = recording_view_state(rec);
  std::optional<std::size_t> gap;
  for (std::size_t i = 0; i < rec.events.size(); ++i)
    if (rec.events[i].event == "seq gap") gap = i;
  ASSERT_TRUE(gap && rec.events[*gap].packet);
  // The view is reached the way a click on the event would reach it, so the frames below start
  // with the Packets tab open and the late packet selected.
  open_recording_event(state, rec.events, *gap);
  ASSERT_EQ(state.tab, RecordingTab::packets);

  const RecordedSession session = recorded_session(rec, "line-a-2023");
  vantry::HeadlessUi ui({1600, 900});
  std::vector<MqttUiRequest> actions;
  // ImGui layouts can depend on sizes measured in the frame before, so a few frames are drawn
  // before the texts are looked up.
  for (int i = 0; i < 3; ++i)
    ui.frame([&] { mqtt_recordings_view(session, state, "line-a-2023", actions, 1'700'000'000'000); });
  // The number is the count of lost messages, not the sequence number received: expected 1, got 3,
  // so 2 are missing.
  EXPECT_TRUE(vantry::kit_find_text("seq gap 2")) << "the reason column names the two lost messages";
  // Looks for a part of a drawn text, since the inspector's sentences may be painted inside a
  // longer one.
  const auto painted = [](std::string_view part) {
    for (const auto& r : vantry::kit_recorded())
      if (r.kind == vantry::DrawKind::text && r.text.find(part) != std::string::npos) return true;
    return false;
  };
  EXPECT_TRUE(painted("Sequence gap.")) << "the inspector's note";
  EXPECT_TRUE(painted("Expected seq 1, got 3")) << "the note says which seq numbers";
}

// The recording is built in memory, with one numeric series and one of text, so the counts and
// texts on screen are known exactly.
TEST(RecordingsView, TheValuesTabsRowsAndTheSeriesInspector) {
  mqtt::engine::LoadedMqttRecording rec;
  mqtt::engine::MqttValueSeries counter;
  counter.topic = "plant/count";
  counter.value_type = "Int";
  // One point against 1,234,567 rows: the counts on screen must come from the rows, not from the
  // number of chart points held.
  counter.points = {{1'700'000'000'000, 1}};
  counter.min = counter.max = 1;
  counter.last_value = "1";
  counter.rows = 1'234'567;
  // A text series has rows and a last value but neither points nor a range, so the chart and the
  // Range row have nothing to show.
  mqtt::engine::MqttValueSeries mode;
  mode.topic = "plant/mode";
  mode.metric = "Mode";
  mode.value_type = "String";
  mode.last_value = "\"auto\"";
  mode.rows = 3;
  rec.series = {counter, mode};
  RecordingViewState state = recording_view_state(rec);
  const RecordedSession session = recorded_session(rec, "line-a-2023");
  vantry::HeadlessUi ui({1600, 900});
  std::vector<MqttUiRequest> actions;
  const auto frames = [&] {
    for (int i = 0; i < 3; ++i)
      ui.frame([&] { mqtt_recordings_view(session, state, "line-a-2023", actions, 1'700'000'100'000); });
  };
  const auto painted = [](std::string_view part) {
    for (const auto& r : vantry::kit_recorded())
      if (r.kind == vantry::DrawKind::text && r.text.find(part) != std::string::npos) return true;
    return false;
  };
  frames();
  EXPECT_TRUE(vantry::kit_find_text("1,234,567")) << "the values column";
  EXPECT_TRUE(vantry::kit_find_text("Topic"));
  EXPECT_TRUE(vantry::kit_find_text("1,234,567 values")) << "the inspector's subtitle";
  EXPECT_FALSE(vantry::kit_find_text("Metric")) << "no Metric row nor title for a plain topic";
  EXPECT_TRUE(painted("1.0 to 1.0")) << "the Range row";
  // The single sample is drawn as two points, because the resampling doubles it.
  EXPECT_TRUE(painted("the whole recording \u00b7 2 points \u00b7 the last value of each slice"));
  EXPECT_FALSE(painted("nothing to chart"));

  // The selection is changed in the state directly; the frames drawn next replace the recorded
  // texts, so the checks for absent texts see only the second series.
  state.selected_series = 1;
  frames();
  EXPECT_TRUE(vantry::kit_find_text("Metric")) << "the title of a metric's series";
  EXPECT_TRUE(painted("Its values are not numbers: nothing to chart."));
  EXPECT_FALSE(painted("1.0 to 1.0")) << "no Range without numbers";
  EXPECT_FALSE(painted("points \u00b7 the last value"));
}

// The Events tab and the top strip as a user meets them: the strip's count and order, the
// rows, a click on an event without a packet and on one with a packet, the empty tab, and
// the folder path copied with its toast.
TEST(RecordingsView, EventsTabClicksAndTheCopiedFolderPath) {
  mqtt::engine::LoadedMqttRecording rec;
  // The packets are numbered 1 and 2 to match the packet numbers that events refer to. 0xC0 0x00
  // is an MQTT PINGREQ: packet type 12 in the upper four bits and no content after the length.
  for (std::uint64_t n : {1, 2}) {
    mqtt::engine::MqttPacketEntry& p = rec.packets.emplace_back();
    p.position = n;
    p.bytes = {0xC0, 0x00};
    p.kind = 12;
    p.from_client = 1;
    p.time_ms = 1'700'000'000'000 + n;
  }
  // Only the second event refers to a packet, so the two rows exercise both outcomes of a click.
  rec.events = {{std::nullopt, "NBIRTH", "spBv1.0/G/NBIRTH/e", "birth detail", 1'700'000'000'001, std::nullopt},
                {2, "NDEATH", "spBv1.0/G/NDEATH/e", "death detail", 1'700'000'000'002, 2}};
  RecordingViewState state = recording_view_state(rec);
  state.tab = RecordingTab::events;
  state.packets_state.problems_only = true;
  const RecordedSession session = recorded_session(rec, "line-a-2023");
  vantry::HeadlessUi ui({1600, 900});
  std::vector<MqttUiRequest> actions;
  // The same body draws the plain frames and those of the clicks, so a click acts on the state the
  // previous one left. The folder path differs from the session's name, which shows which of the
  // two is copied.
  const auto body = [&] { mqtt_recordings_view(session, state, "/rec/line-a-2023", actions, 1'700'000'100'000); };
  for (int i = 0; i < 3; ++i) ui.frame(body);
  EXPECT_TRUE(vantry::kit_find_text("events"));
  EXPECT_TRUE(vantry::kit_find_text("oldest first"));
  EXPECT_TRUE(vantry::kit_find_text("birth detail"));
  EXPECT_TRUE(vantry::kit_find_text("NDEATH"));

  // This click has to come first: the other one leaves the Events tab, and the rows would no
  // longer be there to hit.
  ASSERT_TRUE(mqtt_ui_test::click_painted(ui, "birth detail", body));
  EXPECT_EQ(state.selected_event, 0u);
  EXPECT_EQ(state.tab, RecordingTab::events) << "an event without a packet stays on Events";
  ASSERT_TRUE(mqtt_ui_test::click_painted(ui, "death detail", body));
  EXPECT_EQ(state.selected_event, 1u);
  EXPECT_EQ(state.tab, RecordingTab::packets);
  EXPECT_EQ(state.packets_state.selected, 2u);
  EXPECT_FALSE(state.packets_state.problems_only) << "the packet filters are cleared";

  ASSERT_TRUE(mqtt_ui_test::click_painted(ui, "Copy folder path", body));
  // Exactly one request also means that the two clicks on events queued none.
  ASSERT_EQ(actions.size(), 1u);
  const auto* toast = std::get_if<ui_request::Notice>(&actions[0]);
  ASSERT_TRUE(toast);
  EXPECT_EQ(toast->title, "Folder path copied");
  EXPECT_EQ(toast->body, "/rec/line-a-2023");
  EXPECT_EQ(toast->glyph, MQ_GLYPH("copy"));
  // Reading ImGui's clipboard needs a current context, so it is done inside a frame.
  ui.frame([&] { EXPECT_STREQ(ImGui::GetClipboardText(), "/rec/line-a-2023"); });

  // A new session is built from the emptied recording, and the tab is set back because the second
  // click had left it on Packets.
  rec.events.clear();
  const RecordedSession quiet = recorded_session(rec, "line-a-2023");
  state.tab = RecordingTab::events;
  ui.frame([&] { mqtt_recordings_view(quiet, state, "/rec/line-a-2023", actions, 1'700'000'100'000); });
  EXPECT_TRUE(vantry::kit_find_text("No events"));
  bool said = false;
  for (const auto& r : vantry::kit_recorded()) {
    std::string text = r.text;  // the empty state wraps its text after a space
    // Removing the line breaks joins the wrapped text again; the space before each break is still
    // there, so the sentence compares whole.
    std::erase(text, '\n');
    said = said || text == "No birth, death, seq gap, CONNACK, DISCONNECT or STATE while it recorded.";
  }
  EXPECT_TRUE(said);
}

TEST(RecordingsChart, ResampledToAtMost600Points) {
  // Samples start at time 1000, lie `step` milliseconds apart and rise by one, so a value tells
  // which sample it came from.
  const auto series = [](std::size_t n, std::int64_t step, double start = 1) {
    std::vector<mqtt::engine::SeriesPoint> out;
    for (std::size_t i = 0; i < n; ++i)
      out.push_back({1000 + static_cast<std::int64_t>(i) * step, start + static_cast<double>(i)});
    return out;
  };
  // One sample becomes two equal points, and its zero span still gives a positive time per point.
  const auto one = resample_series(series(1, 10));
  EXPECT_EQ(one.points, (std::vector<float>{1, 1}));
  EXPECT_FLOAT_EQ(one.seconds_per_point, 0.001f) << "a span of 0";
  EXPECT_EQ(resample_series(series(1000, 7)).points.size(), 600u);
  // The slices divide the span evenly and round down: 11 * 1 / 4 is 2, so the second lies at 1002.
  // Each takes the last sample at or before its time. At 1002 that is still the first, value 1,
  // and at 1005 it is the one from 1004, value 3; the value 2 from 1003 is never picked.
  const auto five = resample_series({{1000, 1}, {1003, 2}, {1004, 3}, {1008, 4}, {1011, 5}});
  EXPECT_EQ(five.slice_times, (std::vector<std::int64_t>{1000, 1002, 1005, 1008, 1011})) << "S = 11: 0, 2, 5, 8, 11";
  EXPECT_EQ(five.points, (std::vector<float>{1, 1, 3, 4, 5}));
  EXPECT_EQ(five.decimals, 0u) << "whole numbers";
  // The decimals follow the values shown, and 2.5 needs one.
  EXPECT_EQ(resample_series({{0, 1}, {1000, 2.5}}).decimals, 1u);
  // Four slices over 3000 ms lie at 0, 1000, 2000 and 3000 and pick 1, 3, 3 and 4. The 2.5 at 100
  // is passed over, so it does not ask for a decimal.
  EXPECT_EQ(resample_series({{0, 1}, {100, 2.5}, {200, 3}, {3000, 4}}).decimals, 0u) << "a sample no slice picks";
  EXPECT_TRUE(resample_series({}).points.empty());
}

TEST(RecordingTexts, SizesAndTopicMapUnits) {
  EXPECT_EQ(recording_size_text(1023), "1023 B");
  EXPECT_EQ(recording_size_text(1024), "1.0 KB");
  // The unit is chosen before rounding: one byte short of a mebibyte stays in KB, and 1023.999
  // rounds to 1024.0.
  EXPECT_EQ(recording_size_text(1'048'575), "1024.0 KB");
  EXPECT_EQ(recording_size_text(1'048'576), "1.0 MB");
  EXPECT_EQ(recording_size_text(1'073'741'824), "1.0 GB");
  const std::vector<Entry> entries = {
      {"plant/a", std::nullopt, std::nullopt, "t0", "bar"},
      {"plant/a", "Temp", std::nullopt, "t1", ""},
      {"plant/a", "Temp", std::nullopt, "t2", "degC"},
      {"plant/b", std::nullopt, "$.flow", "t3", "l/min"},
  };
  // The search ends at the first entry that matches, even when its unit is empty; the later "degC"
  // for the same topic and metric is not reached.
  EXPECT_EQ(find_topic_map_entry(entries, "plant/a", "Temp"), std::nullopt) << "the first match has an empty unit";
  // One argument serves for both, so it may match an entry's metric or its JSON path.
  EXPECT_EQ(find_topic_map_entry(entries, "plant/b", "$.flow"), "l/min");
  EXPECT_EQ(find_topic_map_entry(entries, "plant/a", ""), std::nullopt) << "neither metric nor path never matches";
  EXPECT_EQ(find_topic_map_entry(entries, "plant/c", "Temp"), std::nullopt);
  EXPECT_EQ(disk_refused_write_error(), "the disk refused a write");
}

}  // namespace
}  // namespace mqtt::ui
