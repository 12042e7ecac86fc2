// A connection's set-up before anything is sent: the policy and mode check, the endpoint choice
// by score, the connect URL, the identity check and the errors of user keys.
#include <gtest/gtest.h>

#include "stack/session_setup.hpp"

namespace {

using namespace opc;
using ua::MessageSecurityMode;

// These are the full URIs that endpoints and user tokens carry. The messages checked below name
// the same policies by the part after the '#', such as Basic256Sha256.
const std::string none_uri = "http://opcfoundation.org/UA/SecurityPolicy#None";
const std::string b256_uri = "http://opcfoundation.org/UA/SecurityPolicy#Basic256Sha256";

// Builds one offered endpoint. An empty certificate leaves server_certificate in its default state
// instead of storing an empty byte string, and the application URI defaults to one shared server,
// so a test must name another URI to make an endpoint foreign.
ua::EndpointDescription endpoint(std::string url, std::string policy, MessageSecurityMode mode, std::uint8_t level = 0,
                                 std::vector<std::uint8_t> certificate = {}, std::string app = "urn:server") {
  ua::EndpointDescription e;
  e.endpoint_url = ua::String(std::move(url));
  e.security_policy_uri = ua::String(std::move(policy));
  e.security_mode = mode;
  e.security_level = level;
  e.server.application_uri = ua::String(std::move(app));
  if (!certificate.empty()) e.server_certificate = ua::ByteString(std::move(certificate));
  return e;
}

// With nullopt the policy URI stays unset, while an empty string is stored as given. The identity
// test passes both forms and expects both to fall back to the endpoint's own policy.
ua::UserTokenPolicy token(ua::UserTokenType type, std::optional<std::string> policy) {
  ua::UserTokenPolicy t;
  t.token_type = type;
  if (policy) t.security_policy_uri = ua::String(*policy);
  return t;
}

// The engine's mode and OPC UA's MessageSecurityMode, both ways; Invalid and unknown values name
// no mode.
TEST(SessionSetup, ModeAndMessageSecurityMode) {
  // Both directions are checked per row, so a mapping that swaps two modes one way fails even when
  // the other way is right. OPC UA numbers these three modes 1, 2 and 3.
  for (auto [mode, wire] : {std::pair{SecurityMode::None, MessageSecurityMode::None},
                            {SecurityMode::Sign, MessageSecurityMode::Sign},
                            {SecurityMode::SignAndEncrypt, MessageSecurityMode::SignAndEncrypt}}) {
    EXPECT_EQ(message_security_mode_value(mode), static_cast<std::int32_t>(wire)) << security_mode_name(mode);
    EXPECT_EQ(security_mode_from_message_mode(static_cast<std::int32_t>(wire)), mode) << security_mode_name(mode);
  }
  // 0 and 4 are the neighbours of the valid range 1 to 3. The result is empty for them rather than
  // SecurityMode::None, so a bad number cannot pass for an unsecured endpoint.
  for (std::int64_t other : {0, 4, -1, 256}) EXPECT_FALSE(security_mode_from_message_mode(other)) << other;
}

TEST(SessionSetup, PolicyAndModeGoTogether) {
  const std::string text =
      "SecurityPolicy None goes with MessageSecurityMode None, and any other policy with Sign or SignAndEncrypt";
  // The check returns a failure or nothing, so false means the pair is accepted.
  EXPECT_FALSE(check_security_choice(SecurityPolicy::None, SecurityMode::None));
  EXPECT_FALSE(check_security_choice(SecurityPolicy::Basic256Sha256, SecurityMode::Sign));
  EXPECT_FALSE(check_security_choice(SecurityPolicy::Aes256Sha256RsaPss, SecurityMode::SignAndEncrypt));
  // The rule is broken from both sides: None with a securing mode, and a real policy with mode
  // None. All three rows give the same text and status.
  for (auto [policy, mode] : {std::pair{SecurityPolicy::None, SecurityMode::Sign},
                              std::pair{SecurityPolicy::None, SecurityMode::SignAndEncrypt},
                              std::pair{SecurityPolicy::Basic256, SecurityMode::None}}) {
    auto failure = check_security_choice(policy, mode);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->error, (EngineError{text, 0x80550000}));
  }
}

TEST(SessionSetup, EndpointChoiceByScore) {
  // The score compares path, port and host in that order. Another path gives 0, even "" against
  // "/". The same path with another port gives 1, the same port with another host 2, and full
  // agreement 3. Host names compare without case and IPv6 addresses by value. A missing port is
  // not read as 4840, and a URL without its scheme scores 0.
  EXPECT_EQ(endpoint_url_score("opc.tcp://PLC:4840/ua", "opc.tcp://plc:4840/ua"), 3);
  EXPECT_EQ(endpoint_url_score("opc.tcp://PLC:4840/ua", "opc.tcp://192.0.2.5:4840/ua"), 2);
  EXPECT_EQ(endpoint_url_score("opc.tcp://plc:48400/ua", "opc.tcp://plc:4840/ua"), 1);
  EXPECT_EQ(endpoint_url_score("opc.tcp://host:4840", "opc.tcp://host:4840/"), 0);
  EXPECT_EQ(endpoint_url_score("opc.tcp://host", "opc.tcp://host:4840"), 1);
  EXPECT_EQ(endpoint_url_score("host:4840", "opc.tcp://host:4840"), 0);
  EXPECT_EQ(endpoint_url_score("opc.tcp://[::1]:4840", "opc.tcp://[0:0::1]:4840"), 3);

  const std::vector<ua::EndpointDescription> offered = {
      endpoint("opc.tcp://plc:4840/ua", none_uri, MessageSecurityMode::None),
      endpoint("opc.tcp://192.0.2.5:4840/ua", b256_uri, MessageSecurityMode::Sign),
      endpoint("opc.tcp://plc:4840/ua", b256_uri, MessageSecurityMode::Sign),
      endpoint("opc.tcp://plc:4840/ua", b256_uri, MessageSecurityMode::SignAndEncrypt),
  };
  // Policy and mode narrow the list to the two Sign offers before the score counts. They score 2
  // and 3, so the later one wins over the earlier.
  auto chosen = choose_endpoint(offered, b256_uri, MessageSecurityMode::Sign, "opc.tcp://PLC:4840/ua");
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->endpoint_url.str(), "opc.tcp://plc:4840/ua");
  // Port 48400 matches neither Sign offer, so both score 1 for their path. That one of them has
  // the typed host no longer counts once the port differs.
  chosen = choose_endpoint(offered, b256_uri, MessageSecurityMode::Sign, "opc.tcp://plc:48400/ua");
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->endpoint_url.str(), "opc.tcp://192.0.2.5:4840/ua");  // equal scores: the first
  // The typed URL has no path and the offer has /ua, so the score is 0. A score ranks the
  // candidates and does not exclude any.
  chosen = choose_endpoint({offered[0]}, none_uri, MessageSecurityMode::None, "opc.tcp://plc:4840");
  ASSERT_TRUE(chosen);  // the only candidate, whatever its score

  const auto aes = "http://opcfoundation.org/UA/SecurityPolicy#Aes256_Sha256_RsaPss";
  // An exact URL match does not help when no offer has the requested policy and mode.
  EXPECT_FALSE(choose_endpoint(offered, aes, MessageSecurityMode::SignAndEncrypt, "opc.tcp://plc:4840/ua"));
  const std::vector<ua::EndpointDescription> node = {
      endpoint("opc.tcp://a:1", none_uri, MessageSecurityMode::None),
      endpoint("opc.tcp://a:1", b256_uri, MessageSecurityMode::Sign),
      endpoint("opc.tcp://a:1", b256_uri, MessageSecurityMode::SignAndEncrypt)};
  // The message lists what was offered as policy/mode pairs in the server's order, so a user can
  // see what to pick instead.
  EXPECT_EQ(no_endpoint_failure(SecurityPolicy::Aes256Sha256RsaPss, SecurityMode::SignAndEncrypt, node).error,
            (EngineError{"the server offers no Aes256_Sha256_RsaPss/SignAndEncrypt endpoint (offered: None/None, "
                         "Basic256Sha256/Sign, Basic256Sha256/SignAndEncrypt)",
                         0x80550000}));
  // With nothing offered the list stays empty and the brackets remain.
  EXPECT_EQ(no_endpoint_failure(SecurityPolicy::None, SecurityMode::None, {}).error.message,
            "the server offers no None/None endpoint (offered: )");
}

TEST(SessionSetup, ConnectUrl) {
  struct Case {
    std::string_view typed, advertised;
    // True dials the typed host and port; false takes the advertised URL as a whole.
    bool keep;
    std::string_view url;
  };
  // A typed URL without a port does not borrow the advertised one: plc with srv01:4841/plant gives
  // plc/plant. An advertised path replaces a typed one. If either URL lacks its scheme, the typed
  // text comes back unchanged, whatever `keep` says.
  const std::vector<Case> cases = {
      // Kept: the typed host and port (a forward, say), the advertised path.
      {"opc.tcp://192.0.2.20:4840", "opc.tcp://srv01:4841/plant", true, "opc.tcp://192.0.2.20:4840/plant"},
      {"opc.tcp://127.0.0.1:14852", "opc.tcp://plc-vm.local:4852", true, "opc.tcp://127.0.0.1:14852"},
      {"opc.tcp://127.0.0.1:14852/typed", "opc.tcp://plc-vm.local:4852/plant", true, "opc.tcp://127.0.0.1:14852/plant"},
      {"opc.tcp://plc", "opc.tcp://srv01:4841/plant", true, "opc.tcp://plc/plant"},
      {"opc.tcp://192.0.2.20:4840", "opc.tcp://srv01:4841/plant", false, "opc.tcp://srv01:4841/plant"},
      {"opc.tcp://[fe80::1]:4840", "opc.tcp://srv01:4841", true, "opc.tcp://[fe80::1]:4840"},
      {"opc.tcp://127.0.0.1:4840", "opc.tcp://plc-test", true, "opc.tcp://127.0.0.1:4840"},
      {"opc.tcp://127.0.0.1:4840", "srv01:4841", false, "opc.tcp://127.0.0.1:4840"},
      {"opc.tcp://127.0.0.1:4840", "srv01:4841", true, "opc.tcp://127.0.0.1:4840"},
      {"plc:4840", "opc.tcp://srv01:4841", true, "plc:4840"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(connect_url(c.typed, c.advertised, c.keep), c.url) << c.typed << " " << c.advertised << " " << c.keep;
}

TEST(SessionSetup, IdentityCheck) {
  // The bytes are no real certificates. The check only has to pick among them and hand them back,
  // so two distinguishable bytes are enough.
  const std::vector<std::uint8_t> low_cert = {1, 1}, high_cert = {2, 2}, other_app_cert = {3, 3};
  auto none = endpoint("opc.tcp://a:1", none_uri, MessageSecurityMode::None);
  // The security levels 106, 206 and 255 decide which certificate is used when the chosen endpoint
  // has none of its own.
  auto sign = endpoint("opc.tcp://a:1", b256_uri, MessageSecurityMode::Sign, 106, low_cert);
  auto encrypt = endpoint("opc.tcp://a:1", b256_uri, MessageSecurityMode::SignAndEncrypt, 206, high_cert);
  // This offer has the highest level of the four but belongs to another application. If the
  // application URI were ignored, its certificate would win over high_cert.
  auto foreign = endpoint("opc.tcp://a:1", b256_uri, MessageSecurityMode::SignAndEncrypt, 255, other_app_cert, "urn:other");
  const Login alice = LoginUserName{"alice", "alice-pw"};
  const std::string clear_none = "the password would be sent unencrypted: SecurityPolicy None and a user token policy None";
  const std::string clear_sign =
      "the password would be sent unencrypted: MessageSecurityMode Sign and a user token policy None";
  const std::string no_cert = "the server offers no certificate to encrypt the password with";

  struct Case {
    std::string name;
    std::vector<std::optional<std::string>> user_policies;  // UserName token policies of every endpoint
    int chosen;                                              // 0 none, 1 sign, 2 encrypt
    SecurityMode mode;
    Login login;
    std::string error;                 // empty: the check passes
    std::vector<std::uint8_t> needed;  // the certificate relied on; empty: none needed
  };
  // For a password the first UserName policy decides, even if a later one is secured. An unset or
  // empty policy means the endpoint's: on None that sends the password in clear, on Sign it
  // encrypts with Basic256Sha256. A token policy None passes on SignAndEncrypt, since the channel
  // itself encrypts. An endpoint without a certificate takes the one of the same application's
  // highest level, so None yields high_cert (206 over 106), while Sign yields its own low_cert.
  const std::vector<Case> cases = {
      {"anonymous on None", {}, 0, SecurityMode::None, LoginAnonymous{}, "", {}},
      {"password, token policy None, on None", {none_uri}, 0, SecurityMode::None, alice, clear_none, {}},
      {"password, token policy absent, on None", {std::nullopt}, 0, SecurityMode::None, alice, clear_none, {}},
      {"password, token policy empty, on None", {""}, 0, SecurityMode::None, alice, clear_none, {}},
      {"password, first token policy None, a later secured", {none_uri, b256_uri}, 0, SecurityMode::None, alice,
       clear_none, {}},
      {"password, token policy Basic256Sha256, on None", {b256_uri}, 0, SecurityMode::None, alice, "", high_cert},
      {"password, no UserName policy, on None", {}, 0, SecurityMode::None, alice, "", high_cert},
      {"password, token policy None, on Sign", {none_uri}, 1, SecurityMode::Sign, alice, clear_sign, {}},
      {"password, token policy None, on SignAndEncrypt", {none_uri}, 2, SecurityMode::SignAndEncrypt, alice, "",
       high_cert},
      {"password, token policy Basic256Sha256, on Sign", {b256_uri}, 1, SecurityMode::Sign, alice, "", low_cert},
      {"password, token policy absent, on Sign: the endpoint's", {std::nullopt}, 1, SecurityMode::Sign, alice, "",
       low_cert},
      {"password, token policy empty, on Sign: the endpoint's", {""}, 1, SecurityMode::Sign, alice, "", low_cert},
      {"anonymous on Sign", {}, 1, SecurityMode::Sign, LoginAnonymous{}, "", low_cert},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The list is copied afresh for each case, so the tokens added below do not pile up from one
    // case to the next.
    std::vector<ua::EndpointDescription> offered = {none, sign, encrypt, foreign};
    for (auto& e : offered)
      for (const auto& p : c.user_policies) e.user_identity_tokens.push_back(token(ua::UserTokenType::UserName, p));
    // An Anonymous token without a policy goes in front of the UserName ones. A check that took
    // the first token without looking at its type would read the wrong policy.
    for (auto& e : offered) e.user_identity_tokens.insert(e.user_identity_tokens.begin(), token(ua::UserTokenType::Anonymous, std::nullopt));
    auto result = identity_certificate(offered, offered[static_cast<std::size_t>(c.chosen)], c.mode, c.login);
    if (!c.error.empty()) {
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error().error.message, c.error);
      EXPECT_EQ(result.error().error.status, 0x80550000u);
      EXPECT_EQ(result.error().kind->kind, FailureKindCode::PasswordInClear);
      continue;
    }
    ASSERT_TRUE(result) << result.error().error.message;
    // Passing has two outcomes: no certificate is needed, as for an anonymous login on None, or
    // one is needed and must be put before the user.
    if (c.needed.empty()) {
      EXPECT_TRUE(std::holds_alternative<CertificateNotNeeded>(*result));
      continue;
    }
    const auto& needed = std::get<CertificateNeeded>(*result);
    EXPECT_EQ(needed.server_certificate, c.needed);
    EXPECT_EQ(needed.certificate_policy, b256_uri);
    // Three of the four offers carry a certificate; the None endpoint has none and is left out of
    // the list. The foreign offer counts here although its certificate may not be chosen.
    ASSERT_EQ(needed.endpoint_certificates.size(), 3u);
    EXPECT_EQ(needed.endpoint_certificates[0], (EndpointCertificate{b256_uri, low_cert, SecurityMode::Sign, "opc.tcp://a:1"}));
    EXPECT_EQ(needed.endpoint_certificates[1], (EndpointCertificate{b256_uri, high_cert, SecurityMode::SignAndEncrypt, "opc.tcp://a:1"}));
  }
  // No certificate anywhere for the password: kind 13, whether the channel is secured or not.
  auto bare_sign = endpoint("opc.tcp://a:1", b256_uri, MessageSecurityMode::Sign);
  // Neither endpoint has user tokens, so the clear-text check passes and the search for a
  // certificate decides. The foreign offer does have one, which must not be used for this server.
  for (const auto& [chosen, mode] : {std::pair{none, SecurityMode::None}, std::pair{bare_sign, SecurityMode::Sign}}) {
    auto result = identity_certificate({chosen, foreign}, chosen, mode, alice);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().error, (EngineError{no_cert, 0x80120000}));
    EXPECT_EQ(result.error().kind->kind, FailureKindCode::NoCertificateForPassword);
  }
}

TEST(SessionSetup, UserKeyFailuresCarryTheirKinds) {
  struct Case {
    UserKeyError error;
    FailureKindCode kind;
  };
  // Two causes a user can cure by typing a passphrase get kinds of their own; the other two share
  // UserCertificateUnusable.
  const std::vector<Case> cases = {
      {{UserKeyErrorKind::NeedsPassphrase, {}}, FailureKindCode::PassphraseNeeded},
      {{UserKeyErrorKind::WrongPassphrase, {}}, FailureKindCode::WrongPassphrase},
      {{UserKeyErrorKind::NoPemKey, {}}, FailureKindCode::UserCertificateUnusable},
      {{UserKeyErrorKind::Unsupported, "it is not an RSA key"}, FailureKindCode::UserCertificateUnusable},
  };
  for (const auto& c : cases) {
    const auto failure = user_key_failure(c.error);
    // The expected message is taken from the error itself, so this pins that the text is passed on
    // unchanged, not its wording.
    EXPECT_EQ(failure.error, (EngineError{c.error.text(), 0x80200000}));
    EXPECT_EQ(failure.kind->kind, c.kind);
    // Because two causes share this kind, the detail must carry the text that tells them apart.
    if (c.kind == FailureKindCode::UserCertificateUnusable) {
      EXPECT_EQ(failure.kind->detail, c.error.text());
    }
  }
}

}  // namespace
