// The security choice from a GetEndpoints answer: the best endpoint's scores and ties, what
// picking a row changes (login kind included), the hint texts, the token's policy, the
// clear-text guard, and the busy and answer status texts.
#include <gtest/gtest.h>

#include "dialogs/new_conn/endpoints.hpp"
#include "dialogs/new_conn/form.hpp"

namespace opc::ui {
namespace {

using enum SecurityMode;

// The default token list holds one Anonymous token without a policy of its own, so rows about
// scores or labels can leave tokens out. The URL's host, plc-7, differs from the plc that
// answered() asks, which lets a test tell the entry's URL from the form's.
EndpointEntry entry(std::string policy, SecurityMode mode,
                    std::vector<TokenPolicy> tokens = {{std::nullopt, UserTokenKind::Anonymous}}) {
  EndpointEntry e;
  e.endpoint_url = "opc.tcp://plc-7:4840";
  e.policy = std::move(policy);
  e.mode = mode;
  e.token_policies = std::move(tokens);
  return e;
}

// Builds a form whose answer is current, because asked_url and the form's url start out equal.
// Changing f.url afterwards is enough to make the answer stale. No endpoint is chosen yet, so
// policy and mode keep the new form's defaults until select_endpoint runs.
ConnectionForm answered(std::vector<EndpointEntry> entries, std::string url = "opc.tcp://plc:4840") {
  ConnectionForm f = new_connection_form("");
  f.name = "Line 3 PLC";
  f.url = url;
  f.discovered = DiscoveredList{};
  f.discovered->asked_url = url;
  f.discovered->endpoints = std::move(entries);
  return f;
}

// The policy outweighs the mode: in row 0 Aes256_Sha256_RsaPss with Sign beats Basic256Sha256 with
// SignAndEncrypt. Mode None rules an entry out even under a strong policy name (row 3), and
// Basic256 and Basic128Rsa15 are not picked even when nothing better is listed (row 2). Equal
// entries go to the earlier one, so row 4 expects 2 and not 3.
TEST(EditorEndpoints, BestEndpointScoresAndTies) {
  const struct {
    std::vector<EndpointEntry> entries;
    std::optional<std::size_t> best;
  } cases[] = {
      {{entry("Basic256Sha256", SignAndEncrypt), entry("Aes256_Sha256_RsaPss", Sign)}, 1},
      {{entry("Basic256Sha256", SignAndEncrypt), entry("Aes128_Sha256_RsaOaep", SignAndEncrypt)}, 0},
      {{entry("None", None), entry("Basic256", SignAndEncrypt), entry("Basic128Rsa15", Sign)}, std::nullopt},
      {{entry("Aes256_Sha256_RsaPss", None), entry("Basic256Sha256", Sign)}, 1},
      {{entry("None", None), entry("Basic256Sha256", Sign), entry("Aes256_Sha256_RsaPss", SignAndEncrypt),
        entry("Aes256_Sha256_RsaPss", SignAndEncrypt)}, 2},
      {{}, std::nullopt},
  };
  int row = 0;
  for (const auto& c : cases) EXPECT_EQ(best_endpoint(c.entries), c.best) << "row " << row++;
}

// A login kind the endpoint accepts is kept. Otherwise it moves to one that is offered, with
// UserName taken ahead of Anonymous even when listed second: {anonymous, user} turns Certificate
// into UserName. A list with only IssuedToken gives nothing to move to, so the kind stays.
TEST(EditorEndpoints, SelectEndpointAndTheLoginRule) {
  const TokenPolicy anonymous{std::nullopt, UserTokenKind::Anonymous};
  const TokenPolicy user{std::nullopt, UserTokenKind::UserName};
  const TokenPolicy certificate{std::nullopt, UserTokenKind::Certificate};
  const TokenPolicy issued{std::nullopt, UserTokenKind::IssuedToken};
  const struct {
    std::vector<TokenPolicy> tokens;
    LoginKind before, after;
  } cases[] = {
      {{anonymous, certificate}, LoginKind::UserName, LoginKind::Anonymous},
      {{issued}, LoginKind::UserName, LoginKind::UserName},
      {{anonymous, user}, LoginKind::Anonymous, LoginKind::Anonymous},
      {{anonymous, user}, LoginKind::Certificate, LoginKind::UserName},
      {{certificate}, LoginKind::Anonymous, LoginKind::Certificate},
  };
  for (const auto& c : cases) {
    ConnectionForm f = answered({entry("None", None), entry("Basic256Sha256", Sign, c.tokens)});
    f.login_kind = c.before;
    select_endpoint(f, 1);
    EXPECT_EQ(f.login_kind, c.after) << static_cast<int>(c.before);
    EXPECT_EQ(f.endpoint_choice, 1u);
    EXPECT_EQ(f.policy, "Basic256Sha256");
    EXPECT_EQ(f.mode, Sign);
    // The entry does carry a URL, but without an advertised_host in the answer it is not copied to
    // the form.
    EXPECT_FALSE(f.advertised_endpoint_url);
  }
  // An advertised host keeps the entry's URL; a row that is not there changes nothing.
  ConnectionForm f = answered({entry("Basic256Sha256", SignAndEncrypt)});
  f.discovered->advertised_host = "plc-7";
  select_endpoint(f, 0);
  EXPECT_EQ(f.advertised_endpoint_url, "opc.tcp://plc-7:4840");
  // Index 3 is past the single entry, so the earlier choice of 0 must survive.
  select_endpoint(f, 3);
  EXPECT_EQ(f.endpoint_choice, 0u);
  // This form has no discovered list at all, so even index 0 must be ignored.
  ConnectionForm none = new_connection_form("");
  select_endpoint(none, 0);
  EXPECT_FALSE(none.endpoint_choice);
}

// Each form wants the new form's default, Basic256Sha256 with Sign & Encrypt. The label names a
// concrete pair only where the one offer is Basic256Sha256 with Sign; the other rows get the
// general wording. Two identical None entries read as one offer.
TEST(EditorEndpoints, SecurityHintMessages) {
  const struct {
    std::vector<EndpointEntry> entries;
    bool current;
    std::string message, label;
  } cases[] = {
      {{}, false, "The server does not offer Basic256Sha256 \xC2\xB7 Sign & Encrypt.", "Use what the server offers"},
      {{}, true, "The server does not offer Basic256Sha256 \xC2\xB7 Sign & Encrypt, and lists no endpoint.",
       "Use what the server offers"},
      {{entry("None", None)}, true, "The server only offers None (no security).", "Use what the server offers"},
      {{entry("Basic256Sha256", Sign)}, true, "The server only offers Basic256Sha256 \xC2\xB7 Sign.",
       "Use Basic256Sha256 \xC2\xB7 Sign"},
      {{entry("None", None), entry("None", None)}, true, "The server only offers None (no security).",
       "Use what the server offers"},
      {{entry("None", None), entry("Basic256", SignAndEncrypt)}, true,
       "The server does not offer Basic256Sha256 \xC2\xB7 Sign & Encrypt. It offers None, Basic256 \xC2\xB7 Sign & Encrypt.",
       "Use what the server offers"},
  };
  for (const auto& c : cases) {
    ConnectionForm f = answered(c.entries);
    // The first two rows both have an empty list and differ only here: a stale answer must not
    // claim that the server lists no endpoint.
    if (!c.current) f.url = "opc.tcp://other:4840";
    EXPECT_EQ(security_hint(f), (SecurityHint{c.message, c.label})) << c.message;
  }
  ConnectionForm none = answered({});
  none.policy = "None";
  none.mode = None;
  EXPECT_EQ(security_hint(none).message, "The server does not offer None, and lists no endpoint.");
}

// A token's own policy wins, and one without a policy takes the endpoint's. The guard refuses a
// password only when neither layer encrypts it: token policy None is refused under Sign, which
// leaves the channel readable, but passes under SignAndEncrypt.
TEST(EditorEndpoints, TokenPolicyAndTheClearTextGuard) {
  const TokenPolicy user_none{std::string("None"), UserTokenKind::UserName};
  const TokenPolicy user_own{std::nullopt, UserTokenKind::UserName};
  const TokenPolicy user_encrypted{std::string("Basic256Sha256"), UserTokenKind::UserName};
  const struct {
    EndpointEntry e;
    std::string token_policy;
    bool refused;
  } cases[] = {
      {entry("Basic256Sha256", Sign, {user_none}), "None", true},
      {entry("Basic256Sha256", SignAndEncrypt, {user_none}), "None", false},
      {entry("None", None, {user_own}), "None", true},
      {entry("None", None, {user_encrypted}), "Basic256Sha256", false},
      {entry("Basic256Sha256", Sign, {user_own}), "Basic256Sha256", false},
  };
  for (const auto& c : cases) {
    ConnectionForm f = answered({c.e});
    // Set before the pick; every row offers UserName, so select_endpoint keeps it.
    f.login_kind = LoginKind::UserName;
    select_endpoint(f, 0);
    EXPECT_EQ(token_security_policy(f), c.token_policy);
    EXPECT_EQ(clear_text_guard(f).has_value(), c.refused) << endpoint_label(c.e);
  }
  // No endpoint chosen: the form's own policy; an Anonymous login never refuses.
  ConnectionForm f = new_connection_form("");
  f.policy = "None";
  f.mode = None;
  f.login_kind = LoginKind::UserName;
  EXPECT_EQ(token_security_policy(f), "None");
  const auto refusal = clear_text_guard(f);
  // ASSERT ends the test here on an empty result, before the lines below dereference it.
  ASSERT_TRUE(refusal);
  EXPECT_TRUE(refusal->starts_with("Not sent: the password would travel in clear text."));
  // The detail drops the "Not sent: " lead, leaving text that can follow another title.
  EXPECT_TRUE(clear_text_detail(*refusal).starts_with("the password would travel"));
  // Only the login kind changes, so the same unencrypted policy and mode now pass.
  f.login_kind = LoginKind::Anonymous;
  EXPECT_FALSE(clear_text_guard(f));
}

TEST(EditorEndpoints, LabelsAndStatusTexts) {
  // Policy None hides the mode, whatever it is.
  EXPECT_EQ(endpoint_label(entry("None", SignAndEncrypt)), "None");
  EXPECT_EQ(endpoint_label(entry("Basic256Sha256", SignAndEncrypt)), "Basic256Sha256 \xC2\xB7 Sign & Encrypt");
  EXPECT_EQ(endpoints_busy_text("opc.tcp://plc:4840", true), "Asking plc:4840 for its endpoints\xE2\x80\xA6");
  EXPECT_EQ(endpoints_busy_text("opc.tcp://plc:4840", false), "Getting endpoints\xE2\x80\xA6");
  ConnectionForm one = answered({entry("Aes256_Sha256_RsaPss", SignAndEncrypt)});
  select_endpoint(one, 0);
  EXPECT_EQ(endpoints_answer_status(one),
            (std::pair<std::string, std::string>{"1 endpoint", "preselected Aes256_Sha256_RsaPss \xC2\xB7 Sign & Encrypt"}));
  // Nothing is selected here, so the detail stays empty; the count includes duplicates.
  ConnectionForm three = answered({entry("None", None), entry("None", None), entry("Basic256", Sign)});
  EXPECT_EQ(endpoints_answer_status(three), (std::pair<std::string, std::string>{"3 endpoints", ""}));
  EXPECT_TRUE(endpoints_current(three));
  // Surrounding spaces are ignored when the form's url is compared with asked_url, but letter case
  // is not, even in the host name.
  three.url = " opc.tcp://plc:4840 ";
  EXPECT_TRUE(endpoints_current(three));
  three.url = "opc.tcp://PLC:4840";
  EXPECT_FALSE(endpoints_current(three));
}

}  // namespace
}  // namespace opc::ui
