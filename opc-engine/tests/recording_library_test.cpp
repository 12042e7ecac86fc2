// The recordings library: the listing's order and what it leaves out, a recording the recorder
// wrote opened again, and every problem the values.csv and trace.pcapng readers report.
#include <gtest/gtest.h>

#include <thread>

#include "korv_test/process.hpp"
#include "korv_test/temp_dir.hpp"
#include "opc/codec/encoder.hpp"
#include "opc/recording/folder.hpp"
#include "opc/recording/library.hpp"
#include "opc/recording/pcapng.hpp"
#include "opc/recording/recorder.hpp"
#include "opc/recording/trace_walk.hpp"

namespace {

using namespace opc;
using namespace std::chrono_literals;
using W = WireValue;

// pcapng blocks in either byte order; the chunk headers inside stay little-endian.
struct TraceBytes {
  // Chooses the byte order of the pcapng fields written through u16 and u32. It must be set before
  // the first block is added, because blocks already in `out` are not rewritten.
  bool big = false;
  std::string out;

  // Writes the low `bytes` bytes of `v`, highest first when `big_endian` is set. The four bytes of
  // 0x1A2B3C4D come out as 1A 2B 3C 4D in big-endian order and 4D 3C 2B 1A in little-endian order.
  static void put(std::string& to, std::uint64_t v, int bytes, bool big_endian) {
    for (int i = 0; i < bytes; ++i) {
      const int shift = big_endian ? 8 * (bytes - 1 - i) : 8 * i;
      to.push_back(static_cast<char>((v >> shift) & 0xFF));
    }
  }
  void u16(std::string& b, std::uint16_t v) const { put(b, v, 2, big); }
  void u32(std::string& b, std::uint32_t v) const { put(b, v, 4, big); }
  // Frames a body as a pcapng block: type, total length, body, total length again. The 12 counts
  // the type and the two length words, so a 16-byte section body gives a 28-byte block. Passing
  // `length` changes both length words but leaves the body as it is, which lets a test declare a
  // size of its own.
  void block(std::uint32_t type, std::string b, std::optional<std::uint32_t> length = std::nullopt) {
    const std::uint32_t total = length.value_or(static_cast<std::uint32_t>(12 + b.size()));
    u32(out, type);
    u32(out, total);
    out += b;
    u32(out, total);
  }
  // The body is the byte-order magic, version 1.0 and a 64-bit section length of all ones, which
  // pcapng reads as not specified. The block type has the same bytes in either order, so a reader
  // learns the byte order from the magic that follows it.
  TraceBytes& section() {
    std::string b;
    u32(b, 0x1A2B3C4D);
    u16(b, 1);
    u16(b, 0);
    u32(b, 0xFFFFFFFF);
    u32(b, 0xFFFFFFFF);
    block(0x0A0D0D0A, b);
    return *this;
  }
  // Link type 147 is the one the reader accepts; another value exercises its refusal. The snap
  // length 0 means no limit. No options are written, so packet times count in microseconds, the
  // pcapng default.
  TraceBytes& interface(std::uint16_t link = 147) {
    std::string b;
    u16(b, link);
    u16(b, 0);
    u32(b, 0);
    block(1, b);
    return *this;
  }
  // One packet: the chunk header (version, flags, then five little-endian words) and the chunk.
  TraceBytes& packet(std::string_view chunk, std::uint8_t flags = 1, std::uint64_t time_us = 1709280930250000,
                     std::uint8_t version = 1, std::optional<std::size_t> captured = std::nullopt) {
    std::string data;
    data.push_back(static_cast<char>(version));
    data.push_back(static_cast<char>(flags));
    // The chunk header is put with a fixed little-endian order, whatever `big` says. Two zero
    // bytes fill it up to the words: 1 + 1 + 2 + 5 * 4 = 24 bytes.
    put(data, 0, 2, false);
    // The last word is the size on the wire, deliberately different from the chunk's own size. A
    // six-byte chunk gets 38, so a reader that reported the stored size would be noticed.
    for (std::uint32_t v : {5u, 6u, 51u, 4u, static_cast<std::uint32_t>(chunk.size() + 32)}) put(data, v, 4, false);
    data += chunk;
    // Shortening happens before the lengths below are taken, so the packet stays well formed as
    // pcapng and just its content is too small for the chunk header.
    if (captured) data.resize(*captured);
    std::string b;
    u32(b, 0);
    // An enhanced packet block stores its time as two 32-bit halves, the high one first in both
    // byte orders.
    u32(b, static_cast<std::uint32_t>(time_us >> 32));
    u32(b, static_cast<std::uint32_t>(time_us));
    u32(b, static_cast<std::uint32_t>(data.size()));
    u32(b, static_cast<std::uint32_t>(data.size()));
    b += data;
    // Pads the body to a multiple of four, as pcapng requires. A six-byte chunk makes 20 + 30 = 50
    // bytes, padded to 52; the captured length stays 30, so the padding does not become part of
    // the chunk.
    b.resize((b.size() + 3) / 4 * 4, '\0');
    block(6, b);
    return *this;
  }
};

// The span does not own its bytes: the string must stay alive and unchanged while the span is in
// use.
std::span<const std::uint8_t> span_of(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// The default start is 2024-03-01T08:15:30.000Z, a quarter of a second before the first row time
// that the values tests use. Points taken from initial values would sit at this start.
Manifest manifest_with(std::vector<ManifestItem> items, std::uint64_t started_ms = 1709280930000) {
  Manifest m;
  m.name = "r";
  m.started_ms = started_ms;
  m.items = std::move(items);
  return m;
}

// A folder with the three files as given (a file left out when its text is nullopt).
std::filesystem::path make_folder(const std::filesystem::path& at, const Manifest& m, std::optional<std::string> values,
                                  std::optional<std::string> trace) {
  // The path is returned at the end so that a call can be passed straight to open_opc_recording.
  // An empty text still creates its file, which differs from nullopt, where the file is missing.
  std::filesystem::create_directories(at);
  korv_test::write_file(at / manifest_file_name, manifest_text(m));
  if (values) korv_test::write_file(at / values_file_name, *values);
  if (trace) korv_test::write_file(at / trace_file_name, *trace);
  return at;
}

// A values.csv with no rows: it opens without a problem, so tests about the trace or the listing
// can use it as a neutral file.
const std::string header = std::string(values_csv_header) + "\n";
// A valid trace without packets, 28 + 20 = 48 bytes long. The builder is a temporary that lives
// until the end of this statement, and `out` is copied from it.
const std::string empty_trace = TraceBytes{}.section().interface().out;

// The start of a recorder writing a recording called `name` under `dir`/rec, fed by `channel`.
RecorderStart recorder_start(const korv_test::TempDir& dir, std::string name, std::shared_ptr<RecorderChannel> channel,
                             std::shared_ptr<RecordingStatus> status) {
  RecorderStart start;
  start.manifest.name = std::move(name);
  start.manifest.started_ms = 1709280930000;
  // The order matters: a node id with namespace index 1 resolves to `urn:plant`, and this is the
  // URI the series carry after the recording is read back.
  start.manifest.namespaces = {"http://opcfoundation.org/UA/", "urn:plant"};
  start.channel = std::move(channel);
  start.root = dir / "rec";
  start.status = std::move(status);
  return start;
}

// Closes the channel, runs the recorder over what it holds, then opens the folder it wrote.
std::optional<OpenedRecording> record_and_open(RecorderStart& start) {
  // Closing comes first, so the recorder finds the end of its input behind the queued messages.
  // The join means the files are finished before the folder is opened. A test must therefore send
  // everything before it calls this function.
  start.channel->close_sender();
  std::thread([&] { run_recorder(start); }).join();
  EXPECT_EQ(start.status->state.load(), recording_complete) << start.status->error().value_or("");
  // Without a folder there is nothing to open. The callers assert on the returned optional, so
  // that failure stops them before they use the recording.
  if (!start.status->folder()) return std::nullopt;
  auto opened = open_opc_recording(*start.status->folder());
  // The streamed text is evaluated just when the expectation fails, so error() is not called on a
  // successful result.
  EXPECT_TRUE(opened.has_value()) << recording_error_text(opened.error());
  if (!opened) return std::nullopt;
  EXPECT_EQ(opened->problems.count, 0u) << (opened->problems.texts.empty() ? "" : opened->problems.texts[0]);
  return std::move(*opened);
}

TEST(RecordingLibrary, ARecordingTheRecorderWroteOpensAgain) {
  korv_test::TempDir dir("opc-library");
  auto channel = std::make_shared<RecorderChannel>();
  auto status = std::make_shared<RecordingStatus>();
  RecorderStart start = recorder_start(dir, "Line 3", channel, status);
  // Gives a unit to Flow alone. Level is left without one.
  start.units = {{NodeId::string(1, "Flow"), "m3/h"}};
  // Builds one sample in namespace 1. Its name is taken from the node id, so `Flow` becomes `item
  // Flow`, which shows later that names and ids are kept apart. Without a status the value counts
  // as Good.
  auto sample = [](std::string id, double v, std::optional<std::uint32_t> status = std::nullopt) {
    RecordedValue r;
    r.node = NodeId::string(1, std::move(id));
    r.name = "item " + std::get<std::string>(r.node.identifier);
    r.value.value = VariantValue::scalar(W::make<W::Double>(v));
    r.value.status = status;
    return r;
  };
  // The initial value is a different message from a row. It gives Flow its first point but is not
  // counted: three rows follow in the two messages below, two of them for Flow.
  ASSERT_TRUE(channel->try_send(RecordedInitial{{sample("Flow", 1.5)}}));
  ASSERT_TRUE(channel->try_send(RecordedValues{{sample("Flow", 2.5), sample("Level", 7)}, 1709280931000}));
  ASSERT_TRUE(channel->try_send(RecordedValues{{sample("Flow", 3.5, 0x80000000u)}, 1709280932000}));
  RecordedChunk chunk;
  chunk.bytes = {'M', 'S', 'G', 'F', 8, 0, 0, 0};
  // 2024-03-01T08:15:30.25Z in the 100-nanosecond ticks since 1601 that OPC UA uses. It is a whole
  // number of microseconds, so a microsecond time stamp can hold it without rounding.
  chunk.captured_at.time = 133'537'545'302'500'000;
  // Larger than the eight stored bytes, so the value read back must come from the recorded wire
  // size and not from the length of the chunk.
  chunk.wire_size = 40;
  ASSERT_TRUE(channel->try_send(chunk));
  auto opened = record_and_open(start);
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->info.manifest.name, "Line 3");
  // The size covers the values and the trace; recording.json is not part of it.
  EXPECT_EQ(opened->info.size, std::filesystem::file_size(*status->folder() / values_file_name) +
                                   std::filesystem::file_size(*status->folder() / trace_file_name));
  ASSERT_EQ(opened->series.size(), 2u);
  const ValueSeries& flow = opened->series[0];
  EXPECT_EQ(flow.node, "nsu=urn:plant;s=Flow");
  EXPECT_EQ(flow.name, "item Flow");
  EXPECT_EQ(flow.unit, "m3/h");
  EXPECT_EQ(flow.data_type, "Double");
  EXPECT_TRUE(flow.numeric);
  EXPECT_EQ(flow.rows, 2u);
  // The initial point at the start, the Good row at its receive time; the Bad row adds none.
  EXPECT_EQ(flow.points, (std::vector<std::pair<std::int64_t, double>>{{1709280930000, 1.5}, {1709280931000, 2.5}}));
  // The Bad row adds no point but still sets the latest value and its status.
  EXPECT_EQ(flow.last_value, "3.5");
  EXPECT_EQ(flow.last_status, 0x80000000u);
  EXPECT_EQ(opened->series[1].name, "item Level");
  EXPECT_EQ(opened->rows, 3u);
  ASSERT_EQ(opened->chunks.size(), 1u);
  const TraceEntry& c = opened->chunks[0];
  EXPECT_EQ(c.bytes, chunk.bytes);
  EXPECT_TRUE(c.outgoing == chunk.outgoing);
  EXPECT_EQ(c.wire_size, 40u);
  EXPECT_EQ(c.captured_at.time, chunk.captured_at.time);
  EXPECT_FALSE(c.redacted);
}

// Texts with line breaks, carriage returns, quotes and commas come back from values.csv exactly
// as the recorder was given them.
TEST(RecordingLibrary, TextValuesComeBackAsTheRecorderGotThem) {
  korv_test::TempDir dir("opc-library");
  auto channel = std::make_shared<RecorderChannel>();
  auto status = std::make_shared<RecordingStatus>();
  RecorderStart start = recorder_start(dir, "texts", channel, status);
  // The mixes of \r and \n catch a writer or reader that normalises line ends: turning \r\n into
  // \n would change the first text, and trimming the end would change the third. The fourth text
  // is nothing but a break, and the last two cover quoting.
  const std::vector<std::string> texts = {"line 1\r\nline 2", "a\rb", "ends in a break\r\n", "\r\n", "two\r\r\nbreaks",
                                          "x,\"y\"\nz", "Öl \"ÖL\""};
  std::vector<RecordedValue> samples;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    RecordedValue r;
    // A node for each text puts it in a series of its own. The series come back in the order the
    // nodes first appear, so index i below belongs to text i.
    r.node = NodeId::string(1, "Text" + std::to_string(i));
    r.name = "text " + std::to_string(i);
    r.value.value = VariantValue::scalar(W::make<W::String>(UaString(texts[i])));
    samples.push_back(std::move(r));
  }
  ASSERT_TRUE(channel->try_send(RecordedValues{std::move(samples), 1709280931000}));
  auto opened = record_and_open(start);
  ASSERT_TRUE(opened);
  ASSERT_EQ(opened->series.size(), texts.size());
  // The manifest and the rows hold strings here, so the comparison is on the latest value as text,
  // after unquoting.
  for (std::size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(opened->series[i].last_value, texts[i]) << i;
}

TEST(RecordingLibrary, ListingOrderAndWhatIsNotARecording) {
  korv_test::TempDir dir("opc-library");
  // The starts are 5 for b and 7 for both c and a. The newest come first, and the tie between a
  // and c is settled by path, which gives a, c, b whatever the order of creation.
  make_folder(dir / "b", manifest_with({}, 5), header, empty_trace);
  make_folder(dir / "c", manifest_with({}, 7), header, empty_trace);
  make_folder(dir / "a", manifest_with({}, 7), std::nullopt, std::nullopt);
  std::filesystem::create_directories(dir / "empty");
  make_folder(dir / "v2", manifest_with({}), header, empty_trace);
  // Replaces the manifest just written with one of another version. The other two files stay
  // valid, so the version alone keeps v2 out of the list.
  korv_test::write_file(dir / "v2" / manifest_file_name, "{\"version\": 2}");
  // The link leads to a recording that is listed already. Following it would show b twice, under
  // two folder names.
  std::filesystem::create_directory_symlink(dir / "b", dir / "link");
  korv_test::write_file(dir / "file", "{}");

  auto listed = list_opc_recordings(dir.path());
  std::vector<std::string> names;
  for (const auto& r : listed) names.push_back(r.folder.filename().string());
  EXPECT_EQ(names, (std::vector<std::string>{"a", "c", "b"})) << "newest first, equal starts by folder path";
  // Folder a has neither values nor trace and still appears, with size 0: a readable manifest is
  // enough to be listed.
  EXPECT_EQ(listed[0].size, 0u);
  EXPECT_EQ(listed[2].size, header.size() + empty_trace.size());
  // A root that does not exist gives an empty list, not an error.
  EXPECT_TRUE(list_opc_recordings(dir / "none").empty());

  // What the listing leaves out silently is reported when it is opened by path: the error names
  // recording.json and the reason.
  auto empty = open_opc_recording(dir / "empty");
  ASSERT_FALSE(empty.has_value());
  EXPECT_EQ(recording_error_text(empty.error()),
            (dir / "empty" / "recording.json").string() + ": " +
                std::make_error_code(std::errc::no_such_file_or_directory).message());
  auto v2 = open_opc_recording(dir / "v2");
  ASSERT_FALSE(v2.has_value());
  EXPECT_EQ(recording_error_text(v2.error()), (dir / "v2" / "recording.json").string() +
                                                  ": recording format version 2 is not supported (this reads version 1)");
  // Neither file: two problems, the manifest's initial points only.
  auto bare = open_opc_recording(dir / "a");
  ASSERT_TRUE(bare.has_value());
  EXPECT_EQ(bare->problems.texts, (std::vector<std::string>{"values.csv is missing", "trace.pcapng is missing"}));
}

// `problems` holds the texts expected in order, and `count` the number of problems found. They are
// separate because the reader can count more problems than it keeps texts for.
struct ValuesCase {
  const char* name;
  std::string text;
  std::vector<std::string> problems;
  std::size_t count;
};

TEST(RecordingLibrary, ValuesProblems) {
  const std::string t = "2024-03-01T08:15:30.250Z";
  const std::string seven_bad = header + t + ",i=1,1,Good,,\n" +                   // 2: read
                                "yesterday,i=1,1,Good,,\n" +                          // 3
                                t + ",,1,Good,,\n" +                                  // 4
                                t + ",i=1,1,Fine,,\n" +                               // 5
                                t + ",i=1,1,Good,noon,\n" +                           // 6
                                t + ",i=1,1,Good,\n" +                                // 7
                                t + ",i=1,1,Good,," + "2024-13-01T00:00:00Z\n" +      // 8
                                std::string(values_csv_header) + "\n";                // 9: the header as data
  const ValuesCase cases[] = {
      {"seven bad rows",
       seven_bad,
       {"values.csv: line 3: `time`: not an ISO 8601 UTC timestamp", "values.csv: line 4: `node`: empty",
        "values.csv: line 5: `status`: not a status name or 0x code",
        "values.csv: line 6: `source_timestamp`: not an ISO 8601 UTC timestamp",
        "values.csv: line 7: 5 fields instead of 6"},
       7},
      {"header behind a byte-order mark", "\xEF\xBB\xBF" + header + t + ",i=1,1,Good,,\n", {}, 0},
      {"a data line first",
       t + ",i=1,1,Good,,\n" + t + ",i=1,2,Good,,\n",
       {"values.csv: line 1: the header is not `time,node,value,status,source_timestamp,server_timestamp`"},
       1},
      {"ends inside quotes", header + t + ",i=1,\"open\n" + t + ",i=1,2,Good,,\n",
       {"values.csv: line 2: the file ends inside a quoted field"}, 1},
      {"seven fields", header + t + ",i=1,1,Good,,,\n", {"values.csv: line 2: 7 fields instead of 6"}, 1},
      {"CRLF lines and empty lines", header + "\r\n" + t + ",i=1,1,Good,,\r\n\n", {}, 0},
  };
  korv_test::TempDir dir("opc-library");
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Numbered folders keep the cases apart, so a file from one case cannot be read by the next.
    auto folder = make_folder(dir / std::to_string(++n), manifest_with({}), c.text, empty_trace);
    auto opened = open_opc_recording(folder);
    ASSERT_TRUE(opened.has_value());
    EXPECT_EQ(opened->problems.texts, c.problems);
    EXPECT_EQ(opened->problems.count, c.count);
  }
  // The byte FF cannot occur in UTF-8. Unlike a bad row, which is noted and passed over, it makes
  // the whole open fail.
  auto bad_utf8 = make_folder(dir / "utf8", manifest_with({}), header + t + ",i=1,\xFF,Good,,\n", empty_trace);
  auto failed = open_opc_recording(bad_utf8);
  ASSERT_FALSE(failed.has_value());
  // Just the path in front is compared; the wording after it is left open.
  EXPECT_TRUE(recording_error_text(failed.error()).starts_with((bad_utf8 / "values.csv").string() + ": "));
}

TEST(RecordingLibrary, SeriesAndPoints) {
  const std::string t = "2024-03-01T08:15:30.250Z";
  const std::string s = "2024-03-01T08:15:31.000Z";
  // Listed items come first in the series, in this order, and a node found just in the rows is
  // added behind them. Two items carry initial values that must give no point: one is an array,
  // the other has a Bad status.
  const Manifest m = manifest_with({
      {"s=F", "float item", "Float", std::nullopt, "bar"},
      {"s=A", "array item", "Int32[]", ManifestInitial{"[1, 2]", "Good"}, ""},
      {"s=D", "double item", "Double", ManifestInitial{"4", "Bad_NodeIdUnknown"}, ""},
  });
  // Row by row this gives one row for F, one for A, three for D and four for the unlisted node,
  // nine in all. A value that spans two lines is still one row.
  const std::string values = header + t + ",s=F,0.1,Good,,\n" +        // a Float point
                             t + ",s=A,\"[3, 4]\",Good,,\n" +             // an array: no points
                             t + ",s=D,5,0x80000000,,\n" +                // Bad in hex: counted, no point
                             t + ",s=D,6,Uncertain_LastUsableValue," + s + ",\n" +  // Uncertain: a point at the source time
                             t + ",s=D,7,Good," + s + ",2024-03-01T08:15:32.000Z\n" +  // the server time first
                             t + ",s=new,\"say \"\"hi\"\"\",Good,,\n" +    // an unlisted node, not a number
                             t + ",s=new,8,Good,,\n" +                    // numeric from its latest value on
                             t + ",s=new,\"multi\nline\",Good,,\n" +      // a value over two lines
                             t + ",s=new,,Good,,\n";                      // an empty value keeps it as it was
  korv_test::TempDir dir("opc-library");
  auto opened = open_opc_recording(make_folder(dir / "r", m, values, empty_trace));
  ASSERT_TRUE(opened.has_value());
  EXPECT_EQ(opened->problems.count, 0u) << (opened->problems.texts.empty() ? "" : opened->problems.texts[0]);
  ASSERT_EQ(opened->series.size(), 4u);
  const auto& f = opened->series[0];
  // A Float is read with its own precision: 0.1 as a float, widened to double, is not the same
  // number as the double 0.1, so the expected value takes the same way.
  EXPECT_EQ(f.points, (std::vector<std::pair<std::int64_t, double>>{{1709280930250, static_cast<double>(0.1f)}}));
  EXPECT_EQ(f.unit, "bar");
  const auto& a = opened->series[1];
  EXPECT_FALSE(a.numeric);
  EXPECT_TRUE(a.points.empty());
  EXPECT_EQ(a.rows, 1u);
  EXPECT_EQ(a.last_value, "[3, 4]");
  const auto& d = opened->series[2];
  // The initial 4 and the row 5 are Bad. The 6 has a source time and sits at 08:15:31; the 7 has
  // both times and sits at the server's 08:15:32. The receive time of 08:15:30.250 is used for
  // neither.
  EXPECT_EQ(d.points, (std::vector<std::pair<std::int64_t, double>>{{1709280931000, 6}, {1709280932000, 7}}))
      << "the Bad initial value and the Bad row add no point";
  EXPECT_EQ(d.rows, 3u);
  EXPECT_EQ(d.last_value, "7");
  const auto& u = opened->series[3];
  // A node the manifest does not list has no display name, so its id stands in for it; its unit is
  // empty and its data type unset.
  EXPECT_EQ(u.name, "s=new");
  EXPECT_EQ(u.unit, "");
  EXPECT_EQ(u.data_type, std::nullopt);
  EXPECT_EQ(u.rows, 4u);
  // The empty last row replaces the latest value, although it leaves `numeric` alone.
  EXPECT_EQ(u.last_value, "");
  EXPECT_FALSE(u.numeric) << "the latest non-empty value is not a number";
  // The point for 8 stays even though a later text made the series non-numeric. With no source or
  // server time in the row, it sits at the receive time.
  EXPECT_EQ(u.points, (std::vector<std::pair<std::int64_t, double>>{{1709280930250, 8}}));
  EXPECT_EQ(opened->rows, 9u);
}

// `chunks` is the number of packets that must still be read in spite of the problems listed.
struct TraceCase {
  const char* name;
  std::string file;
  std::size_t chunks;
  std::vector<std::string> problems;
};

TEST(RecordingLibrary, TraceProblems) {
  TraceBytes two;
  two.section().interface().packet("MSGF0001").packet("MSGF0002");
  // Three bytes short cuts into the closing length of the second packet block. The first packet is
  // complete and is still returned.
  std::string cut = two.out.substr(0, two.out.size() - 3);
  // The offset where the second packet begins: 28 for the section, 20 for the interface and 64 for
  // a packet with an eight-byte chunk, so 112. The cut-off message must name this byte.
  const std::size_t last_block = TraceBytes{}.section().interface().packet("MSGF0001").out.size();
  std::string magic = two.out;
  // The magic follows the type and length words, at bytes 8 to 11. These four bytes read as
  // 0xdeadbeef in little-endian order.
  magic.replace(8, 4, "\xEF\xBE\xAD\xDE");
  TraceBytes short_block;
  // A one-byte body makes a block of 13 bytes, which is not a multiple of four. It starts at byte
  // 28, right behind the section.
  short_block.section().block(1, std::string(1, '\0'), 13);
  TraceBytes ethernet;
  ethernet.section().interface(1).packet("MSGF");
  TraceBytes skipped;
  // The first packet holds 20 bytes where the header needs 24, and the second has header version
  // 2. Both are passed over with a message, and the walk goes on to the third.
  skipped.section().interface().packet("MSGF", 1, 1, 1, 20).packet("MSGF", 1, 1, 2).packet("MSGF0003");
  TraceBytes far;
  // The largest 64-bit microsecond count cannot be held as a recorded time. The packet after it
  // must still be read.
  far.section().interface().packet("MSGF", 1, 0xFFFFFFFFFFFFFFFFull).packet("MSGF0004");
  TraceBytes early;
  // A packet that arrives before its interface is described is dropped without a problem. The one
  // after the description is read.
  early.section().packet("MSGF").interface().packet("MSGF0005");
  const TraceCase cases[] = {
      {"two chunks", two.out, 2, {}},
      {"not pcapng", "hello, world", 0, {"trace.pcapng: not a pcapng file: no section header at byte 0"}},
      {"empty", "", 0, {"trace.pcapng ends inside a block at byte 0: the recording was cut off"}},
      {"byte-order magic", magic, 0, {"trace.pcapng: byte 0: the byte-order magic 0xdeadbeef is not 0x1A2B3C4D"}},
      {"short block", short_block.out, 0, {"trace.pcapng: byte 28: a block of 13 bytes is not valid"}},
      {"link type", ethernet.out, 0, {"trace.pcapng: the interface has link type 1, not 147"}},
      {"cut off", cut, 1,
       {"trace.pcapng ends inside a block at byte " + std::to_string(last_block) + ": the recording was cut off"}},
      {"short and newer packets", skipped.out, 1,
       {"trace.pcapng: a packet is skipped: 20 bytes are fewer than the 24-byte header",
        "trace.pcapng: a packet is skipped: header version 2 is not supported (this reader reads version 1)"}},
      {"time stamp out of range", far.out, 1, {"trace.pcapng: a packet is skipped: its time stamp is out of range"}},
      {"packets before the interface", early.out, 1, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingProblems problems;
    auto chunks = walk_recording_trace(span_of(c.file), std::chrono::steady_clock::now(), problems);
    EXPECT_EQ(chunks.size(), c.chunks);
    EXPECT_EQ(problems.texts, c.problems);
  }
}

TEST(RecordingLibrary, BigEndianTraceReadsLikeLittleEndian) {
  TraceBytes little, big;
  big.big = true;
  // Flags 0 marks a sent chunk. Flags 5 marks a received one whose token id is left unset,
  // although its header words are the same as in the other packet apart from the wire size.
  for (TraceBytes* t : {&little, &big}) t->section().interface().packet("MSGF0001", 0).packet("MSGC02", 5, 1709280931000000);
  // Both walks get the same starting instant; otherwise the steady-clock times of the two results
  // could not be compared for equality.
  const auto began = std::chrono::steady_clock::now();
  RecordingProblems p1, p2;
  auto a = walk_recording_trace(span_of(little.out), began, p1);
  auto b = walk_recording_trace(span_of(big.out), began, p2);
  ASSERT_EQ(a.size(), 2u);
  ASSERT_EQ(b.size(), 2u);
  EXPECT_EQ(p1.count + p2.count, 0u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(a[i].bytes, b[i].bytes);
    EXPECT_EQ(a[i].outgoing, b[i].outgoing);
    EXPECT_EQ(a[i].wire_size, b[i].wire_size);
    EXPECT_EQ(a[i].captured_at.time, b[i].captured_at.time);
    EXPECT_EQ(a[i].captured_at.at, b[i].captured_at.at);
  }
  EXPECT_TRUE(a[0].outgoing);
  EXPECT_EQ(a[1].wire_size, 38u);
  EXPECT_EQ(a[1].token_id, std::nullopt);
  // The packet times are 1709280930250000 and 1709280931000000 microseconds, 750 ms apart.
  EXPECT_EQ(a[1].captured_at.at - a[0].captured_at.at, 750ms) << "instants keep the packets' distance";
}

TEST(RecordingLibrary, ATraceWrittenByText2pcapOpens) {
  korv_test::TempDir dir("opc-library");
  // A 24-byte header (received, channel 5) and a HEL-sized chunk, as a hex dump.
  std::string dump = "0000 01 01 00 00 05 00 00 00 00 00 00 00 07 00 00 00 02 00 00 00 00 00 00 00\n"
                     "0018 48 45 4c 46 0c 00 00 00 00 00 00 00\n";
  korv_test::write_file(dir / "dump.txt", dump);
  // The input for the reader comes from a foreign writer here, not from TraceBytes. The arguments
  // ask for pcapng output with link type 147; the second dump offset, 0018, is 24 in decimal and
  // continues the same packet.
  auto r = korv_test::run_capture(
      {"text2pcap", "-q", "-n", "-l", "147", (dir / "dump.txt").string(), (dir / "trace.pcapng").string()});
  ASSERT_EQ(r.status.code, 0) << r.err;
  const std::string file = korv_test::read_file(dir / "trace.pcapng");
  auto folder = make_folder(dir / "r", manifest_with({}), header, file);
  auto opened = open_opc_recording(folder);
  ASSERT_TRUE(opened.has_value());
  EXPECT_EQ(opened->problems.count, 0u) << (opened->problems.texts.empty() ? "" : opened->problems.texts[0]);
  ASSERT_EQ(opened->chunks.size(), 1u);
  EXPECT_EQ(opened->chunks[0].bytes, (std::vector<std::uint8_t>{'H', 'E', 'L', 'F', 12, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_FALSE(opened->chunks[0].outgoing);
  EXPECT_EQ(opened->chunks[0].secure_channel_id, 5u);
  EXPECT_EQ(opened->chunks[0].sequence_number, 7u);
  // text2pcap stamps in nanoseconds (its interface says so): read in that unit, today's date.
  const std::int64_t year_2024 = 133'485'408'000'000'000;
  // The stamp is the time of the test run, so it is checked against a range: from the start of
  // 2024 to a hundred years of 365.25 days later. Reading nanoseconds as microseconds would miss
  // this range by far.
  EXPECT_GT(opened->chunks[0].captured_at.time, year_2024);
  EXPECT_LT(opened->chunks[0].captured_at.time, year_2024 + 100 * 315'576'000'000'000);
  // Cut by three bytes: the one block is the cut one.
  korv_test::write_file(folder / trace_file_name, file.substr(0, file.size() - 3));
  auto cut = open_opc_recording(folder);
  ASSERT_TRUE(cut.has_value());
  ASSERT_EQ(cut->problems.texts.size(), 1u);
  // The byte offset depends on what text2pcap puts in front of the packet, so the text is matched
  // at its two ends.
  EXPECT_TRUE(cut->problems.texts[0].starts_with("trace.pcapng ends inside a block at byte "));
  EXPECT_TRUE(cut->problems.texts[0].ends_with(": the recording was cut off"));
  EXPECT_TRUE(cut->chunks.empty());
}

// An ActivateSessionRequest chunk whose UserName token carries `password` in clear.
std::vector<std::uint8_t> activate_session_chunk(std::string_view password) {
  auto s = [](std::optional<std::string> v) { return W::make<W::String>(UaString(std::move(v))); };
  auto b = [](std::string_view v) { return W::make<W::ByteString>(UaByteString(ByteString(v.begin(), v.end()))); };
  // With a body the object is marked as decoded, so the encoder writes the structure; without one
  // it stands for an absent object, as in AdditionalHeader.
  auto ext = [](std::uint32_t id, std::optional<Structure> body) {
    ExtensionObject e;
    e.type_id = NodeId::numeric(0, id);
    e.body = body ? ExtensionObject::Body::Decoded : ExtensionObject::Body::None;
    e.decoded = std::move(body);
    return W::make<W::ExtensionObject>(std::move(e));
  };
  auto empty = W::make<W::Array>(ArrayValue{std::vector<W>{}});
  auto signature = wire_structure(Structure{"SignatureData", {{"Algorithm", s(std::nullopt)}, {"Signature", b("")}}});
  Structure header{"RequestHeader",
                   {{"AuthenticationToken", W::make<W::NodeId>(NodeId::numeric(0, 0))},
                    {"Timestamp", W::make<W::DateTime>(DateTime{1})}, {"RequestHandle", W::make<W::UInt32>(5)},
                    {"ReturnDiagnostics", W::make<W::UInt32>(0)}, {"AuditEntryId", s(std::nullopt)},
                    {"TimeoutHint", W::make<W::UInt32>(1000)}, {"AdditionalHeader", ext(0, std::nullopt)}}};
  Structure token{"UserNameIdentityToken",
                  {{"PolicyId", s("username_plain")}, {"UserName", s("alice")}, {"Password", b(password)},
                   {"EncryptionAlgorithm", s(std::nullopt)}}};
  Structure request{"ActivateSessionRequest",
                    {{"RequestHeader", wire_structure(std::move(header))}, {"ClientSignature", signature},
                     {"ClientSoftwareCertificates", empty}, {"LocaleIds", empty},
                     {"UserIdentityToken", ext(324, std::move(token))}, {"UserTokenSignature", signature}}};
  Writer w;
  // The type id that precedes the body, in the four-byte node id form: namespace 0 and the
  // little-endian number 0x01D3, which is 467, the binary encoding of ActivateSessionRequest.
  w.out = {0x01, 0x00, 0xD3, 0x01};
  EXPECT_TRUE(encode_structure_body(w, request).has_value());
  std::vector<std::uint8_t> chunk = {'M', 'S', 'G', 'F'};
  // The size includes the header: four letters and five words, 24 bytes. The words are the size,
  // channel id, token id, sequence number and request id.
  const auto size = static_cast<std::uint32_t>(24 + w.out.size());
  for (std::uint32_t v : {size, 7u, 9u, 3u, 4u})
    for (int k = 0; k < 4; ++k) chunk.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
  chunk.insert(chunk.end(), w.out.begin(), w.out.end());
  return chunk;
}

TEST(RecordingLibrary, RedactedActivateSession) {
  const auto masked = activate_session_chunk("********");
  // As long as the mask, so the two chunks have the same layout and the answer can depend on the
  // password's content alone.
  const auto clear = activate_session_chunk("alice-pw");
  EXPECT_TRUE(activate_session_user(false, masked));
  EXPECT_FALSE(activate_session_user(false, clear)) << "a secret in clear is not a redacted one";
  EXPECT_FALSE(activate_session_user(true, masked)) << "only a sent chunk";
  // 27 bytes are the 24-byte header and three of the four type id bytes: the check must say no on
  // a cut chunk instead of reading past its end.
  EXPECT_FALSE(activate_session_user(false, std::vector<std::uint8_t>(masked.begin(), masked.begin() + 27)));
  auto intermediate = masked;
  // The fourth byte is the chunk type; C means more chunks follow, so the body is not a complete
  // request.
  intermediate[3] = 'C';
  EXPECT_FALSE(activate_session_user(false, intermediate));

  // Through a trace file: the sent masked chunk is flagged.
  TraceBytes t;
  t.section().interface().packet(std::string(masked.begin(), masked.end()), 0).packet(std::string(clear.begin(), clear.end()), 0);
  RecordingProblems problems;
  auto chunks = walk_recording_trace(span_of(t.out), std::chrono::steady_clock::now(), problems);
  ASSERT_EQ(chunks.size(), 2u);
  EXPECT_TRUE(chunks[0].redacted);
  EXPECT_FALSE(chunks[1].redacted);
}

}  // namespace
