// The recording folder's formats: recording.json both ways, values.csv lines, node and data type
// texts, the folder names refused or suffixed, and the start error texts.
#include <gtest/gtest.h>

#include <cstring>

#include "korv_test/temp_dir.hpp"
#include "opc/recording/folder.hpp"
#include "opc/recording/manifest.hpp"
#include "opc/recording/start_error.hpp"
#include "opc/recording/values_line.hpp"

namespace {

using namespace opc;
using W = WireValue;

// Pins down the recording formats by comparing what the library writes with literal text,
// character for character. The manifest builder and the JSON literal after it describe the same
// recording and have to change together, as the tests compare them in both directions. Two small
// builders make samples for the values tests, and the tests that need a disk work in temporary
// folders of their own.
Manifest sample_manifest() {
  Manifest m;
  m.name = "Line 3";
  m.server = "plant";
  m.server_name = "probe conn-1";
  m.endpoint_url = "opc.tcp://127.0.0.1:4840";
  m.policy = "Basic256Sha256";
  m.mode = "SignAndEncrypt";
  m.started_ms = 1709280930250;
  m.namespaces = {"http://opcfoundation.org/UA/", "urn:plant"};
  // The first item fills its optional parts and the second leaves them empty, so both the written
  // form and null are covered.
  m.items.push_back({"nsu=urn:plant;s=Flow", "Flow", "Double", ManifestInitial{"12.5", "Good"}, "m3/h"});
  m.items.push_back({"i=2258", "CurrentTime", std::nullopt, std::nullopt, ""});
  // Five different numbers, so that two counters swapped in the writer or the reader would show.
  m.values = 3;
  m.chunks = 40;
  m.messages = 38;
  m.dropped_values = 1;
  m.dropped_chunks = 2;
  return m;
}

// The exact text, with two-space indents and no line break at the end. The reader cases edit
// copies of it by search and by offset, so its first lines matter to them too.
constexpr std::string_view while_recording = R"({
  "version": 1,
  "name": "Line 3",
  "server": "plant",
  "server_name": "probe conn-1",
  "endpoint_url": "opc.tcp://127.0.0.1:4840",
  "policy": "Basic256Sha256",
  "mode": "SignAndEncrypt",
  "started_ms": 1709280930250,
  "ended_ms": null,
  "state": "recording",
  "error": null,
  "namespaces": [
    "http://opcfoundation.org/UA/",
    "urn:plant"
  ],
  "items": [
    {
      "node": "nsu=urn:plant;s=Flow",
      "name": "Flow",
      "data_type": "Double",
      "initial": {
        "value": "12.5",
        "status": "Good"
      },
      "unit": "m3/h"
    },
    {
      "node": "i=2258",
      "name": "CurrentTime",
      "data_type": null,
      "initial": null,
      "unit": ""
    }
  ],
  "values": 3,
  "chunks": 40,
  "messages": 38,
  "dropped_values": 1,
  "dropped_chunks": 2
})";

// Takes one manifest through its life: written while recording, ended with an error, saved, and
// read back.
TEST(RecordingManifest, TextWhileRecordingAndAfterTheEnd) {
  Manifest m = sample_manifest();
  EXPECT_EQ(manifest_text(m), while_recording);

  // Sets the three fields that were null or "recording" before, and empties the lists to see how
  // those are written.
  m.state = RecordingState::Failed;
  m.ended_ms = 1709280990000;
  m.error = "No space left on device";
  m.items.clear();
  m.namespaces.clear();
  const std::string ended = manifest_text(m);
  // An empty list has to stay on one line as [], and the end time, state and error must keep their
  // places before the lists.
  EXPECT_NE(ended.find("  \"ended_ms\": 1709280990000,\n  \"state\": \"failed\",\n  \"error\": \"No space left on device\",\n"
                       "  \"namespaces\": [],\n  \"items\": [],\n"),
            std::string::npos)
      << ended;
  EXPECT_FALSE(ended.ends_with("\n"));

  // Saved through the temporary file, and read back field for field.
  korv_test::TempDir dir("opc-manifest");
  ASSERT_TRUE(save_manifest(dir.path(), m).has_value());
  EXPECT_EQ(korv_test::read_file(dir / "recording.json"), ended);
  // The temporary file must be gone after a successful save.
  EXPECT_FALSE(std::filesystem::exists(dir / "recording.json.tmp"));
  auto back = read_manifest(ended);
  ASSERT_TRUE(back.has_value()) << back.error();
  EXPECT_EQ(*back, m);
  auto first = read_manifest(while_recording);
  ASSERT_TRUE(first.has_value()) << first.error();
  EXPECT_EQ(*first, sample_manifest());

  // A folder that cannot take the file keeps the old one.
  EXPECT_FALSE(save_manifest(dir / "missing", m).has_value());
}

// Runs the reader over accepted and refused texts. Error texts are compared whole, including line
// and column.
TEST(RecordingManifest, ReaderCases) {
  std::string version_two(while_recording);
  // 12 is the length of the text "version": 1 with its quotes, so exactly that is replaced.
  version_two.replace(version_two.find("\"version\": 1"), 12, "\"version\": 2");
  std::string extra_key(while_recording);
  // Offset 2 is just behind the opening brace and its line break. The nested value checks that an
  // unknown key is skipped with everything inside it.
  extra_key.insert(2, "\"comment\": {\"any\": [1, 2]},\n  ");
  struct Case {
    const char* name;
    std::string text;
    std::string error;  // empty: it reads
  };
  // A missing version counts as 0, hence the first error. Columns start at 1 and point to the last
  // character read: in the unknown state case the closing quote of "paused" is column 32. The
  // positional array gives the fields in the order they are written and stops after state, its
  // tenth value.
  const Case cases[] = {
      {"empty object", "{}", "recording format version 0 is not supported (this reads version 1)"},
      {"version 2", version_two, "recording format version 2 is not supported (this reads version 1)"},
      {"extra key", extra_key, ""},
      {"repeated key", "{\n  \"version\": 1,\n  \"state\": \"complete\",\n  \"state\": \"failed\"\n}",
       "duplicate field `state` at line 4 column 9"},
      {"unknown state", "{\"version\": 1, \"state\": \"paused\"}",
       "unknown variant `paused`, expected one of `recording`, `complete`, `failed` at line 1 column 32"},
      {"positional array", R"([1, "n", "s", "sn", "opc.tcp://h:1", "None", "None", 5, null, "complete"])", ""},
      {"wrong type", "{\"version\": \"1\"}", "invalid type: string \"1\", expected u32 at line 1 column 15"},
      {"text after the value", "{\"version\": 1} x", "trailing characters at line 1 column 16"},
      {"item of the wrong kind", "{\"version\": 1, \"items\": [5]}",
       "invalid type: integer `5`, expected struct ManifestItem at line 1 column 26"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto m = read_manifest(c.text);
    if (c.error.empty()) {
      // ASSERT leaves the whole test at the first failing case, and the trace above names which
      // one it was.
      ASSERT_TRUE(m.has_value()) << m.error();
    } else {
      ASSERT_FALSE(m.has_value());
      EXPECT_EQ(m.error(), c.error);
    }
  }
  // Index 5 is the positional array, so a case added before it moves this number. The fields after
  // state, which the array leaves out, must come back with their defaults.
  auto positional = read_manifest(cases[5].text);
  ASSERT_TRUE(positional.has_value());
  EXPECT_EQ(positional->name, "n");
  EXPECT_EQ(positional->endpoint_url, "opc.tcp://h:1");
  EXPECT_EQ(positional->started_ms, 5u);
  EXPECT_EQ(positional->state, RecordingState::Complete);
  EXPECT_FALSE(positional->ended_ms);
  EXPECT_TRUE(positional->items.empty());
  // Reading is not enough for the extra key: all the known fields must be unaffected by it.
  EXPECT_EQ(read_manifest(extra_key).value(), sample_manifest());
}

// The source time comes before the server time here, the same order as the last two columns of a
// line.
RecordedSample sample(std::optional<VariantValue> value, std::optional<std::uint32_t> status = std::nullopt,
                      std::optional<std::int64_t> source = std::nullopt, std::optional<std::int64_t> server = std::nullopt) {
  RecordedSample s;
  s.value = std::move(value);
  s.status = status;
  s.source_timestamp = source;
  s.server_timestamp = server;
  return s;
}

VariantValue int32_array(std::vector<std::int32_t> values) {
  VariantArray a;
  a.element_type = static_cast<std::uint8_t>(BuiltinType::Int32);
  // Makes the list present but empty. Without it there would be no vector for push_back to add to.
  a.values.emplace();
  for (auto v : values) a.values->push_back(W::make<W::Int32>(v));
  return VariantValue::array(std::move(a));
}

TEST(RecordingValues, LinesOfTheValuesFile) {
  constexpr std::uint64_t at = 1709280930250;                 // 2024-03-01T08:15:30.250Z
  // A DateTime counts 100 ns ticks from 1601, which lies 11644473600000 ms before 1970:
  // (1709280930250 + 11644473600000) * 10000.
  constexpr std::int64_t ticks = 133'537'545'302'500'000;     // the same instant as a DateTime
  const auto dbl = [](double v) { return VariantValue::scalar(W::make<W::Double>(v)); };
  struct Case {
    const char* name;
    std::string node;
    RecordedSample sample;
    std::string line;
  };
  // The columns are arrival time, node, value, status, source time and server time. A text with a
  // comma, quote or line break is quoted, and a quote inside it is doubled. An absent status and
  // status 0 both read Good. Times take three fraction digits, or seven when the ticks do not end
  // on a millisecond: 2500000 + 1234 gives .2501234. 2^53 + 1 is the first whole number a double
  // cannot hold, so it shows that Int64 is not written through one.
  const Case cases[] = {
      {"Int32 array, quoted", "s=A", sample(int32_array({1, 2, 3})),
       "2024-03-01T08:15:30.250Z,s=A,\"[1, 2, 3]\",Good,,\n"},
      {"node with a quote", "nsu=urn:x;s=a\"b", sample(dbl(12.5)),
       "2024-03-01T08:15:30.250Z,\"nsu=urn:x;s=a\"\"b\",12.5,Good,,\n"},
      {"known status by name", "i=1", sample(dbl(1), 0x80340000u), "2024-03-01T08:15:30.250Z,i=1,1,Bad_NodeIdUnknown,,\n"},
      {"low bits as 0x", "i=1", sample(dbl(1), 0x80340001u), "2024-03-01T08:15:30.250Z,i=1,1,0x80340001,,\n"},
      {"seven fraction digits", "i=1", sample(dbl(1), std::nullopt, ticks + 1234, ticks),
       "2024-03-01T08:15:30.250Z,i=1,1,Good,2024-03-01T08:15:30.2501234Z,2024-03-01T08:15:30.250Z\n"},
      {"DateTime 0 is empty", "i=1", sample(std::nullopt, std::nullopt, 0, std::nullopt),
       "2024-03-01T08:15:30.250Z,i=1,,Good,,\n"},
      {"null value", "i=1", sample(VariantValue::null(), 0), "2024-03-01T08:15:30.250Z,i=1,,Good,,\n"},
      {"Int64 2^53 + 1 exact", "i=1", sample(VariantValue::scalar(W::make<W::Int64>((std::int64_t{1} << 53) + 1))),
       "2024-03-01T08:15:30.250Z,i=1,9007199254740993,Good,,\n"},
      {"a line break is quoted", "i=1", sample(VariantValue::scalar(W::make<W::String>(UaString("a\nb")))),
       "2024-03-01T08:15:30.250Z,i=1,\"a\nb\",Good,,\n"},
      {"year 10000 is empty, the tick before is not", "i=1",
       sample(std::nullopt, std::nullopt, 2'650'467'744'000'000'000, 2'650'467'743'999'999'999),
       "2024-03-01T08:15:30.250Z,i=1,,Good,,9999-12-31T23:59:59.9999999Z\n"},
  };
  std::string out;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The function appends, so the line of the case before has to be cleared first.
    out.clear();
    append_values_line(out, at, c.node, c.sample);
    EXPECT_EQ(out, c.line);
  }
  // The manifest's initial value uses the same value and status texts as a line; a sample without
  // a value still gives an entry, with empty text.
  EXPECT_EQ(manifest_initial(sample(dbl(2.5), 0x40900000u)), (ManifestInitial{"2.5", "Uncertain_LastUsableValue"}));
  EXPECT_EQ(manifest_initial(sample(std::nullopt)), (ManifestInitial{"", "Good"}));
}

// Namespace 0 gets no prefix and a known index becomes its URI. In the URI ";" turns into %3B,
// because it would otherwise end the URI early, and "%" into %25, so the escapes stay unambiguous.
// An index outside the table, such as 2 in a table of two, keeps its number.
TEST(RecordingValues, NodeAndDataTypeTexts) {
  const std::vector<std::string> ns = {"http://opcfoundation.org/UA/", "urn:a;b%c"};
  EXPECT_EQ(recording_node_text(ns, NodeId::numeric(0, 85)), "i=85");
  EXPECT_EQ(recording_node_text(ns, NodeId::string(1, "X")), "nsu=urn:a%3Bb%25c;s=X");
  EXPECT_EQ(recording_node_text(ns, NodeId::string(2, "X")), "ns=2;s=X");
  EXPECT_EQ(recording_node_text({}, NodeId::numeric(3, 7)), "ns=3;i=7");

  VariantArray empty_bytes;
  empty_bytes.element_type = static_cast<std::uint8_t>(BuiltinType::Byte);
  // Present but without elements: the name has to come from the element type, as there is no value
  // to take it from.
  empty_bytes.values.emplace();
  EXPECT_EQ(data_type_name(std::nullopt), std::nullopt);
  EXPECT_EQ(data_type_name(VariantValue::null()), std::nullopt);
  EXPECT_EQ(data_type_name(VariantValue::scalar(W::make<W::Double>(1.0))), "Double");
  EXPECT_EQ(data_type_name(VariantValue::scalar(W::make<W::LocalizedText>(LocalizedText{}))), "LocalizedText");
  EXPECT_EQ(data_type_name(int32_array({1, 2, 3})), "Int32[]");
  EXPECT_EQ(data_type_name(VariantValue::array(empty_bytes)), "Byte[]");
}

TEST(RecordingFolder, NamesRefusedAndSuffixed) {
  // The length is given because the literal would otherwise end at the NUL and leave just "a",
  // which is a valid name.
  const std::string with_nul("a\0b", 3);
  for (std::string_view bad : {std::string_view(""), std::string_view("."), std::string_view(".."),
                               std::string_view("../escape"), std::string_view("a/b"), std::string_view(with_nul)})
    EXPECT_FALSE(plain_folder_name(bad)) << bad;
  // Dots are refused only as the whole name "." or "..", so "..x" and "a.b" pass, as do spaces and
  // UTF-8 letters.
  for (std::string_view good : {"Line 3", "..x", "a.b", "conn-3 \xC3\xA9"}) EXPECT_TRUE(plain_folder_name(good)) << good;

  korv_test::TempDir dir("opc-folder");
  auto first = create_recording_folder(dir.path(), "Line 1");
  auto second = create_recording_folder(dir.path(), "Line 1");
  korv_test::write_file(dir / "Line 1-3", "a file takes the name too");
  auto third = create_recording_folder(dir.path(), "Line 1");
  // Checked before the three results are dereferenced below.
  ASSERT_TRUE(first && second && third);
  EXPECT_EQ(first->filename(), "Line 1");
  EXPECT_EQ(second->filename(), "Line 1-2");
  EXPECT_EQ(third->filename(), "Line 1-4");
  // A missing parent is reported as an error and not created.
  auto missing_root = create_recording_folder(dir / "none", "x");
  ASSERT_FALSE(missing_root.has_value());
  EXPECT_EQ(missing_root.error(), std::errc::no_such_file_or_directory);
}

TEST(RecordingStartError, Texts) {
  // The system's message differs between platforms, so the expected texts are built from the same
  // error code instead of being written out.
  const std::error_code denied = std::make_error_code(std::errc::permission_denied);
  // One case or more for each kind of start error. An empty detail still leaves the colon and
  // space at the end.
  const std::pair<StartError, std::string> cases[] = {
      {StartMessageEndedEarly{"Message header", 12, 1}, "input ends at byte 12: Message header needs 1 more bytes"},
      {StartSimulatorFailed{"port 4840 is in use"}, "simulator could not start: port 4840 is in use"},
      {StartSimulatorFailed{""}, "simulator could not start: "},
      {StartSimulatorIo{"creating the PKI directory", denied.message()},
       "simulator I/O error while creating the PKI directory: " + denied.message()},
      {StartEngineFailed{denied}, "engine could not start: " + denied.message()},
  };
  for (const auto& [error, text] : cases) EXPECT_EQ(engine_start_error_text(error), text);
}

}  // namespace
