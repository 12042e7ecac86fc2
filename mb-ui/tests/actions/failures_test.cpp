// What the front end shows when saving fails (connections.json cannot be replaced), and the
// SSH secrets a deleted connection leaves: both removed, each on its own, and never waited for.
#include <gtest/gtest.h>

#include "store/profile_json.hpp"
#include "module_probe.hpp"
#include "actions/actions_list.hpp"

namespace fs = std::filesystem;
namespace cmd = mb::engine::cmd;
using mb::engine::ConnectionProfile;
using mb::engine::ModbusEngineCommand;
using mb_probe::ModuleProbe;

namespace {

// Makes saving fail, or deletes a connection that uses SSH, and checks the notices, the store, the
// engine commands and the stored secrets afterwards. delete_connection plays the user's part: it
// runs the operation, confirms the dialog and applies the result. The secret store reaches the
// module with the first frame, so whether a test draws a frame before deleting decides which path
// it takes.
std::vector<std::string> notice_titles(const std::vector<korv::WorkbenchRequest>& requests) {
  std::vector<std::string> out;
  for (const auto& r : requests)
    if (const auto* n = std::get_if<korv::request::Notice>(&r)) out.push_back(n->title);
  return out;
}

bool sent_removal(const std::vector<ModbusEngineCommand>& commands) {
  return std::any_of(commands.begin(), commands.end(),
                     [](const auto& c) { return std::holds_alternative<cmd::RemoveConnection>(c); });
}

// Confirms a deletion the way the dialog does: its event, applied.
std::vector<korv::WorkbenchRequest> delete_connection(mb::ui::ModbusModule& m, const std::string& id) {
  // Running the operation only asks. The deletion is the event held in the dialog: post queues it,
  // apply_ui_events carries it out, and the flush hands the resulting commands to the engine, so
  // the calls must stay in this order.
  std::vector<korv::WorkbenchRequest> requests;
  m.run_op(requests, mb::ui::op::DeleteConnection{id});
  // Posted before the dialog is reset, because the event lives inside the dialog. Without a dialog
  // there is nothing to confirm and nothing is deleted.
  if (m.dialog()) m.post(std::get<mb::ui::ConfirmDialog>(*m.dialog()).confirm);
  m.dialog().reset();
  m.apply_ui_events(requests);
  m.flush_engine_commands();
  return requests;
}

// A saved connection with an SSH hop and default authentication, which gives deletion two secret
// names to clear: the password and the key passphrase.
ConnectionProfile tunnelled() {
  ConnectionProfile p;
  p.id = "plant-1";
  p.name = "Plant one";
  p.transport = mb::engine::TransportProfile::tcp("10.0.0.5", 502);
  p.transport.ssh = mb::engine::SshProfile{"bastion.example", 22, "ops", {}};
  return p;
}

TEST(MbFrontendFailures, AWriteThatFailsIsReportedAndChangesNothing) {
  mb_probe::FakeEngine fake;
  ModuleProbe probe([&](mb::ui::ModuleEnv& env) { env.start_engine = fake.starter(); });
  probe.frame();
  (void)fake.take();
  auto& m = *probe.module;
  // The atomic write's temporary name is taken by a folder.
  fs::create_directories(m.store().connections_path().string() + ".tmp");

  const auto deleted = delete_connection(m, "linea");
  EXPECT_EQ(notice_titles(deleted), std::vector<std::string>{"Connection not deleted"});
  // A failed save must leave the three places in step: the store keeps the profile, the engine is
  // not told to remove it, and the rows still show it.
  EXPECT_NE(m.store().find_profile("linea"), nullptr);
  EXPECT_FALSE(sent_removal(fake.take()));
  // Rebuilds the rows from the store, so the check does not pass on rows left from before the
  // deletion.
  m.refresh_rows();
  EXPECT_NE(m.row_of("linea"), nullptr);

  std::vector<korv::WorkbenchRequest> requests;
  m.run_op(requests, mb::ui::op::SetDevicePolling{"linea", false, 10});
  EXPECT_EQ(notice_titles(requests), std::vector<std::string>{"Connection not saved"});
  // run_op appends to the list it is given, so the earlier notice is cleared before the next
  // operation is checked.
  requests.clear();
  m.run_op(requests, mb::ui::op::DuplicateConnection{"linea"});
  EXPECT_EQ(notice_titles(requests), std::vector<std::string>{"Connection not saved"});

  // The simulator sample is still handed to the engine and opened when it cannot be saved.
  m.store().profiles.erase(m.store().profiles.begin());  // mbsim
  probe.requests.clear();
  // mbsim was just taken out of the store, so the action has to create the sample and try to save
  // it. The save fails with a notice, yet LoadConnection must still be sent.
  m.run_action(probe.ctx, "simulator");
  EXPECT_EQ(notice_titles(probe.requests), std::vector<std::string>{"Connection not saved"});
  const auto sent = fake.take();
  EXPECT_TRUE(std::any_of(sent.begin(), sent.end(), [](const auto& c) { return std::holds_alternative<cmd::LoadConnection>(c); }));
}

TEST(MbFrontendFailures, DeletionRemovesBothSshSecretsEvenWhenOneIsMissing) {
  mb_probe::FakeEngine fake;
  // The second callback receives the configuration folder and writes a connections.json there, so
  // the module starts with this connection instead of the samples.
  ModuleProbe probe([&](mb::ui::ModuleEnv& env) { env.start_engine = fake.starter(); }, [](const fs::path& dir) {
    ASSERT_TRUE(mb::ui::write_connections_json(dir / "modbus" / "connections.json", std::vector<ConnectionProfile>{tunnelled()}));
  });
  // Only the password is stored, not the passphrase, so one of the two removals finds nothing and
  // must not hold back the other. The secret of "other" shows that removal stays within one
  // connection.
  ASSERT_TRUE(probe.secrets.write("modbus/plant-1/ssh-password", "hunter2"));
  ASSERT_TRUE(probe.secrets.write("modbus/other/ssh-password", "kept"));
  probe.frame();  // hands the store over
  const auto requests = delete_connection(*probe.module, "plant-1");
  EXPECT_EQ(notice_titles(requests), std::vector<std::string>{"Plant one deleted"});
  // The outer value() says the read worked; the empty optional inside it says that nothing is
  // stored under this name.
  EXPECT_EQ(probe.secrets.read("modbus/plant-1/ssh-password").value(), std::nullopt);
  EXPECT_EQ(probe.secrets.read("modbus/plant-1/ssh-key-passphrase").value(), std::nullopt);
  EXPECT_EQ(probe.secrets.read("modbus/other/ssh-password").value(), std::optional<std::string>("kept"));
}

TEST(MbFrontendFailures, DeletionBeforeTheSecretStoreIsOpenDoesNotWait) {
  mb_probe::FakeEngine fake;
  ModuleProbe probe([&](mb::ui::ModuleEnv& env) { env.start_engine = fake.starter(); }, [](const fs::path& dir) {
    ASSERT_TRUE(mb::ui::write_connections_json(dir / "modbus" / "connections.json", std::vector<ConnectionProfile>{tunnelled()}));
  });
  (void)mb_probe::log_since_mark();
  const auto start = std::chrono::steady_clock::now();
  const auto requests = delete_connection(*probe.module, "plant-1");  // no frame yet: no store
  // A deletion that waited for the secret store would never get it here, since no frame is drawn;
  // the time limit exposes such a wait.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  EXPECT_EQ(notice_titles(requests), std::vector<std::string>{"Plant one deleted"});
  // The log was marked before the deletion, so this holds what was written since. The user sees
  // the ordinary notice, and the log alone says that the secrets were not removed.
  const std::string log = mb_probe::log_since_mark();
  EXPECT_NE(log.find("SSH secrets of plant-1 not removed: the secret store is not open yet"), std::string::npos) << log;
}

}  // namespace
