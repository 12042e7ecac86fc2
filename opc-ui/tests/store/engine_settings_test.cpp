// The engine's settings from a profile, the bench guard, and the editor's form.
#include <gtest/gtest.h>

#include <map>

#include "store/editor_form.hpp"
#include "store/engine_settings.hpp"

namespace opc::ui {
namespace {

TEST(EngineSettings, PolicyNamesAreExact) {
  const std::pair<const char*, std::optional<SecurityPolicy>> cases[] = {
      {"None", SecurityPolicy::None},
      {"Basic128Rsa15", SecurityPolicy::Basic128Rsa15},
      {"Basic256", SecurityPolicy::Basic256},
      {"Basic256Sha256", SecurityPolicy::Basic256Sha256},
      {"Aes128_Sha256_RsaOaep", SecurityPolicy::Aes128Sha256RsaOaep},
      {"Aes256_Sha256_RsaPss", SecurityPolicy::Aes256Sha256RsaPss},
      {"basic256sha256", std::nullopt},
      {"Aes128Sha256RsaOaep", std::nullopt},
      {" None", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [name, policy] : cases) {
    Profile p = Profile::make_default();
    p.policy = name;
    auto made = policy_from_name(p, "", "");
    if (policy) {
      ASSERT_TRUE(made.has_value()) << name;
      EXPECT_EQ(made->policy, *policy) << name;
    } else {
      ASSERT_FALSE(made.has_value()) << name;
      EXPECT_EQ(made.error(), std::string("Korvel does not know the security policy ") + name + ".");
    }
  }
}

TEST(EngineSettings, MessageSizeInBytes) {
  const std::pair<std::uint32_t, std::uint32_t> cases[] = {
      {16, 16777216u}, {4095, 4293918720u}, {4096, 4294967295u}, {0, 0}, {4294967295u, 4294967295u}};
  for (const auto& [mb, bytes] : cases) {
    Profile p = Profile::make_default();
    p.advanced.max_message_mb = mb;
    auto made = policy_from_name(p, "", "");
    ASSERT_TRUE(made.has_value());
    EXPECT_EQ(made->advanced.max_message_size, bytes) << mb;
  }
}

TEST(EngineSettings, FieldsAndIdentities) {
  Profile p = Profile::make_default();
  p.name = "Line 3";
  p.url = "opc.tcp://typed:4840";
  p.advertised_endpoint_url = "opc.tcp://advertised:4840";
  p.mode = SecurityMode::Sign;
  p.keep_typed_host = false;
  p.advanced.session_timeout_ms = 1;
  p.advanced.reconnect_max_ms = 9;
  p.locale_ids = {"de-DE", "en"};
  p.login = UserNameLogin{"op"};
  auto user = policy_from_name(p, "", "");
  ASSERT_TRUE(user.has_value());
  EXPECT_EQ(user->name, "Line 3");
  EXPECT_EQ(user->endpoint_url, "opc.tcp://typed:4840");
  EXPECT_EQ(user->mode, SecurityMode::Sign);
  EXPECT_FALSE(user->keep_typed_host);
  EXPECT_EQ(user->advanced.session_timeout_ms, 1u);
  EXPECT_EQ(user->advanced.reconnect_max_ms, 9u);
  EXPECT_EQ(user->advanced.locale_ids, p.locale_ids);
  const auto* name = std::get_if<LoginUserName>(&user->identity);
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->user, "op");
  EXPECT_EQ(name->password, "");

  p.login = CertificateLogin{"/c.der", "/k.pem"};
  auto no_phrase = policy_from_name(p, "ignored", "");
  const auto* cert = std::get_if<LoginCertificate>(&no_phrase->identity);
  ASSERT_NE(cert, nullptr);
  EXPECT_EQ(cert->cert_path, "/c.der");
  EXPECT_FALSE(cert->passphrase.has_value());
  auto phrase = policy_from_name(p, "", "s3cret");
  EXPECT_EQ(std::get<LoginCertificate>(phrase->identity).passphrase, std::optional<std::string>("s3cret"));
}

TEST(BenchGuard, ExactWordsOnly) {
  const std::pair<std::optional<std::string>, WriteGuard> cases[] = {
      {"live", WriteGuard::LivePlant},     {"live-plant", WriteGuard::LivePlant}, {"readonly", WriteGuard::ReadOnly},
      {"read-only", WriteGuard::ReadOnly}, {"Live", WriteGuard::None},            {" live", WriteGuard::None},
      {"", WriteGuard::None},              {std::nullopt, WriteGuard::None},
  };
  for (const auto& [value, guard] : cases) {
    auto env = [&](const char* name) -> std::optional<std::string> {
      return std::string(name) == "OPC_UI_BENCH_GUARD" ? value : std::nullopt;
    };
    EXPECT_EQ(bench_guard_from_env(env), guard) << value.value_or("(unset)");
  }
}

TEST(EditorForm, UnitsTextsAndColour) {
  Profile p = Profile::make_default();
  p.advanced.session_timeout_ms = 90000;
  p.advanced.request_timeout_ms = 10000;
  p.advanced.reconnect_initial_ms = 1500;
  p.advanced.channel_lifetime_ms = 59999;
  p.locale_ids = {"en", "de-DE"};
  p.login = UserNameLogin{"op"};
  auto f = profile_edit_form(p, SecretState::Saved, SecretState::Unknown);
  EXPECT_EQ(f.session_timeout_min, "1");
  EXPECT_EQ(f.request_timeout_s, "10");
  EXPECT_EQ(f.reconnect_initial_s, "1");
  EXPECT_EQ(f.channel_lifetime_min, "0");
  EXPECT_EQ(f.reconnect_max_s, "30");
  EXPECT_EQ(f.max_message_mb, "16");
  EXPECT_EQ(f.locales, "en, de-DE");
  EXPECT_EQ(f.user, "op");
  EXPECT_EQ(f.cert_path, "");
  EXPECT_EQ(f.password, "");
  EXPECT_EQ(f.login_kind, LoginKind::UserName);
  EXPECT_EQ(f.password_state, SecretState::Saved);
  EXPECT_EQ(f.passphrase_state, SecretState::Unknown);
  EXPECT_EQ(f.color, (Rgb{79, 162, 90}));
  EXPECT_EQ(f.opened_from, p);
  EXPECT_EQ(profile_edit_form(Profile::make_default(), SecretState::NotSaved, SecretState::NotSaved).session_timeout_min,
            "60");

  p.locale_ids = {};
  p.color = "#3574f0";
  p.login = CertificateLogin{"/c", "/k"};
  auto g = profile_edit_form(p, SecretState::NotSaved, SecretState::NotSaved);
  EXPECT_EQ(g.locales, "");
  EXPECT_EQ(g.color, (Rgb{110, 115, 128}));
  EXPECT_EQ(g.user, "");
  EXPECT_EQ(g.key_path, "/k");
  EXPECT_EQ(color_from_text("#3574F0"), (Rgb{53, 116, 240}));
  EXPECT_EQ(color_from_text("#123456"), (Rgb{110, 115, 128}));
}

}  // namespace
}  // namespace opc::ui
