// Get endpoints through the real engine against node-opcua, checked against node-opcua's own
// client (ua-endpoints.mjs): the same rows in the same order, the preselected endpoint, the
// None row marked insecure, and the advertised host named when it differs from the typed one.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sstream>

#include "../../actions/flows_peer.hpp"
#include "dialogs/new_conn/live_port.hpp"
#include "dialogs/new_conn/window.hpp"
#include "vantry/headless.hpp"
#include "vantry/record.hpp"

namespace opc::ui {
namespace {

using namespace std::chrono_literals;
using opc::ui::testing::WorkbenchRun;

// Both tests start their server from this list. None gives one row and the other two policies a
// Sign and a SignAndEncrypt row each, so 1 + 2 x 2 = 5, the count written out in the expected
// status text. Changing the policies means changing that text too.
const std::vector<std::string> policies = {"--policies", "None,Basic256Sha256,Aes256_Sha256_RsaPss", "--user",
                                           "operator:Zq8-peer-secret"};

// Runs the script as a second client and keeps the output lines that open a JSON object, in
// printed order. The exit status is not looked at: a script that printed no rows gives an empty
// list, which the caller has to rule out before comparing.
std::vector<nlohmann::json> witness(const std::string& url) {
  const auto r = korv_test::run_capture({korv_test::node_program(), std::string(KORVEL_SOURCE_DIR) + "/tests/peers/ua-endpoints.mjs", url});
  std::vector<nlohmann::json> out;
  std::istringstream in(r.out);
  for (std::string line; std::getline(in, line);)
    if (line.starts_with("{")) out.push_back(nlohmann::json::parse(line, nullptr, false));  // node-opcua logs too
  // Parsing runs with exceptions off, so a malformed line arrives here as a discarded value and
  // shows up as a mismatch in the caller.
  return out;
}

// The spellings have to equal the ones the script prints, since the rows are compared as text.
std::string mode_name(SecurityMode m) {
  return m == SecurityMode::None ? "None" : m == SecurityMode::Sign ? "Sign" : "SignAndEncrypt";
}

std::string token_name(UserTokenKind t) {
  switch (t) {
    case UserTokenKind::Anonymous: return "Anonymous";
    case UserTokenKind::UserName: return "UserName";
    case UserTokenKind::Certificate: return "Certificate";
    default: return "IssuedToken";
  }
}

// Asks for the endpoints and waits for the answer; the editor's work afterwards.
bool fetched(ConnectionEditor& editor, EditorWork& work, LinkEditorPort& port) {
  // A request that could not be started leaves endpoint_request empty, which would otherwise look
  // the same as one already answered.
  fetch_endpoints(editor, work, port, EndpointPurpose::JustList);
  if (!work.endpoint_request) return false;
  return korv_test::wait_until(
      [&] {
        // The answer is polled for, and taking it clears endpoint_request. True therefore means
        // answered, not succeeded; the tests look at form->discovered for that.
        take_endpoint_answer(editor, work, port);
        return !work.endpoint_request;
      },
      20s);
}

// Looks inside one recorded text at a time, so a phrase drawn in two pieces is not found.
bool drawn(std::string_view part) {
  for (const auto& r : vantry::kit_recorded())
    if (r.kind == vantry::DrawKind::text && r.text.find(part) != std::string::npos) return true;
  return false;
}

TEST(EditorPeerEndpoints, RowsMatchNodeOpcuaAndTheBestIsPreselected) {
  WorkbenchRun run(policies);
  ASSERT_TRUE(run.server.ready()) << run.server.output();
  ASSERT_TRUE(run.link.engine.running());
  LinkEditorPort port(run.link, false, {});
  ConnectionEditor editor;
  *editor.form = new_connection_form("");
  editor.form->name = "Line 3 PLC";
  editor.form->url = run.server.url();
  EditorWork work;
  ASSERT_TRUE(fetched(editor, work, port));
  ASSERT_TRUE(editor.form->discovered) << status_text(work.status);
  const auto& rows = editor.form->discovered->endpoints;
  const auto expected = witness(run.server.url());
  ASSERT_FALSE(expected.empty());
  // Has to stop the test on a mismatch, because the loop indexes both lists with the same i.
  ASSERT_EQ(rows.size(), expected.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].policy, expected[i]["policy"].get<std::string>()) << i;
    EXPECT_EQ(mode_name(rows[i].mode), expected[i]["mode"].get<std::string>()) << i;
    EXPECT_EQ(rows[i].security_level, expected[i]["level"].get<int>()) << i;
    std::vector<std::string> ours, theirs;
    // A token without a policy of its own becomes "-" on both sides, for example "UserName/-". The
    // lists are compared in order, so a reordering fails as well.
    for (const TokenPolicy& t : rows[i].token_policies) ours.push_back(token_name(t.type) + "/" + t.policy.value_or("-"));
    for (const auto& t : expected[i]["tokens"])
      theirs.push_back(t["type"].get<std::string>() + "/" + (t["policy"].is_null() ? "-" : t["policy"].get<std::string>()));
    EXPECT_EQ(ours, theirs) << i;
  }
  EXPECT_EQ(std::get<StatusMessage>(work.status),
            (StatusMessage{"5 endpoints", "preselected Aes256_Sha256_RsaPss \xC2\xB7 Sign & Encrypt", true}));

  // The Endpoint section lists them; the None row says it is insecure.
  vantry::HeadlessUi ui({900, 700});
  editor.section = EditorSection::Endpoint;
  // The lambda takes everything by reference, so each frame draws the current section and status.
  const auto body = [&] { connection_editor_frame(editor, work, port, {}, std::chrono::steady_clock::now()); };
  ui.raw_frame(body);
  ui.raw_frame(body);
  // One row per endpoint, the None row's badge the one "insecure" (the others show their level).
  EXPECT_TRUE(drawn("None \xC2\xB7 None"));
  // The counts are taken after two frames and still expect a single "insecure", so they rely on
  // the record holding one frame, not a sum of both.
  int insecure = 0, levels = 0;
  for (const auto& r : vantry::kit_recorded()) {
    if (r.kind != vantry::DrawKind::text) continue;
    if (r.text == "insecure") ++insecure;
    if (r.text.starts_with("level ")) ++levels;
  }
  EXPECT_EQ(insecure, 1);
  // With five rows this expects four level texts, one for each row other than None.
  EXPECT_EQ(levels, static_cast<int>(rows.size()) - 1);
  EXPECT_TRUE(drawn("5 endpoints"));
  EXPECT_FALSE(editor.form->discovered->advertised_host);
}

TEST(EditorPeerEndpoints, AnAdvertisedHostIsNamed) {
  std::vector<std::string> args = policies;
  // Only the name the server advertises changes; the form still gets the address from
  // run.server.url(), so the two hosts differ.
  args.insert(args.end(), {"--hostname", "plc-7"});
  WorkbenchRun run(args);
  ASSERT_TRUE(run.server.ready()) << run.server.output();
  LinkEditorPort port(run.link, false, {});
  ConnectionEditor editor;
  *editor.form = new_connection_form("");
  editor.form->name = "Line 3 PLC";
  editor.form->url = run.server.url();
  EditorWork work;
  ASSERT_TRUE(fetched(editor, work, port));
  ASSERT_TRUE(editor.form->discovered) << status_text(work.status);
  EXPECT_EQ(editor.form->discovered->advertised_host, "plc-7");
  vantry::HeadlessUi ui({900, 700});
  editor.section = EditorSection::Endpoint;
  const auto body = [&] { connection_editor_frame(editor, work, port, {}, std::chrono::steady_clock::now()); };
  ui.raw_frame(body);
  ui.raw_frame(body);
  EXPECT_TRUE(drawn("plc-7"));
}

}  // namespace
}  // namespace opc::ui
