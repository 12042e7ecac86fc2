// A UserName session whose server asks for the password unencrypted inside a SignAndEncrypt
// channel (node-opcua with --plain-username), recorded by the engine probe and opened as the
// recording viewer opens it: the ActivateSessionRequest shows "password redacted" and the
// redaction hint, Copy hex carries no password bytes, no file of the recording holds the
// password, and the recording's pcapng holds as many chunks as the trace's records.
#include <gtest/gtest.h>

#include "korv_test/ua_peer.hpp"
#include "opc/recording/library.hpp"
#include "views/recordings/recording_jobs.hpp"
#include "trace/cells.hpp"
#include "trace/detail_rows.hpp"
#include "trace/view/selection_input.hpp"
#include "trace/view/view.hpp"
#include "vantry/headless.hpp"
#include "vantry/record.hpp"

namespace opc::ui {
namespace {

constexpr const char* password = "Zq8-peer-secret";

std::string trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

TEST(OpcuaTracePeerRedaction, PasswordStaysOutOfTraceCopyAndRecording) {
  ua_peer::UaServer server(
      ua_peer::ServerOptions{{"--policies", "None,Basic256Sha256", "--user", std::string("operator:") + password,
                              "--plain-username"},
                             {}, 0, {}, {}});
  ASSERT_TRUE(server.ready());
  korv_test::TempDir run("trace-redaction");
  const std::string root = (run / "rec").string();
  auto r = ua_peer::probe_run(
      run,
      {"connect=1,url=" + server.url() + ",policy=Basic256Sha256,mode=SignAndEncrypt,login=user:operator",
       "wait=conn-1:state=1,timeout=20s", "record=1,root=" + root + ",name=op", "trust=1",
       "wait=conn-1:state=2,timeout=20s", "sleep=500", "stop-record=1"},
      {{"OPC_PROBE_PASSWORD", password}});
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string folder = root + "/op";

  auto opened = open_opc_recording(folder);
  ASSERT_TRUE(opened) << recording_error_text(opened.error());
  RecordingView view = recording_view(std::move(*opened));
  TraceStore& store = view.trace;
  const TraceRecord* activate = nullptr;
  std::uint64_t chunks = 0;
  for (const TraceRecord& rec : store.records) {
    chunks += rec.chunks;
    if (rec.service == "ActivateSessionRequest") activate = &rec;
  }
  ASSERT_NE(activate, nullptr);
  EXPECT_TRUE(activate->redacted);

  // The recording holds as many chunks as the records do.
  auto count = korv_test::run_capture({"capinfos", "-c", "-M", "-T", "-r", folder + "/trace.pcapng"});
  ASSERT_EQ(count.status.code, 0) << count.err;
  EXPECT_NE(count.out.find("\t" + std::to_string(chunks)), std::string::npos) << count.out;

  // The panel of the ActivateSessionRequest.
  const RecordDissection& d = trace_record_dissection(store, *activate);
  bool shown = false;
  for (const DissectedField& f : d.fields.fields) shown = shown || f.value_text == "password redacted";
  EXPECT_TRUE(shown);
  vantry::HeadlessUi ui({1400, 900});
  std::vector<OpcUiAction> actions;
  trace_view_state(store, std::nullopt).selected = activate->number;
  const auto body = [&] { trace_view(actions, "recording:" + folder, store, std::nullopt); };
  ui.frame(body);
  ui.frame(body);
  EXPECT_TRUE(vantry::kit_find_text("ActivateSessionRequest"));
  bool hint = false;
  for (const vantry::DrawRecord& rec : vantry::kit_recorded()) hint = hint || rec.text.starts_with("Password redacted. ");
  EXPECT_TRUE(hint);
  const vantry::DrawRecord* copy = vantry::kit_find_text("Copy hex");
  ASSERT_TRUE(copy);
  ui.click({(copy->min.x + copy->max.x) / 2, (copy->min.y + copy->max.y) / 2}, body);
  ASSERT_FALSE(actions.empty());
  const auto* as_copy_text = action_if<action::CopyText>(actions.back());
  ASSERT_NE(as_copy_text, nullptr);
  const std::string secret_hex =
      opc_hex_text(std::span(reinterpret_cast<const std::uint8_t*>(password), std::strlen(password)));
  EXPECT_EQ(as_copy_text->text, opc_hex_text(activate->message));
  EXPECT_EQ(as_copy_text->text.find(secret_hex), std::string::npos);

  auto grep = korv_test::run_capture({"grep", "-r", "-l", "-F", password, folder});
  EXPECT_EQ(trimmed(grep.out), "");
}

}  // namespace
}  // namespace opc::ui
