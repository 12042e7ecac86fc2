// The connection dialog's send guard, the password job against a refusing store, the
// failed-connect toast, and which saved password an edit may send.
#include <gtest/gtest.h>

#include "dialogs/newconn/guard.hpp"
#include "model/text/formats.hpp"

namespace mqtt::ui {
namespace {

// Checks the decisions around a password and a failed connect: when sending is refused, what the
// user is told if the store refuses, and which password an edited connection uses. The helper
// fills a default form with the URL, identity, safety level and verification that a row needs. The
// guard and the password source are answered from the form, the latter also from the saved
// profile, while the password job runs against a store and reports through a channel. The last
// test covers the toast for a failed connect and the lookup of a profile by id.
MqttConnectionForm form(std::string url, FormIdentity identity, SafetyLevel safety, bool verify = true) {
  MqttConnectionForm f = new_profile_with_defaults("bench");
  f.texts.name = "Line B";
  f.texts.url = std::move(url);
  f.identity = identity;
  f.safety = safety;
  f.switches.tls_verify = verify;
  return f;
}

TEST(SendGuard, PasswordsGoOnlyWhereTheyCannotBeRead) {
  const GuardRefusal unverified{"Not sent: the broker certificate is not verified", "turn verification on or trust its CA"};
  const GuardRefusal plain{"Not sent: a password over plain TCP to a live plant", "use mqtts://"};
  struct Case {
    MqttConnectionForm form;
    std::optional<GuardRefusal> refusal;
  };
  // The guard looks at passwords only: the anonymous and certificate rows pass even on a live
  // plant. With a user name, unverified TLS is refused at each safety level, but plain TCP just on
  // a live one. A URL that cannot be parsed counts as plain TCP.
  const Case cases[] = {
      {form("mqtts://broker:8883", FormIdentity::username, SafetyLevel::bench, false), unverified},
      {form("mqtts://broker:8883", FormIdentity::username, SafetyLevel::live, false), unverified},
      {form("mqtts://broker:8883", FormIdentity::username, SafetyLevel::read_only, false), unverified},
      {form("mqtt://broker:1883", FormIdentity::username, SafetyLevel::live), plain},
      {form("not a url", FormIdentity::username, SafetyLevel::live), plain},
      {form("mqtt://broker:1883", FormIdentity::username, SafetyLevel::bench), std::nullopt},
      {form("mqtt://broker:1883", FormIdentity::username, SafetyLevel::read_only), std::nullopt},
      {form("mqtts://broker:8883", FormIdentity::username, SafetyLevel::live), std::nullopt},
      {form("mqtt://broker:1883", FormIdentity::anonymous, SafetyLevel::live), std::nullopt},
      {form("mqtts://broker:8883", FormIdentity::certificate, SafetyLevel::live, false), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(send_guard(c.form), c.refusal) << c.form.texts.url << " " << static_cast<int>(c.form.safety);
}

// A store that refuses every write.
struct RefusingSecrets final : korv::SecretBackend {
  std::string describe() const override { return "refusing"; }
  std::expected<std::optional<std::string>, std::string> read(std::string_view) override { return std::nullopt; }
  // The error text returned here is what the notice must carry as its detail.
  std::expected<void, std::string> write(std::string_view, std::string_view) override {
    return std::unexpected(std::string("the keyring is locked"));
  }
  std::expected<void, std::string> delete_(std::string_view) override { return {}; }
  std::optional<korv::SecretBackendKind> kind() const override { return korv::SecretBackendKind::Memory; }
};

TEST(PasswordJob, OneNoticeWhenTheStoreRefuses) {
  auto [tx, rx] = Channel<JobResult>::make();
  RefusingSecrets refusing;
  // The job is a callable that takes the store. It is run right here, so its result is already in
  // the channel when the next line looks.
  save_password_job(tx, "mqtt/line-b/password", "s3cret")(refusing);
  auto first = rx.try_pop();
  ASSERT_TRUE(first);
  const auto& notice = std::get<JobNotice>(*first);
  EXPECT_EQ(notice.title, "The password was not saved");
  EXPECT_EQ(notice.detail, "the keyring is locked");
  // The notice is shown to the user, so the password itself must not slip into it.
  EXPECT_EQ(notice.detail.find("s3cret"), std::string::npos);
  EXPECT_FALSE(rx.try_pop()) << "exactly one";

  // The same channel is used again, so a silent success means that it stays empty.
  korv::MemorySecrets memory;
  save_password_job(tx, "mqtt/line-b/password", "s3cret")(memory);
  EXPECT_FALSE(rx.try_pop()) << "nothing is reported on success";
  EXPECT_EQ(memory.read("mqtt/line-b/password").value(), std::optional<std::string>("s3cret"));
}

TEST(PasswordSourceOfAnEdit, OnlyTheSameHostAndPortReuseTheSavedOne) {
  MqttProfile saved;
  saved.id = "line-b";
  saved.url = "mqtt://127.0.0.1:1884";
  struct Case {
    std::string url;
    std::string typed;
    bool editing;
    PasswordSource source;
  } cases[] = {
      {"mqtt://127.0.0.1:1884", "", true, PasswordSource::saved},
      {" MQTT://127.0.0.1:1884/ ", "", true, PasswordSource::saved},
      {"mqtt://localhost:1884", "", true, PasswordSource::none},
      {"mqtt://127.0.0.1:1885", "", true, PasswordSource::none},
      {"not a url", "", true, PasswordSource::none},
      {"mqtt://localhost:1884", "typed", true, PasswordSource::typed},
      {"mqtt://127.0.0.1:1884", "", false, PasswordSource::none},
      {"mqtt://127.0.0.1:1884", "typed", false, PasswordSource::typed},
  };
  for (const auto& c : cases) {
    auto f = form(c.url, FormIdentity::username, SafetyLevel::bench);
    f.texts.password = c.typed;
    // A null profile means a new connection, which has no saved password to fall back on, so an
    // empty field gives none even for the same URL.
    EXPECT_EQ(password_source(f, c.editing ? &saved : nullptr), c.source) << c.url << " typed '" << c.typed << "'";
  }
}

TEST(ConnectNoticeAndLookup, TextsAndTheFirstMatch) {
  std::vector<korv::WorkbenchRequest> requests;
  push_connect_notice(requests, "connection refused");
  ASSERT_EQ(requests.size(), 1u);
  const auto& n = std::get<korv::request::Notice>(requests[0]);
  EXPECT_EQ(n.title, "Not connected");
  EXPECT_EQ(n.detail, "connection refused");
  EXPECT_EQ(n.kind, korv::ToastKind::by_glyph);

  // Two entries share the id "b". The result is compared by address, so it must point into this
  // vector, at the first match. Ids are case-sensitive, and an unknown one gives null.
  std::vector<MqttProfile> profiles(3);
  profiles[0].id = "a";
  profiles[1].id = "b";
  profiles[2].id = "b";
  EXPECT_EQ(find_profile_by_id(profiles, "b"), &profiles[1]);
  EXPECT_EQ(find_profile_by_id(profiles, "B"), nullptr);
}

}  // namespace
}  // namespace mqtt::ui
