// The connections export and import: the export's order, password flags and sites read back by
// the import's own reader, which saved passwords are looked up first, and the merge with
// Replace, Rename, repeated and unusable ids, blank sites, a moved server and a failed write.
#include <gtest/gtest.h>

#include <map>

#include "korv_test/temp_dir.hpp"
#include "dialogs/transfer/transfer_jobs.hpp"
#include "store/profile_json.hpp"

namespace opc::ui {
namespace {

Profile profile(std::string id, std::string name, std::string site, bool user = false) {
  Profile p = Profile::make_default();
  p.id = std::move(id);
  p.name = std::move(name);
  p.site = std::move(site);
  p.url = "opc.tcp://" + p.id + ":4840";
  if (user) p.login = UserNameLogin{"operator"};
  return p;
}

// Tests keep their own pointer to this backend and seed or inspect the map directly, going round
// SavedSecrets. SavedSecrets therefore knows nothing about a seeded value until it reads the key
// or a test records its state.
struct MemoryBackend final : korv::SecretBackend {
  std::map<std::string, std::string, std::less<>> values;
  std::string describe() const override { return "MemoryBackend"; }
  // A missing key is a successful read that holds an empty optional, not an error. The transparent
  // std::less<> of the map lets find take the string_view without building a string.
  std::expected<std::optional<std::string>, std::string> read(std::string_view key) override {
    const auto it = values.find(key);
    if (it == values.end()) return std::optional<std::string>();
    return std::optional<std::string>(it->second);
  }
  std::expected<void, std::string> write(std::string_view key, std::string_view value) override {
    values[std::string(key)] = std::string(value);
    return {};
  }
  // Erasing a key that is not there succeeds too, so a removal needs no check beforehand.
  std::expected<void, std::string> delete_(std::string_view key) override {
    values.erase(std::string(key));
    return {};
  }
  std::optional<korv::SecretBackendKind> kind() const override { return korv::SecretBackendKind::Memory; }
};

// The folder is declared first, so it exists before the constructor builds a path in it and is
// destroyed last, after the store. The backend is shared between this fixture and the SavedSecrets
// of the store, so both see the same map.
struct Store {
  korv_test::TempDir dir{"opc-transfer"};
  std::shared_ptr<MemoryBackend> backend = std::make_shared<MemoryBackend>();
  ConnectionStore store;
  Store() {
    store.path = dir.path() / "workspace.json";
    store.secrets = std::make_shared<SavedSecrets>(backend);
    store.sites = {"Bench", "Line 1", "Line 2", "Spare"};
    // Each profile has a part to play: "a" alone logs in with a user name, "d" names a site
    // missing from the site list, and "e" is the sole user of "Spare".
    store.profiles = {profile("a", "A", "Line 2", true), profile("b", "B", "Bench"), profile("c", "C", "Line 1"),
                      profile("d", "D", "Nowhere"), profile("e", "E", "Spare")};
    // The flag is set here so that the export test can show it does not travel with the file.
    store.profiles[0].password_missing = true;
  }
};

TEST(EditorTransfer, ExportOrderPasswordFlagsAndSites) {
  Store s;
  // The ids are passed in reverse, so an export that followed the selection would read back as d,
  // c, a.
  const auto bytes = build_export_file(s.store, {"d", "c", "a"});
  ASSERT_TRUE(bytes);
  const auto read = read_export_text(*bytes);
  ASSERT_TRUE(read) << read.error();
  std::vector<std::string> ids;
  for (const Profile& p : *read) {
    ids.push_back(p.id);
    EXPECT_FALSE(p.password_missing) << p.id;
  }
  EXPECT_EQ(ids, (std::vector<std::string>{"a", "c", "d"}));  // the store's order
  // Only the sites in use, in the store's order; "Nowhere" is not a site of the store.
  EXPECT_NE(bytes->find("\"sites\": [\n    \"Line 1\",\n    \"Line 2\"\n  ]"), std::string::npos) << *bytes;
  // "Spare" belongs to "e", which is not selected, so neither the site list nor a profile may name
  // it.
  EXPECT_EQ(bytes->find("Spare"), std::string::npos);
  // Equal first and last positions mean the user name is not written twice; of the three exported
  // profiles, "a" alone has one.
  EXPECT_EQ(bytes->find("operator\""), bytes->rfind("operator\""));
  // The saved connections file is not an export.
  const auto workspace = read_export_text(workspace_json_text(s.store.sites, s.store.profiles));
  ASSERT_FALSE(workspace);
  EXPECT_EQ(workspace.error(), "not an Korvel OPC UA connections file");
}

TEST(EditorTransfer, PasswordChecksNeeded) {
  Store s;
  Profile same = s.store.profiles[0];                 // Replace, UserName, saved, not looked up
  Profile moved = profile("a", "A", "Line 2", true);  // the same id pointing elsewhere
  moved.url = "opc.tcp://elsewhere:4840";
  Profile fresh = profile("z", "Z", "", true);          // not saved
  Profile anonymous = profile("b", "B", "Bench");      // no password
  // The flag of an id is true for Replace and false for Rename.
  ImportChoices replace{{"a", true}, {"b", true}, {"z", true}};
  // "z" has no stored profile to replace and "b" logs in without a password, which leaves "a".
  EXPECT_EQ(password_checks_needed({same, fresh, anonymous}, replace, s.store), std::vector<std::string>{"a"});
  // A profile that points elsewhere cannot keep the old password, so looking it up would serve
  // nothing.
  EXPECT_TRUE(password_checks_needed({moved}, replace, s.store).empty());
  EXPECT_TRUE(password_checks_needed({same}, {{"a", false}}, s.store).empty());
  // An id without an entry in the choices is treated like a Rename here: no look-up.
  EXPECT_TRUE(password_checks_needed({same}, {}, s.store).empty());
  // Once the state of "a" is recorded, the same import asks for no further look-up.
  s.store.secrets->record_secret_state("a", SecretKind::Password, true);
  EXPECT_TRUE(password_checks_needed({same}, replace, s.store).empty());

  // The look-up job records what it found.
  Store t;
  // The key has the form opcua/<id>/password. Writing it straight to the map leaves SavedSecrets
  // unaware of it, so the Saved state below must come from the job.
  t.backend->values["opcua/a/password"] = "Zq8";
  auto [tx, rx] = make_channel<PasswordsChecked>();
  // The job is a callable that takes the secrets. It runs here on the test's own thread, so its
  // message and the recorded states are there when it returns.
  check_passwords_job({"a", "c"}, std::move(tx), {})(*t.store.secrets);
  EXPECT_TRUE(rx.try_pop());
  EXPECT_EQ(t.store.secrets->secret_state("a", SecretKind::Password), SecretState::Saved);
  // "c" has no key, and the empty optional from the backend is recorded as NotSaved.
  EXPECT_EQ(t.store.secrets->secret_state("c", SecretKind::Password), SecretState::NotSaved);
}

TEST(EditorTransfer, ApplyImportReplaceRenameRepeatsAndSites) {
  Store s;
  // This recorded state is what lets the replaced "a" end up with password_missing false; the
  // second store below leaves it out and gets true.
  s.store.secrets->record_secret_state("a", SecretKind::Password, true);
  TransferDialog dialog;
  std::vector<korv::request::Notice> notices;
  Profile replace_a = profile("a", "A new", "line 2", true);  // same address and user
  Profile rename_b = profile("b", "B", "Bench");
  Profile blank = profile("n", "N", "   ", true);
  Profile repeat = profile("n", "N again", "Bench");
  const ImportChoices choices{{"a", true}, {"b", false}, {"n", false}};
  ASSERT_TRUE(apply_import(dialog, &s.store, notices, {replace_a, rename_b, blank, repeat}, choices)) << *dialog.status;
  std::vector<std::string> ids;
  for (const Profile& p : s.store.profiles) ids.push_back(p.id);
  // "a" is replaced in its place. "b" is taken, so the renamed profile becomes "b-2". The first
  // "n" is free and keeps its id, while the second meets it and gets "n-again" from its name "N
  // again".
  EXPECT_EQ(ids, (std::vector<std::string>{"a", "b", "c", "d", "e", "b-2", "n", "n-again"}));
  EXPECT_EQ(s.store.profiles[0].name, "A new");
  EXPECT_FALSE(s.store.profiles[0].password_missing);  // its password is saved
  // Index 6 is "n", whose site was just spaces. It lands in "Unsorted", which is appended to the
  // site list.
  EXPECT_EQ(s.store.profiles[6].site, "Unsorted");
  EXPECT_TRUE(s.store.profiles[6].password_missing);
  EXPECT_EQ(s.store.sites, (std::vector<std::string>{"Bench", "Line 1", "Line 2", "Spare", "Unsorted"}));
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].title, "Connections imported");
  // The count covers all four imported profiles, the replaced "a" as well as the three with new
  // entries.
  EXPECT_EQ(notices[0].detail, "4 added \xC2\xB7 each asks for its password on first connect");
  // The whole import is written in one save, not one per profile.
  EXPECT_EQ(s.store.save_count, 1u);

  // Replace of a saved id without a known saved password marks it missing.
  Store t;
  ASSERT_TRUE(apply_import(dialog, &t.store, notices, {profile("a", "A", "Line 2", true)}, {{"a", true}}));
  EXPECT_TRUE(t.store.profiles[0].password_missing);

  // The fixture saves nothing.
  EXPECT_FALSE(apply_import(dialog, nullptr, notices, {rename_b}, choices));
  EXPECT_EQ(dialog.status, "This run shows the fixture: nothing is saved.");
}

TEST(EditorTransfer, UnusableIdsGetFreshOnesAndAMovedServerLosesItsPassword) {
  Store s;
  // Both kinds of secret are seeded, since a moved server must lose the key pass phrase as well as
  // the password.
  s.backend->values["opcua/a/password"] = "Zq8";
  s.backend->values["opcua/a/key-passphrase"] = "phrase";
  s.store.secrets->record_secret_state("a", SecretKind::Password, true);
  TransferDialog dialog;
  std::vector<korv::request::Notice> notices;
  Profile moved = profile("a", "A", "Line 2", true);
  moved.url = "opc.tcp://attacker:4840";
  // Replace is chosen for three ids that match no stored profile, so there is nothing to replace
  // and the profiles are added.
  const ImportChoices choices{{"a", true}, {"uasim", true}, {"a/b", true}, {"Line 1", true}};
  ASSERT_TRUE(apply_import(dialog, &s.store, notices,
                           {moved, profile("uasim", "Bench sim", "Bench"), profile("a/b", "Plant A", "Bench"),
                            profile("Line 1", "Line 1", "Bench")},
                           choices));
  std::vector<std::string> ids;
  for (const Profile& p : s.store.profiles) ids.push_back(p.id);
  // The three unusable ids give way to ones made from the names, in lower case with a hyphen for
  // the space: "Bench sim" becomes "bench-sim". An id such as "a/b" would also add a level to the
  // key opcua/<id>/password.
  EXPECT_EQ(ids, (std::vector<std::string>{"a", "b", "c", "d", "e", "bench-sim", "plant-a", "line-1"}));
  EXPECT_EQ(s.store.profiles[0].url, "opc.tcp://attacker:4840");
  EXPECT_TRUE(s.store.profiles[0].password_missing);
  // The saved secrets of "a" are removed on the secret worker, so no saved password goes to the new host.
  for (int i = 0; i < 200 && (s.backend->values.contains("opcua/a/password") ||
                              s.backend->values.contains("opcua/a/key-passphrase"));
       ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(s.backend->values.contains("opcua/a/password"));
  EXPECT_FALSE(s.backend->values.contains("opcua/a/key-passphrase"));
  // Only the user name trimmed and the addresses count.
  Profile same = profile("c", "C", "Line 1", true);
  Profile padded = same;
  padded.login = UserNameLogin{" operator "};
  EXPECT_TRUE(keeps_saved_password(same, padded));
  // The login still matches after trimming, so the changed advertised address alone turns the
  // answer to false.
  padded.advertised_endpoint_url = "opc.tcp://plc-7:4840";
  EXPECT_FALSE(keeps_saved_password(same, padded));
}

TEST(EditorTransfer, AFailedWriteLeavesTheStoreAsItWas) {
  Store s;
  s.store.path = s.dir.path() / "not-a-folder" / "workspace.json";
  // A plain file takes the place of the parent folder, so workspace.json cannot be created beneath
  // it.
  korv_test::write_file(s.dir.path() / "not-a-folder", "a file");
  // Sites and profiles are copied by value before the import, which gives the later comparison
  // something the import cannot touch.
  const ConnectionStore before_profiles{s.store.sites, s.store.profiles, {}, {}, {}, 0};
  TransferDialog dialog;
  std::vector<korv::request::Notice> notices;
  const ImportChoices choices{{"b", false}};
  EXPECT_FALSE(apply_import(dialog, &s.store, notices, {profile("b", "B", "New site")}, choices));
  ASSERT_TRUE(dialog.status);
  EXPECT_TRUE(dialog.status->starts_with("Could not save: ")) << *dialog.status;
  EXPECT_EQ(s.store.profiles, before_profiles.profiles);
  EXPECT_EQ(s.store.sites, before_profiles.sites);
  EXPECT_TRUE(notices.empty());
  // The retry after the folder is fixed adds the profile once.
  std::filesystem::remove(s.dir.path() / "not-a-folder");
  std::filesystem::create_directories(s.dir.path() / "not-a-folder");
  // The same import runs again on the same store. Had the failed attempt left its profile behind,
  // there would be seven entries and the new id would no longer be "b-2".
  ASSERT_TRUE(apply_import(dialog, &s.store, notices, {profile("b", "B", "New site")}, choices));
  EXPECT_EQ(s.store.profiles.size(), 6u);
  EXPECT_EQ(s.store.profiles.back().id, "b-2");
}

TEST(EditorTransfer, ChoicesTakeTheLaterRowOfARepeatedId) {
  std::vector<ImportRow> rows(3);
  rows[0].profile.id = "a";
  rows[0].replace = true;
  rows[1].profile.id = "b";
  rows[2].profile.id = "a";
  rows[2].replace = false;
  rows[2].selected = false;
  // "a" takes false from the third row although that row is not selected. "b" never has replace
  // set and comes out false as well.
  EXPECT_EQ(import_choices(rows), (ImportChoices{{"a", false}, {"b", false}}));
}

}  // namespace
}  // namespace opc::ui
