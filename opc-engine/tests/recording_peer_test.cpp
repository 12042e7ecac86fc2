// Recordings of real sessions with node-opcua, through the probe: the folder's three files read
// by capinfos, tshark, jq and Python's csv module, the -2 folder, the masked password and channel
// nonces, the refused folder name, and the library reading the folders back.
#include <gtest/gtest.h>

#include <algorithm>

#include "korv_test/process.hpp"
#include "korv_test/temp_dir.hpp"
#include "korv_test/ua_peer.hpp"
#include "opc/codec/dissector.hpp"
#include "opc/recording/trace_walk.hpp"

namespace {

using nlohmann::json;
using ua_peer::UaServer;

// Returns the output even when the command fails. A function with a return value cannot use
// ASSERT, so a failure is noted here and the test goes on. The `exited` check tells a normal end
// from a signal.
std::string run_ok(std::vector<std::string> argv) {
  auto r = korv_test::run_capture(std::move(argv));
  EXPECT_TRUE(r.status.exited && r.status.code == 0) << r.err;
  return r.out;
}

// Removes trailing line ends alone, so spaces in a tool's output still count in a comparison.
std::string trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

// Finds the first library entry whose `key`, such as `open` or `list`, has this path. The pointer
// leads into `state`, which must outlive it; nullptr means that no entry matched.
const json* library_entry(const json& state, std::string_view key, const std::string& path) {
  for (const auto& e : state["library"])
    if (e.contains(key) && e[key] == path) return &e;
  return nullptr;
}

TEST(RecordingPeer, ALiveSessionRecordedAndReadBack) {
  UaServer server({"--vars", "10", "--vars-period", "100"});
  ASSERT_TRUE(server.ready());
  korv_test::TempDir run("rec-probe");
  korv_test::TempDir d("rec-root");
  // The root is a folder below the temporary one, so that `../escape` would land in a place this
  // test can list afterwards.
  const std::string root = (d / "rec").string();
  const std::string first = root + "/Line 3";
  std::string subscribe = "subscribe-live=1,ms=100";
  for (int i = 0; i < 10; ++i) subscribe += ",node=ns=2;s=Var" + std::to_string(i);
  // The steps run in order. The subscription exists before the recording starts, so the manifest
  // can take initial values from it. The name is then used a second time, and the refused name
  // comes after both recordings, so it is the last status the connection reports.
  auto r = ua_peer::probe_run(run, {"connect=1,url=" + server.url() + ",policy=None,mode=None,login=anonymous",
                                    "wait=conn-1:state=2,timeout=20s", subscribe,
                                    "record=1,root=" + root + ",name=Line 3,unit=ns=2;s=Var0:bar", "sleep=6000",
                                    "stop-record=1", "record=1,root=" + root + ",name=Line 3",
                                    "sleep=300", "stop-record=1", "record=1,root=" + root + ",name=../escape",
                                    "list-recordings=" + root, "open-recording=" + first});
  ASSERT_EQ(r.code, 0) << r.err;

  // recording.json through jq.
  const std::string manifest = first + "/recording.json";
  // keys_unsorted keeps the order in the file, so this checks the order of the fields as well as
  // their names.
  EXPECT_EQ(trimmed(run_ok({"jq", "-r", "keys_unsorted|join(\",\")", manifest})),
            "version,name,server,server_name,endpoint_url,policy,mode,started_ms,ended_ms,state,error,namespaces,items,"
            "values,chunks,messages,dropped_values,dropped_chunks");
  // With -e, jq ends with a failure code when the result is false or null, and run_ok turns that
  // into a test failure.
  run_ok({"jq", "-e", ".state==\"complete\" and .ended_ms!=null", manifest});
  // Kept as text, because the same count is looked for in the output of capinfos and compared with
  // what the library read.
  const std::string chunks = trimmed(run_ok({"jq", ".chunks", manifest}));
  const std::string values = trimmed(run_ok({"jq", ".values", manifest}));
  EXPECT_GT(std::stoul(chunks), 20u) << "six seconds of a live session";
  // Ten values every 100 ms for six seconds would be about 600; the low bound leaves room for a
  // slow machine.
  EXPECT_GT(std::stoul(values), 100u) << "ten items at 100 ms for six seconds";

  // trace.pcapng through capinfos and tshark.
  const std::string trace = first + "/trace.pcapng";
  const std::string info = run_ok({"capinfos", "-t", "-E", "-c", trace});
  EXPECT_NE(info.find("pcapng"), std::string::npos) << info;
  EXPECT_NE(info.find("USER 0"), std::string::npos) << info;
  // The line end belongs to the pattern: without it a count of 12 would also match 123.
  EXPECT_NE(info.find("Number of packets:   " + chunks + "\n"), std::string::npos) << info;
  const json* opened = library_entry(r.state, "open", first);
  ASSERT_NE(opened, nullptr) << r.state["library"].dump();
  ASSERT_TRUE((*opened).contains("recording")) << opened->dump();
  const json& rec = (*opened)["recording"];
  EXPECT_EQ(std::to_string(rec["chunks"].get<std::size_t>()), chunks);
  EXPECT_EQ(rec["problem_count"], 0) << rec["problems"].dump();
  // One series per item, with the manifest's names and units and the snapshot's initial values.
  const json& series = rec["series"];
  ASSERT_EQ(series.size(), 10u) << series.dump();
  EXPECT_EQ(series[0]["name"], "Var0");
  // The record step gave `bar` to Var0 alone, so the next series must have an empty unit.
  EXPECT_EQ(series[0]["unit"], "bar");
  EXPECT_EQ(series[1]["unit"], "");
  EXPECT_EQ(series[0]["data_type"], "Double");
  for (const auto& one : series) {
    EXPECT_TRUE(one["numeric"].get<bool>()) << one.dump();
    EXPECT_GT(one["points"].get<std::size_t>(), 10u) << one.dump();
  }
  EXPECT_EQ(trimmed(run_ok({"jq", "-r", "[.items[] | select(.initial != null)] | length", manifest})), "10");
  std::string lengths;
  // A captured packet is the 24-byte chunk header and the chunk, so a chunk of 100 bytes must show
  // as 124. Comparing the joined text checks the number of packets and their order too.
  for (const auto& size : rec["chunk_sizes"]) lengths += std::to_string(24 + size.get<std::size_t>()) + "\n";
  EXPECT_EQ(run_ok({"tshark", "-r", trace, "-T", "fields", "-e", "frame.cap_len"}), lengths);

  // values.csv through Python's csv module: the header, six fields a row, as many rows as counted.
  const std::string script =
      "import csv,sys\n"
      "rows=list(csv.reader(open(sys.argv[1],newline='')))\n"
      "assert rows[0]==['time','node','value','status','source_timestamp','server_timestamp'],rows[0]\n"
      "assert all(len(x)==6 for x in rows[1:])\n"
      "print(len(rows)-1)\n";
  // A failed assert in the script ends Python with an error, which run_ok reports. Opening with
  // newline='' leaves line breaks inside quoted values to the csv module, so such a value stays
  // one row.
  EXPECT_EQ(trimmed(run_ok({"/usr/bin/python3", "-c", script, first + "/values.csv"})), values);

  // The same name again: its own folder, named so in its manifest.
  EXPECT_EQ(trimmed(run_ok({"jq", "-r", ".name", root + "/Line 3-2/recording.json"})), "Line 3-2");
  const json* listed = library_entry(r.state, "list", root);
  ASSERT_NE(listed, nullptr);
  // Two and not three: the refused recording has left no folder in the root.
  ASSERT_EQ((*listed)["recordings"].size(), 2u);
  EXPECT_EQ((*listed)["recordings"][0]["name"], "Line 3-2") << "newest first";

  // A name that would leave the root is refused, and nothing is made outside it.
  const json& status = r.state["recordings"]["conn-1"];
  // State 4 goes with the refusal here, and the error names the root and the rejected name.
  EXPECT_EQ(status["state"], 4);
  EXPECT_EQ(status["error"], root + ": `../escape` is not a plain folder name");
  std::vector<std::string> beside;
  for (const auto& e : std::filesystem::directory_iterator(d.path())) beside.push_back(e.path().filename().string());
  // The folder beside the root is where the escaping name would have led; it holds the root and
  // nothing else.
  EXPECT_EQ(beside, std::vector<std::string>{"rec"});
}

TEST(RecordingPeer, APasswordSentInClearIsMaskedInTheTrace) {
  UaServer server({"--policies", "None,Basic256Sha256", "--user", "alice:alice-pw", "--plain-username"});
  ASSERT_TRUE(server.ready());
  korv_test::TempDir run("rec-probe");
  const std::string root = (run / "rec").string();
  // Recording starts while the connection waits in state 1, before `trust=1` lets it go on, so the
  // session's activation falls inside the trace. The password is handed over in the environment,
  // not in the steps.
  auto r = ua_peer::probe_run(
      run,
      {"connect=1,url=" + server.url() + ",policy=Basic256Sha256,mode=SignAndEncrypt,login=user:alice",
       "wait=conn-1:state=1,timeout=20s", "record=1,root=" + root + ",name=alice", "trust=1",
       "wait=conn-1:state=2,timeout=20s", "sleep=500", "stop-record=1", "open-recording=" + root + "/alice"},
      {{"OPC_PROBE_PASSWORD", "alice-pw"}});
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string trace = ua_peer::read_text(root + "/alice/trace.pcapng");
  // An empty or unread file would pass the search below without proving anything.
  ASSERT_FALSE(trace.empty());
  EXPECT_EQ(trace.find("alice-pw"), std::string::npos);
  // grep ends with code 1 when it counts no match, so run_ok would fail here. The -a option makes
  // it search the binary file as text.
  const auto grep = korv_test::run_capture({"grep", "-c", "-a", "alice-pw", root + "/alice/trace.pcapng"});
  EXPECT_EQ(trimmed(grep.out), "0");
  const json* opened = library_entry(r.state, "open", root + "/alice");
  ASSERT_NE(opened, nullptr);
  ASSERT_TRUE(opened->contains("recording")) << opened->dump();
  EXPECT_EQ((*opened)["recording"]["redacted"].size(), 1u) << "the ActivateSessionRequest chunk";
  EXPECT_EQ((*opened)["recording"]["problem_count"], 0);
}

TEST(RecordingPeer, TheNoncesOfASecuredChannelAreMaskedInTheTrace) {
  UaServer server({"--policies", "None,Basic256Sha256"});
  ASSERT_TRUE(server.ready());
  korv_test::TempDir run("rec-probe");
  const std::string root = (run / "rec").string();
  // As with the password, recording has to begin before the certificate is trusted, or the
  // exchange that opens the channel would be missed.
  auto r = ua_peer::probe_run(
      run, {"connect=1,url=" + server.url() + ",policy=Basic256Sha256,mode=SignAndEncrypt,login=anonymous",
            "wait=conn-1:state=1,timeout=20s", "record=1,root=" + root + ",name=nonces", "trust=1",
            "wait=conn-1:state=2,timeout=20s", "sleep=300", "stop-record=1", "open-recording=" + root + "/nonces"});
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string file = ua_peer::read_text(root + "/nonces/trace.pcapng");
  opc::RecordingProblems problems;
  // The walk is called directly because the test needs the bytes of the chunks, while the probe's
  // state is used above for sizes and counts.
  const auto chunks = opc::walk_recording_trace(
      std::span(reinterpret_cast<const std::uint8_t*>(file.data()), file.size()), std::chrono::steady_clock::now(),
      problems);
  EXPECT_TRUE(problems.texts.empty());
  std::vector<std::string> nonces;
  for (const auto& c : chunks) {
    // The length check comes first, since the view reads three bytes. Chunks other than OPN carry
    // no channel nonces and are passed over.
    if (c.bytes.size() < 3 || std::string_view(reinterpret_cast<const char*>(c.bytes.data()), 3) != "OPN") continue;
    const auto d = opc::dissect_plaintext_chunk(c.bytes, opc::DecodeLimits{}, true);
    ASSERT_FALSE(d.error) << d.error->text();
    for (const auto& f : d.fields) {
      if (f.name.view() != "ClientNonce" && f.name.view() != "ServerNonce") continue;
      // A field's range begins with the four-byte length of the ByteString, so the content starts
      // four bytes in: a 36-byte field holds a 32-byte nonce.
      nonces.emplace_back(c.bytes.begin() + f.start + 4, c.bytes.begin() + f.end);
    }
  }
  ASSERT_EQ(nonces.size(), 2u) << "the client's and the server's";
  // The mask keeps the nonce's length of 32 bytes, so the length fields stay true and the chunk
  // can still be dissected.
  for (const auto& n : nonces) EXPECT_EQ(n, std::string(32, '*'));
}

}  // namespace
