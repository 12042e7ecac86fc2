// The recorder thread on its own inputs (snapshot, values, namespaces, chunks), its setup and
// write failures, the sink's bounded queue, and the exit wait's one deadline.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "korv/exit_wait.hpp"
#include "korv/log.hpp"
#include "korv_test/process.hpp"
#include "korv_test/temp_dir.hpp"
#include "opc/nodeid/node_id.hpp"
#include "opc/recording/folder.hpp"
#include "opc/recording/pcapng.hpp"
#include "opc/recording/recorder.hpp"

namespace {

using namespace opc;
using namespace std::chrono_literals;
using W = WireValue;

// The process's log in a file; each read returns what came since the previous one.
class LogTail {
 public:
  // The function-local static installs the process-wide logger on the first call and then keeps
  // it, so whatever was logged before that call is not in the file.
  static LogTail& get() {
    static LogTail log;
    return log;
  }
  // Rereads the whole file and returns the part past mark_. Call it once before the action under
  // test to discard older lines, then again to get what the action logged. A missing file reads as
  // empty, and the min keeps substr from throwing if the file is shorter than the mark.
  std::string fresh() {
    const std::string all = std::filesystem::exists(path_) ? korv_test::read_file(path_) : std::string();
    std::string out = all.substr(std::min(mark_, all.size()));
    mark_ = all.size();
    return out;
  }

 private:
  LogTail() : dir_("opc-recorder-log"), path_(dir_ / "korvel.log") {
    korv::install_logger(*korv::LogFilter::parse("debug"), path_);
  }
  // dir_ has to stay declared before path_: members are initialised in declaration order and path_
  // is built from dir_.
  korv_test::TempDir dir_;
  std::filesystem::path path_;
  std::size_t mark_ = 0;
};

// The search resumes one character after each hit, so overlapping hits count too: "aa" occurs
// twice in "aaa". The part must not be empty, since an empty part matches at every position.
std::size_t count_of(const std::string& text, std::string_view part) {
  std::size_t n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// An absent status is kept apart from an explicit one; the recorder writes it as Good. The server
// time is in ticks of 100 ns, which is why it can carry seven decimals in the values file.
RecordedValue value_of(NodeId node, std::string name, std::optional<VariantValue> value,
                       std::optional<std::uint32_t> status = std::nullopt, std::optional<std::int64_t> server = std::nullopt) {
  RecordedValue v;
  v.node = std::move(node);
  v.name = std::move(name);
  v.value.value = std::move(value);
  v.value.status = status;
  v.value.server_timestamp = server;
  return v;
}
VariantValue int32(std::int32_t v) { return VariantValue::scalar(W::make<W::Int32>(v)); }

// The wire size and the ids keep their defaults unless the test sets them afterwards. The fixed
// capture time is the same instant as started_ms below, 1709280930250 ms in Unix time, so expected
// timestamps can be written as constants.
RecordedChunk chunk_of(std::string_view bytes, bool outgoing) {
  RecordedChunk c;
  c.bytes.assign(bytes.begin(), bytes.end());
  c.outgoing = outgoing;
  c.captured_at.time = 133'537'545'302'500'000;  // 2024-03-01T08:15:30.250Z
  return c;
}

// A recorder on a thread of its own, fed by the test.
struct Recording {
  // The test and the recorder share these two objects: messages go in through the channel, and
  // state, folder, error and counters come back through the status.
  std::shared_ptr<RecorderChannel> channel = std::make_shared<RecorderChannel>();
  std::shared_ptr<RecordingStatus> status = std::make_shared<RecordingStatus>();
  RecorderStart start;
  std::thread thread;

  // Fills the start data but starts no thread, so a test can queue messages before run().
  // Namespace index 1 is urn:first here, which is why a node made with index 1 is expected as
  // nsu=urn:first in the files.
  Recording(const std::filesystem::path& root, std::string name, std::unordered_map<NodeId, std::string> units = {}) {
    start.manifest.name = std::move(name);
    start.manifest.server = "plant";
    start.manifest.server_name = "probe conn-1";
    start.manifest.endpoint_url = "opc.tcp://127.0.0.1:4840";
    start.manifest.policy = "None";
    start.manifest.mode = "None";
    start.manifest.started_ms = 1709280930250;
    start.manifest.namespaces = {"http://opcfoundation.org/UA/", "urn:first"};
    start.channel = channel;
    start.root = root;
    start.units = std::move(units);
    start.status = status;
  }
  // The thread works on this object's own start member through the captured this, so the Recording
  // must stay where it is until the thread is joined. Call it once: assigning to a thread that is
  // still joinable terminates the process.
  void run() {
    thread = std::thread([this] { run_recorder(start); });
  }
  // For sends that have to be accepted. Tests that expect a refusal call try_send on the channel
  // themselves.
  void send(RecorderMessage m) { EXPECT_TRUE(channel->try_send(std::move(m))); }
  // Closing the sending side is what tells the recorder to end. Messages already queued are still
  // written, so after the join the files and counters are final. The second call, made by the
  // destructor, finds nothing left to join.
  void finish() {
    channel->close_sender();
    if (thread.joinable()) thread.join();
  }
  // Joins even when a failed ASSERT leaves the test early; destroying a joinable std::thread would
  // terminate the process.
  ~Recording() { finish(); }
  // Empty as long as the status names no folder, which is also the case after a failed setup.
  std::filesystem::path folder() const { return status->folder().value_or(std::filesystem::path()); }
  // Call it after finish() to see the final state. A manifest that cannot be parsed is reported as
  // a test failure and replaced by a default one, so the checks that follow do not dereference an
  // empty result.
  Manifest manifest() const {
    auto m = read_manifest(korv_test::read_file(folder() / manifest_file_name));
    EXPECT_TRUE(m.has_value()) << (m ? "" : m.error());
    return m.value_or(Manifest{});
  }
};

TEST(RecordingRecorder, StoppedRightAfterTheStart) {
  korv_test::TempDir dir("opc-recorder");
  Recording r(dir / "rec" / "deep", "Line 1", {{NodeId::string(1, "Flow"), "m3/h"}});
  // Queued before the thread exists, so the snapshot is waiting when the recorder starts and the
  // close follows at once. The second Flow sample carries 8 and another name; neither may show up
  // in the manifest.
  r.send(RecordedInitial{{value_of(NodeId::string(1, "Flow"), "Flow", int32(7), 0x40900000u),
                          value_of(NodeId::string(1, "Flow"), "again", int32(8)),
                          value_of(NodeId::numeric(0, 2258), "CurrentTime", std::nullopt)}});
  r.run();
  r.finish();
  EXPECT_EQ(r.status->state.load(), recording_complete);
  EXPECT_EQ(r.folder(), dir / "rec" / "deep" / "Line 1");
  // Snapshot values go into the manifest and not into the values file, which therefore holds just
  // its header line. The trace likewise holds just its header.
  EXPECT_EQ(korv_test::read_file(r.folder() / values_file_name), std::string(values_csv_header) + "\n");
  const auto header = pcapng_trace_header(recording_application_name);
  EXPECT_EQ(korv_test::read_file(r.folder() / trace_file_name), std::string(header.begin(), header.end()));
  const Manifest m = r.manifest();
  EXPECT_EQ(m.state, RecordingState::Complete);
  EXPECT_TRUE(m.ended_ms.has_value());
  EXPECT_EQ(m.error, std::nullopt);
  EXPECT_EQ(m.name, "Line 1");
  EXPECT_EQ(m.endpoint_url, "opc.tcp://127.0.0.1:4840");
  ASSERT_EQ(m.items.size(), 2u) << "a node listed twice in the snapshot is one item, from its first sample";
  EXPECT_EQ(m.items[0], (ManifestItem{"nsu=urn:first;s=Flow", "Flow", "Int32",
                                      ManifestInitial{"7", "Uncertain_LastUsableValue"}, "m3/h"}));
  // With no value there is no data type and the initial text is empty, while the missing status
  // reads as Good. The unit is empty because the units map has no entry for this node, and a node
  // of namespace 0 is written without a namespace URI.
  EXPECT_EQ(m.items[1], (ManifestItem{"i=2258", "CurrentTime", std::nullopt, ManifestInitial{"", "Good"}, ""}));
  EXPECT_EQ(m.values + m.chunks + m.messages, 0u);
}

TEST(RecordingRecorder, WritesValuesChunksAndNamespaces) {
  korv_test::TempDir dir("opc-recorder");
  Recording r(dir.path(), "Line 2", {{NodeId::string(1, "Level"), "m"}});
  r.run();
  r.send(RecordedInitial{{value_of(NodeId::string(1, "Flow"), "Flow", int32(7))}});
  // The first Level sample has a bad status and no value, so it creates the item without a data
  // type and the next sample supplies Int32. That sample's server time lies 1,234 ticks, or 123.4
  // microseconds, after the batch time: .2500000 becomes .2501234.
  r.send(RecordedValues{{value_of(NodeId::string(1, "Level"), "Level", std::nullopt, 0x80000000u),
                         value_of(NodeId::string(1, "Level"), "Level", int32(3), std::nullopt, 133'537'545'302'501'234),
                         value_of(NodeId::string(1, "Flow"), "Flow", int32(9))},
                        1709280930250});
  // The position in the queue decides which array a row is written with. Index 1 means urn:first
  // for the batch before this message and urn:second for the batch after it.
  r.send(RecordedNamespaces{{"http://opcfoundation.org/UA/", "urn:second"}});
  r.send(RecordedValues{{value_of(NodeId::string(1, "Level"), "Level", int32(4))}, 1709280931000});
  // The fourth byte tells whether a chunk ends a message. Of the five chunks sent here, MSGC does
  // not, while MSGF, the short ERR, CLOA and the last MSGF do, which gives 5 chunks and 4
  // messages.
  r.send(chunk_of("MSGC0123", true));
  r.send(chunk_of("MSGF0123", false));
  r.send(chunk_of("ERR", false));
  RecordedChunk big = chunk_of("CLOA", true);
  // One more than 32 bits can hold, so the trace leaves the size out instead of storing it wrapped
  // to 0. The chunk after this one carries 0xFFFFFFFF, the largest size that still fits.
  big.wire_size = std::uint64_t{1} << 32;
  // The four ids differ from each other, so a mix-up of two fields in the trace would show.
  big.token_id = 6;
  big.secure_channel_id = 5;
  big.sequence_number = 51;
  big.request_id = 4;
  r.send(big);
  RecordedChunk sized = chunk_of("MSGF", false);
  sized.wire_size = 0xFFFFFFFFu;
  r.send(sized);
  r.finish();
  ASSERT_EQ(r.status->state.load(), recording_complete) << r.status->error().value_or("");

  // Rows keep the order in which the samples were sent and start with the time of their batch. The
  // server time sits in the last column and stays empty where the sample had none.
  EXPECT_EQ(korv_test::read_file(r.folder() / values_file_name),
            std::string(values_csv_header) +
                "\n2024-03-01T08:15:30.250Z,nsu=urn:first;s=Level,,Bad,,\n"
                "2024-03-01T08:15:30.250Z,nsu=urn:first;s=Level,3,Good,,2024-03-01T08:15:30.2501234Z\n"
                "2024-03-01T08:15:30.250Z,nsu=urn:first;s=Flow,9,Good,,\n"
                "2024-03-01T08:15:31.000Z,nsu=urn:second;s=Level,4,Good,,\n");
  const Manifest m = r.manifest();
  EXPECT_EQ(m.namespaces, (std::vector<std::string>{"http://opcfoundation.org/UA/", "urn:second"}));
  ASSERT_EQ(m.items.size(), 2u) << "items are kept per node, whatever its text later";
  EXPECT_EQ(m.items[0].node, "nsu=urn:first;s=Flow");
  // The Level item keeps urn:first although its last row was written under urn:second: an item's
  // node text is fixed when the item is first seen.
  EXPECT_EQ(m.items[1], (ManifestItem{"nsu=urn:first;s=Level", "Level", "Int32", std::nullopt, "m"}))
      << "the data type comes from the first sample that had a value";
  EXPECT_EQ(m.values, 4u);
  EXPECT_EQ(m.chunks, 5u);
  EXPECT_EQ(m.messages, 4u) << "C chunks are no messages; F, A and a 3-byte chunk are";
  EXPECT_EQ(r.status->values.load(), 4u);

  const std::string trace = korv_test::read_file(r.folder() / trace_file_name);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(trace.data());
  auto read = read_pcapng_trace({bytes, trace.size()});
  ASSERT_FALSE(read.error) << *read.error;
  ASSERT_EQ(read.packets.size(), 5u);
  EXPECT_EQ(read.packets[0].capture.direction, korv::PacketDirection::sent);
  EXPECT_EQ(read.packets[1].capture.direction, korv::PacketDirection::received);
  // The trace counts microseconds since 1970, so the capture time of 1709280930250 ms appears
  // multiplied by 1,000.
  EXPECT_EQ(read.packets[0].timestamp_us, 1709280930250000u);
  const auto& c = read.packets[3].capture;
  EXPECT_EQ(c.wire_size, std::nullopt) << "a wire size of 2^32 leaves bit 2 clear";
  EXPECT_EQ(c.token_id, 6u);
  EXPECT_EQ((std::vector<std::uint32_t>{c.secure_channel_id, c.sequence_number, c.request_id}),
            (std::vector<std::uint32_t>{5, 51, 4}));
  // An enhanced packet block has 28 bytes before its packet data: block type, block length,
  // interface id, two timestamp words and two lengths, of 4 bytes each. The flags are the second
  // byte of that data, and the value 2 means that bit 1 alone is set.
  const std::size_t flags_at = read.packets[3].block_offset + 28 + 1;
  EXPECT_EQ(static_cast<std::uint8_t>(trace[flags_at]), 2) << "sent, token id, no wire size";
  EXPECT_EQ(read.packets[4].capture.wire_size, 0xFFFFFFFFu);
  // The byte counter covers what was appended after the two file headers. The extra 1 taken off is
  // the newline that ends the CSV header.
  const std::uint64_t bytes_expected = korv_test::read_file(r.folder() / values_file_name).size() - values_csv_header.size() - 1 +
                   trace.size() - pcapng_trace_header(recording_application_name).size();
  EXPECT_EQ(r.status->bytes.load(), bytes_expected);
}

// An item first recorded under its node's text, its display name not read yet, is named by
// the display name a later value carries; a name of its own is kept whatever later samples say.
TEST(RecordingRecorder, AnItemNamedByItsNodeTakesTheDisplayNameReadLater) {
  korv_test::TempDir dir("opc-recorder");
  Recording r(dir.path(), "Line 4");
  r.run();
  const NodeId level = NodeId::string(1, "Level"), flow = NodeId::string(1, "Flow");
  r.send(RecordedInitial{{value_of(flow, "Flow", int32(1))}});
  // Level is created here under its node text, which marks the name as provisional. The next batch
  // replaces it with "Level", after which "Tank level" no longer matches that condition. Flow has
  // a name of its own from the snapshot, so the node text sent for it later changes nothing.
  r.send(RecordedValues{{value_of(level, node_id_text(level), int32(3)), value_of(flow, "Flow", int32(2))}, 1709280930250});
  r.send(RecordedValues{{value_of(level, "Level", int32(4)), value_of(flow, node_id_text(flow), int32(5))}, 1709280931000});
  r.send(RecordedValues{{value_of(level, "Tank level", int32(5))}, 1709280932000});
  r.finish();
  ASSERT_EQ(r.status->state.load(), recording_complete) << r.status->error().value_or("");
  const Manifest m = r.manifest();
  ASSERT_EQ(m.items.size(), 2u);
  EXPECT_EQ(m.items[0].name, "Flow");
  EXPECT_EQ(m.items[1].name, "Level") << "the first name read stays";
}

TEST(RecordingRecorder, SetupFailuresCreateNoManifest) {
  korv_test::TempDir dir("opc-recorder");
  // Discards what earlier tests logged, so the count at the end covers these cases alone.
  LogTail::get().fresh();
  // A regular file in the place of the root, or of the root's parent, makes the system refuse to
  // create the folder. The other three cases are refused for their name.
  korv_test::write_file(dir / "file", "not a folder");
  struct Case {
    std::filesystem::path root;
    std::string name;
    std::string error_after_root;  // empty: the system's text
  };
  const Case cases[] = {
      {dir / "file", "Line 1", ""},
      {dir / "file" / "below", "Line 1", ""},
      {dir / "rec", "../escape", "`../escape` is not a plain folder name"},
      {dir / "rec", "", "`` is not a plain folder name"},
      {dir / "rec", "a/b", "`a/b` is not a plain folder name"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.root.string() + " " + c.name);
    Recording r(c.root, c.name);
    r.run();
    // Wait for the failure before trying to send: until the setup has run, the queue can still
    // accept messages.
    ASSERT_TRUE(korv_test::wait_until([&] { return r.status->state.load() == recording_failed; }, 5s));
    EXPECT_FALSE(r.channel->try_send(RecordedNamespaces{})) << "sends fail once the setup failed";
    r.finish();
    EXPECT_EQ(r.status->state.load(), recording_failed);
    const std::string error = r.status->error().value_or("");
    EXPECT_TRUE(error.starts_with(c.root.string() + ": ")) << error;
    if (!c.error_after_root.empty()) {
      EXPECT_EQ(error, c.root.string() + ": " + c.error_after_root);
    }
    // The 2 stands for the colon and the space, so this requires some text after the root. It is
    // the one check on the wording of the system's own errors, whose text is not fixed here.
    EXPECT_GT(error.size(), c.root.string().size() + 2);
    EXPECT_FALSE(r.status->folder().has_value());
  }
  // Nothing was made for the refused names, not even the root.
  EXPECT_FALSE(std::filesystem::exists(dir / "rec"));
  // The name "../escape" under rec would have ended up here.
  EXPECT_FALSE(std::filesystem::exists(dir / "escape"));
  const std::string log = LogTail::get().fresh();
  EXPECT_EQ(count_of(log, "the recording folder could not be created"), 5u) << log;
}

TEST(RecordingRecorder, SameNameTwiceGetsASuffix) {
  korv_test::TempDir dir("opc-recorder");
  // The first recording is finished before the second starts, so the suffix comes from the folder
  // left on disk and not from a recording that is still running.
  Recording first(dir.path(), "Line 1");
  first.run();
  first.finish();
  Recording second(dir.path(), "Line 1");
  second.run();
  second.finish();
  EXPECT_EQ(first.folder().filename(), "Line 1");
  EXPECT_EQ(second.folder().filename(), "Line 1-2");
  // The manifest carries the name of the folder that was made, not the name that was asked for.
  EXPECT_EQ(second.manifest().name, "Line 1-2");
}

// A full disk fails the recording at its first refused write, and its files say so: the final
// manifest reads failed with the error and an end, even where the disk has no room for a new
// file; its counts are the chunks and rows the files hold whole, and the trace ends in a whole
// block that tshark reads to its end.
TEST(RecordingRecorder, AFullDiskFailsTheRecording) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting the 64 KiB tmpfs needs root";
  korv_test::TempDir dir("opc-recorder");
  const auto mount_point = dir / "small";
  std::filesystem::create_directories(mount_point);
  if (::mount("tmpfs", mount_point.c_str(), "tmpfs", 0, "size=64k") != 0)
    GTEST_SKIP() << "tmpfs could not be mounted: " << std::strerror(errno);
  LogTail::get().fresh();
  {
    // The inner block ends the Recording, and with it the recorder thread, before the unmount; a
    // file still open there would keep the mount busy.
    Recording r(mount_point, "full");
    r.run();
    // Sends after the failure are refused: the recorder has gone.
    for (int i = 0; i < 400; ++i) (void)r.channel->try_send(chunk_of(std::string(1000, 'M'), true));
    ASSERT_TRUE(korv_test::wait_until([&] { return r.status->state.load() == recording_failed; }, 10s));
    r.finish();
    const std::string log = LogTail::get().fresh();
    // One line although many chunks may still be queued behind the refused one: the recorder stops
    // at the first failure instead of trying the rest.
    EXPECT_EQ(count_of(log, "a recording write failed"), 1u) << log;
    const std::string error = r.status->error().value_or("");
    // A write failure is reported as the bare system text, without the path prefix that setup
    // failures have.
    EXPECT_EQ(error, std::make_error_code(std::errc::no_space_on_device).message());
    auto m = read_manifest(korv_test::read_file(r.folder() / manifest_file_name));
    ASSERT_TRUE(m.has_value()) << m.error();
    EXPECT_EQ(m->state, RecordingState::Failed);
    EXPECT_EQ(m->error, error);
    EXPECT_TRUE(m->ended_ms.has_value());
    // tshark prints one line per frame, so the newlines in its output count the packets it could
    // read and can be compared with the manifest.
    const auto read = korv_test::run_capture(
        {"tshark", "-r", (r.folder() / trace_file_name).string(), "-T", "fields", "-e", "frame.number"}, {}, 60s);
    EXPECT_EQ(read.status.code, 0) << read.err;
    EXPECT_EQ(read.err.find("cut short"), std::string::npos) << read.err;
    EXPECT_EQ(static_cast<std::uint64_t>(std::count(read.out.begin(), read.out.end(), '\n')), m->chunks);
    EXPECT_EQ(r.status->chunks.load(), m->chunks);
    const std::string values = korv_test::read_file(r.folder() / values_file_name);
    // Either nothing was written or the last row is whole; a row that was cut off by the full disk
    // must not remain.
    EXPECT_TRUE(values.empty() || values.back() == '\n') << values.substr(values.size() > 200 ? values.size() - 200 : 0);
  }
  ::umount(mount_point.c_str());
}

TEST(RecordingSink, TheQueueIsBoundedAndDropsAreCounted) {
  auto channel = std::make_shared<RecorderChannel>();
  auto status = std::make_shared<RecordingStatus>();
  // The sink starts out knowing the current namespaces, so a batch that comes with the same array
  // needs no namespace message of its own.
  RecordingSink sink(channel, status, {"http://opcfoundation.org/UA/"});
  // Nobody drains: the recorder is held.
  for (std::size_t i = 0; i < recorder_channel_capacity; ++i) ASSERT_TRUE(channel->try_send(RecordedNamespaces{}));
  EXPECT_FALSE(channel->try_send(RecordedNamespaces{})) << "the 8,193rd message finds the queue full";
  std::vector<RecordedValue> ten(10, value_of(NodeId::numeric(0, 1), "x", int32(1)));
  // The ten values travel as one message, but the drop counter goes up by the number of values in
  // it.
  record_values(sink, {"http://opcfoundation.org/UA/"}, ten);
  EXPECT_EQ(status->dropped_values.load(), 10u);
  record_chunks(sink, {chunk_of("MSGF", true)});
  EXPECT_EQ(status->dropped_chunks.load(), 1u);
  record_values(sink, {"http://opcfoundation.org/UA/"}, {});
  EXPECT_EQ(status->dropped_values.load(), 10u) << "an empty batch is not sent";

  // A changed namespace array that does not fit is forgotten, so the next batch sends it again;
  // the batch behind it is dropped with it.
  record_values(sink, {"http://opcfoundation.org/UA/", "urn:new"}, ten);
  EXPECT_TRUE(sink.namespaces.empty());
  EXPECT_EQ(status->dropped_values.load(), 20u);
  // Frees two places, exactly what the namespaces and the batch need, so the queue is full again
  // afterwards.
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(channel->receive().has_value());
  record_values(sink, {"http://opcfoundation.org/UA/", "urn:new"}, ten);
  EXPECT_EQ(sink.namespaces, (std::vector<std::string>{"http://opcfoundation.org/UA/", "urn:new"}));
  EXPECT_EQ(channel->size(), recorder_channel_capacity);
  // The two newest messages: the namespaces first, then the batch with its time.
  std::vector<RecorderMessage> all;
  while (channel->size() > 0) all.push_back(*channel->receive());
  // Draining from the oldest end leaves the two messages just sent at the back. The namespaces
  // have to come first, or the recorder would write the batch with the old array.
  ASSERT_GE(all.size(), 2u);
  ASSERT_TRUE(std::holds_alternative<RecordedNamespaces>(all[all.size() - 2]));
  EXPECT_EQ(std::get<RecordedNamespaces>(all[all.size() - 2]).namespaces.back(), "urn:new");
  ASSERT_TRUE(std::holds_alternative<RecordedValues>(all.back()));
  EXPECT_EQ(std::get<RecordedValues>(all.back()).values.size(), 10u);
  // The batch is stamped with the time of the call, so it can be compared only with a moment known
  // to be past.
  EXPECT_GT(std::get<RecordedValues>(all.back()).time_ms, 1709280930250u);
  // Once the recorder has gone every send is a drop.
  channel->close_receiver();
  // These two chunks add to the one dropped earlier: 1 + 2 = 3.
  record_chunks(sink, {chunk_of("MSGF", true), chunk_of("MSGF", true)});
  EXPECT_EQ(status->dropped_chunks.load(), 3u);
}

TEST(RecordingExit, OneDeadlineForAllRecorders) {
  // The flag belongs to the process, so it is cleared here and again at the end to keep it out of
  // other tests.
  korv::reset_threads_left_at_exit();
  LogTail::get().fresh();
  EngineShared shared;
  auto release = std::make_shared<std::atomic<bool>>(false);
  // The flag is captured as a shared pointer because these threads are left running and may
  // outlast the test's own variables. The limit of 2 s ends them even if the release is not
  // reached.
  auto slow = [release] {
    const auto until = std::chrono::steady_clock::now() + 2s;
    while (!release->load() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(5ms);
  };
  std::vector<std::shared_ptr<RecorderChannel>> channels;
  for (std::uint32_t id : {1u, 2u, 3u}) {
    auto channel = std::make_shared<RecorderChannel>();
    channels.push_back(channel);
    auto status = std::make_shared<RecordingStatus>();
    auto sink = std::make_shared<RecordingSink>(channel, status, std::vector<std::string>{});
    // Recorder 3 returns at once, so two of the three miss the deadline. Both arms are turned into
    // std::function because two different lambdas have no common type.
    auto thread = korv::ExitThread::spawn("opc-recorder", id == 3 ? std::function<void()>([] {}) : std::function<void()>(slow));
    ASSERT_TRUE(thread.has_value());
    shared.recordings.insert_or_assign(ConnId{id}, RecordingEntry{status, sink, std::move(*thread)});
  }
  const auto began = std::chrono::steady_clock::now();
  finish_recordings_on_exit(shared);
  const auto took = std::chrono::steady_clock::now() - began;
  EXPECT_GE(took, 480ms);
  // If the two slow recorders were waited for one after the other, each for the 480 ms required
  // above, the total would be at least 960 ms.
  EXPECT_LT(took, 800ms) << "one deadline for all, not one per recorder";
  const std::string log = LogTail::get().fresh();
  EXPECT_EQ(count_of(log, "a recording did not finish saving in time; leaving it to finish alone"), 2u) << log;
  EXPECT_TRUE(korv::threads_left_at_exit());
  // The entries stay in the map with their status; the sink and the hold on the thread are given
  // up.
  for (auto& [conn, entry] : shared.recordings) {
    EXPECT_FALSE(entry.sink) << "every sink is dropped first";
    EXPECT_FALSE(entry.thread.holds());
    EXPECT_TRUE(entry.status);
  }
  // The test still holds these channels, so the refusal shows that they were closed and not merely
  // let go.
  for (auto& channel : channels) EXPECT_FALSE(channel->try_send(RecordedNamespaces{}));
  // Lets the two slow threads leave. They look at the flag every 5 ms, so the 50 ms pause gives
  // them several chances before the flag is reset.
  release->store(true);
  std::this_thread::sleep_for(50ms);
  korv::reset_threads_left_at_exit();
}

}  // namespace
