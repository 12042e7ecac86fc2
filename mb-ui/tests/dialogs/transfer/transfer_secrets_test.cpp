// The plaintext-secrets option: which connections carry which secret, the file's mode whatever
// the umask, no secret in the log, the import storing them under the new id, and a secret
// store that is not open yet on either side.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "korv_test/process.hpp"
#include "transfer_probe.hpp"

namespace fs = std::filesystem;
using mb_probe::jq;
using mb_probe::TransferProbe;

namespace {

constexpr std::string_view password = "hunter2-on-the-plant";

// Replaces the module's secret cell with one set to `store` (the engine is fake, so only the
// dialog reads it).
void use_secrets(TransferProbe& t, korv::SecretBackend& store) {
  t.m().store().secrets = std::make_shared<mb::ui::SshSecretSource>();
  t.m().store().secrets->set(store);
}

std::string file_mode(const fs::path& p) {
  auto r = korv_test::run_capture({"stat", "-c", "%a", p.string()});
  return r.out.substr(0, r.out.find('\n'));
}

}  // namespace

TEST(MbTransferSecrets, ExportCarriesStoredSecretsOfBastionsOnlyInAPrivateFile) {
  TransferProbe t;
  auto boiler = mb_probe::bastion_profile("old-id-7", "Boiler house");
  t.save(boiler);
  auto keyed = mb_probe::bastion_profile("keyed", "Keyed gateway");
  keyed.transport.kind = mb::engine::TransportProfile::Kind::RtuOverTcp;
  keyed.transport.ssh->auth = mb::engine::SshAuth{mb::engine::SshAuth::Kind::Key, "/home/ops/.ssh/id"};
  t.save(keyed);
  t.save(mb_probe::serial_profile("pumps", "Pumps"));
  ASSERT_TRUE(t.probe.secrets.write("modbus/old-id-7/ssh-password", password));
  ASSERT_TRUE(t.probe.secrets.write("modbus/keyed/ssh-key-passphrase", "phrase-of-the-key"));
  // A serial connection's id with a secret under it is never looked up.
  ASSERT_TRUE(t.probe.secrets.write("modbus/pumps/ssh-password", "not-exported"));
  (void)mb_probe::log_since_mark();

  // The dialog opens on the save dialog at once: cancelled, then the option ticked.
  const fs::path out = t.home / "with-secrets.json";
  t.dialogs->cancel();
  ASSERT_TRUE(t.act("export"));
  ASSERT_TRUE(t.click("Include passwords (plaintext) in the exported file"));
  ASSERT_TRUE(t.dialog()->include_passwords);
  EXPECT_TRUE(t.find("The file will contain plaintext credentials - store it somewhere safe."));
  const mode_t old_mask = ::umask(0);
  t.dialogs->answer(out);
  ASSERT_TRUE(t.click("Export to file\xE2\x80\xA6"));
  ASSERT_TRUE(t.settle());
  ::umask(old_mask);
  ASSERT_TRUE(fs::exists(out)) << t.dialog()->message.value_or("");

  EXPECT_EQ(file_mode(out), "600");
  EXPECT_EQ(jq(out, ".connections[] | select(.name==\"Boiler house\") | [.ssh_password, has(\"ssh_key_passphrase\")]"),
            "[\"hunter2-on-the-plant\",false]");
  EXPECT_EQ(jq(out, ".connections[] | select(.name==\"Keyed gateway\") | [has(\"ssh_password\"), .ssh_key_passphrase]"),
            "[false,\"phrase-of-the-key\"]");
  EXPECT_EQ(jq(out, ".connections[] | select(.name==\"Pumps\") | [has(\"ssh_password\"), has(\"ssh_key_passphrase\")]"),
            "[false,false]");
  // The secret keys sit in byte order among the others.
  EXPECT_EQ(jq(out, ".connections[] | select(.name==\"Boiler house\") | keys_unsorted[-4:]"),
            "[\"site\",\"ssh_password\",\"timeout_ms\",\"transport\"]");

  const std::string log = mb_probe::log_since_mark();
  EXPECT_NE(log.find("exported 5 connections; secrets included: yes"), std::string::npos) << log;
  EXPECT_EQ(log.find(password), std::string::npos);
  EXPECT_EQ(log.find("phrase-of-the-key"), std::string::npos);
  EXPECT_FALSE(t.dialog()->message);

  // Without the option the same connections export no secret, in a file of the usual mode.
  const fs::path plain = t.home / "plain.json";
  ASSERT_TRUE(t.click("Include passwords (plaintext) in the exported file"));
  t.dialogs->answer(plain);
  ASSERT_TRUE(t.click("Export to file\xE2\x80\xA6"));
  ASSERT_TRUE(t.settle());
  EXPECT_EQ(jq(plain, "[.connections[] | has(\"ssh_password\") or has(\"ssh_key_passphrase\")] | any"), "false");
  EXPECT_NE(mb_probe::log_since_mark().find("secrets included: no"), std::string::npos);

  // Imported into a fresh configuration, each secret lands under the connection's new id.
  TransferProbe fresh([](const fs::path& config) { korv_test::write_file(config / "modbus" / "connections.json", "[]"); });
  fresh.dialogs->answer(out);
  ASSERT_TRUE(fresh.act("import"));
  ASSERT_TRUE(fresh.dialog()->preview);
  ASSERT_TRUE(fresh.click(mb::ui::import_button_label(5)));
  ASSERT_TRUE(fresh.dialog()->import_report);
  EXPECT_TRUE(fresh.dialog()->import_report->warnings.size() >= 1u);  // the maps are not there
  ASSERT_NE(fresh.m().store().find_profile("boiler-house"), nullptr);
  EXPECT_EQ(fresh.probe.secrets.read("modbus/boiler-house/ssh-password").value(), std::optional<std::string>(password));
  EXPECT_EQ(fresh.probe.secrets.read("modbus/old-id-7/ssh-password").value(), std::nullopt);
  EXPECT_EQ(fresh.probe.secrets.read("modbus/keyed-gateway/ssh-key-passphrase").value(),
            std::optional<std::string>("phrase-of-the-key"));
  EXPECT_EQ(fresh.probe.secrets.read("modbus/pumps/ssh-password").value(), std::nullopt);
  EXPECT_EQ(mb_probe::log_since_mark().find(password), std::string::npos);
}

TEST(MbTransferSecrets, StoreNotOpenStopsTheExportAndWarnsOnImport) {
  mb_probe::ClosedSecrets closed;
  TransferProbe t;
  t.save(mb_probe::bastion_profile("boiler", "Boiler house"));
  use_secrets(t, closed);
  t.dialogs->cancel();
  ASSERT_TRUE(t.act("export"));
  t.dialog()->include_passwords = true;
  const fs::path out = t.home / "never.json";
  t.dialogs->answer(out);
  ASSERT_TRUE(t.click("Export to file\xE2\x80\xA6"));
  ASSERT_TRUE(t.settle());
  EXPECT_EQ(t.dialog()->message, "\"Boiler house\": could not read its SSH secret: the secret store is not open yet");
  EXPECT_FALSE(fs::exists(out));
  EXPECT_FALSE(t.dialog()->export_report);

  // An import of an entry with a secret keeps the connection and asks for the secret again.
  const fs::path file = t.home / "incoming.json";
  korv_test::write_file(file, R"({"type":"Mb Vantry Connections","version":1,"connections":[
    {"allow_broadcast":false,"color":"#fff","devices":[],"name":"Far gateway","site":"plant",
     "ssh_password":"pw-of-far","transport":{"type":"tcp","host":"10.1.1.1","port":502,
     "ssh":{"host":"jump","user":"u","auth":{"method":"password"}}}}]})");
  t.dialogs->answer(file);
  ASSERT_TRUE(t.click("Choose file\xE2\x80\xA6"));
  ASSERT_TRUE(t.settle());
  ASSERT_TRUE(t.dialog()->preview) << t.dialog()->message.value_or("");
  ASSERT_TRUE(t.click("Import 1 connection"));
  ASSERT_TRUE(t.dialog()->import_report);
  EXPECT_EQ(t.dialog()->import_report->imported, 1u);
  EXPECT_EQ(t.dialog()->import_report->warnings,
            std::vector<std::string>{
                "Far gateway: the SSH secret was not saved (the secret store is not open yet); enter it again"});
  EXPECT_NE(t.m().store().find_profile("far-gateway"), nullptr);
  EXPECT_TRUE(t.find("Far gateway: the SSH secret was not saved (the secret store is not open yet); enter it again"));
  const std::string log = mb_probe::log_since_mark();
  EXPECT_NE(log.find("imported SSH secret of Far gateway not saved: the secret store is not open yet"), std::string::npos)
      << log;
  EXPECT_EQ(log.find("pw-of-far"), std::string::npos);
}
