// The connection form's checks and its way back to a profile: every URL and number rule with its
// message, the order of findings, the defaults and saturation of `profile_from_form`, and the
// locale list.
#include <gtest/gtest.h>

#include "dialogs/new_conn/form.hpp"

namespace opc::ui {
namespace {

// The starting point for the rule tests: it passes validation, so a case that changes one field
// can put a finding down to that change.
ConnectionForm valid_form() {
  ConnectionForm f = new_connection_form("");
  f.name = "Line 3 PLC";
  f.url = "opc.tcp://plc:4840";
  return f;
}

// Keeps the findings of one field in their original order, so a case is judged by its own field
// whatever the others report.
std::vector<FormError> findings_of(FormField field, const std::vector<FormError>& all) {
  std::vector<FormError> out;
  for (const FormError& e : all)
    if (e.field == field) out.push_back(e);
  return out;
}

TEST(EditorForm, NewFormTextsAndDefaults) {
  // Two blanks count as no site, which is why the form falls back to "Unsorted".
  const ConnectionForm f = new_connection_form("  ");
  EXPECT_EQ(f.site, "Unsorted");
  EXPECT_EQ(new_connection_form("Bench").site, "Bench");
  EXPECT_FALSE(f.opened_from);
  EXPECT_EQ(f.name, "");
  EXPECT_EQ(f.policy, "Basic256Sha256");
  EXPECT_EQ(f.mode, SecurityMode::SignAndEncrypt);
  // The order of this list has to match the expected texts below. The default lifetime count of 30
  // is exactly 3 times the keep-alive count of 10, so an untouched form just meets that rule.
  const std::vector<std::string> numbers{f.session_timeout_min, f.request_timeout_s, f.publishing_ms,
                                         f.keep_alive_count,    f.lifetime_count,    f.max_message_mb,
                                         f.reconnect_initial_s, f.reconnect_max_s,   f.channel_lifetime_min};
  EXPECT_EQ(numbers, (std::vector<std::string>{"60", "10", "500", "10", "30", "16", "1", "30", "60"}));
  EXPECT_TRUE(validate_form(valid_form()).empty());
}

TEST(EditorForm, UrlRules) {
  constexpr std::string_view scheme = "Start with opc.tcp://, as in opc.tcp://host:4840/path.";
  constexpr std::string_view no_host = "The address has no host.";
  // Brackets are looked at before the port: "[fe80::1" is reported as unclosed, not as a bad port,
  // although it holds colons.
  constexpr std::string_view bracket = "An IPv6 address needs its closing bracket.";
  // A colon with nothing after it fails, while no colon at all passes. "00" reads as 0 and is out
  // of range, and 65536 is one too many. The port follows the last colon of the part before the
  // path: "a:b:4840" passes with 4840, and in "host:4840/a:b" the colon in the path does not
  // count.
  constexpr std::string_view port = "The port is a number from 1 to 65535.";
  const struct {
    std::string_view url;
    std::string_view message;  // empty: passes
  } cases[] = {
      {"OPC.TCP://host:4840", scheme},   {"http://host:4840", scheme},      {"", scheme},
      {"opc.tcp://", no_host},           {"opc.tcp:///path", no_host},      {"opc.tcp://:4840", no_host},
      {"opc.tcp://host", ""},            {"  opc.tcp://host:4840/x  ", ""}, {"opc.tcp://host:", port},
      {"opc.tcp://host:0", port},        {"opc.tcp://host:00", port},       {"opc.tcp://host:65536", port},
      {"opc.tcp://host:65535", ""},      {"opc.tcp://host:+4840", ""},      {"opc.tcp://host:-1", port},
      {"opc.tcp://host:48 40", port},    {"opc.tcp://[fe80::1", bracket},   {"opc.tcp://[]:4840", no_host},
      {"opc.tcp://[::1]:4840/x", ""},    {"opc.tcp://[::1]:abc", port},     {"opc.tcp://[::1]", ""},
      {"opc.tcp://[::1]x", ""},          {"opc.tcp://a:b:4840", ""},        {"opc.tcp://host:4840/a:b", ""},
  };
  for (const auto& c : cases) {
    ConnectionForm f = valid_form();
    f.url = std::string(c.url);
    const auto found = findings_of(FormField::Url, validate_form(f));
    if (c.message.empty()) {
      EXPECT_TRUE(found.empty()) << c.url << ": " << (found.empty() ? "" : found[0].message);
    } else {
      // Stops this test when there is no finding, since the next line reads the first element.
      ASSERT_EQ(found.size(), 1u) << c.url;
      EXPECT_EQ(found[0].message, c.message) << c.url;
    }
  }
}

// Counts and times must fit 32 bits: 4294967295 passes and 4294967296 does not. Blanks around a
// number and a single leading plus are accepted, as in " +5 ", but a lone plus, a second plus, a
// fraction or an inner blank is not.
TEST(EditorForm, NumberRulesAndTheirMessages) {
  using Set = void (*)(ConnectionForm&);
  // Three rows guard against wrapped arithmetic. Three times 2000000000 is 6000000000, which is
  // capped at 4294967295, so a lifetime of 4294967294 fails and 4294967295 passes; a wrapped
  // product of 1705032704 would let both through. The size 18446744073709551872 is 2 to the 64th
  // plus 256, which would wrap to an allowed 256.
  const struct {
    // A plain function pointer is enough because the lambdas capture nothing.
    Set set;
    FormField field;
    std::string_view message;  // empty: passes
  } cases[] = {
      {[](ConnectionForm& f) { f.session_timeout_min = "0"; }, FormField::SessionTimeout, "A whole number of minutes, 1 or more."},
      {[](ConnectionForm& f) { f.session_timeout_min = " +5 "; }, FormField::SessionTimeout, ""},
      {[](ConnectionForm& f) { f.session_timeout_min = "4294967296"; }, FormField::SessionTimeout, "A whole number of minutes, 1 or more."},
      {[](ConnectionForm& f) { f.request_timeout_s = "1.5"; }, FormField::RequestTimeout, "A whole number of seconds, 1 or more."},
      {[](ConnectionForm& f) { f.request_timeout_s = "+"; }, FormField::RequestTimeout, "A whole number of seconds, 1 or more."},
      {[](ConnectionForm& f) { f.request_timeout_s = "++1"; }, FormField::RequestTimeout, "A whole number of seconds, 1 or more."},
      {[](ConnectionForm& f) { f.request_timeout_s = "4294967295"; }, FormField::RequestTimeout, ""},
      {[](ConnectionForm& f) { f.publishing_ms = "-5"; }, FormField::PublishingInterval, "A whole number of milliseconds, 1 or more."},
      {[](ConnectionForm& f) { f.keep_alive_count = ""; }, FormField::KeepAliveCount, "A whole number, 1 or more."},
      {[](ConnectionForm& f) { f.lifetime_count = "29"; }, FormField::LifetimeCount, "At least 3 \xC3\x97 the keep-alive count."},
      {[](ConnectionForm& f) { f.lifetime_count = "30"; }, FormField::LifetimeCount, ""},
      {[](ConnectionForm& f) { f.lifetime_count = "0"; }, FormField::LifetimeCount, "A whole number, 1 or more."},
      {[](ConnectionForm& f) { f.keep_alive_count = "2000000000"; f.lifetime_count = "4294967294"; }, FormField::LifetimeCount, "At least 3 \xC3\x97 the keep-alive count."},
      {[](ConnectionForm& f) { f.keep_alive_count = "2000000000"; f.lifetime_count = "4294967295"; }, FormField::LifetimeCount, ""},
      {[](ConnectionForm& f) { f.max_message_mb = "0"; }, FormField::MaxMessageSize, "A whole number of megabytes, 1 to 256."},
      {[](ConnectionForm& f) { f.max_message_mb = "257"; }, FormField::MaxMessageSize, "A whole number of megabytes, 1 to 256."},
      {[](ConnectionForm& f) { f.max_message_mb = "1.5"; }, FormField::MaxMessageSize, "A whole number of megabytes, 1 to 256."},
      {[](ConnectionForm& f) { f.max_message_mb = "256"; }, FormField::MaxMessageSize, ""},
      {[](ConnectionForm& f) { f.max_message_mb = " +0256 "; }, FormField::MaxMessageSize, ""},
      {[](ConnectionForm& f) { f.max_message_mb = "18446744073709551872"; }, FormField::MaxMessageSize, "A whole number of megabytes, 1 to 256."},
      {[](ConnectionForm& f) { f.reconnect_initial_s = "5"; f.reconnect_max_s = "4"; }, FormField::ReconnectMax, "At least the first pause."},
      {[](ConnectionForm& f) { f.reconnect_initial_s = "5"; f.reconnect_max_s = "5"; }, FormField::ReconnectMax, ""},
      {[](ConnectionForm& f) { f.reconnect_initial_s = "x"; f.reconnect_max_s = "1"; }, FormField::ReconnectMax, ""},
      {[](ConnectionForm& f) { f.channel_lifetime_min = "1 0"; }, FormField::ChannelLifetime, "A whole number of minutes, 1 or more."},
      {[](ConnectionForm& f) { f.locales = " , "; }, FormField::Locales, "At least one locale, such as `en`."},
      {[](ConnectionForm& f) { f.locales = "en,,de"; }, FormField::Locales, ""},
  };
  int row = 0;
  for (const auto& c : cases) {
    ConnectionForm f = valid_form();
    // Some setters change two fields, since the lifetime count is checked against the keep-alive
    // count and the longest pause against the first one. With a first pause of "x" there is
    // nothing to compare with, so a longest pause of "1" passes.
    c.set(f);
    const auto found = findings_of(c.field, validate_form(f));
    if (c.message.empty()) {
      EXPECT_TRUE(found.empty()) << "row " << row;
    } else {
      // A lifetime count of "0" breaks the range rule and is also below 3 times 10, yet one
      // finding is expected: the comparison is made only for a number that is valid by itself.
      ASSERT_EQ(found.size(), 1u) << "row " << row;
      EXPECT_EQ(found[0].message, c.message) << "row " << row;
    }
    // Counts from 0 in table order, the only way to tell which row failed, as the setters cannot
    // be printed.
    ++row;
  }
}

TEST(EditorForm, FindingsOrderedBySectionAndTheThreeTimesRuleNeedsAKeepAlive) {
  ConnectionForm f = valid_form();
  // The fields are spoiled out of order on purpose: the session timeout comes first here but after
  // the name, URL and login paths in the result.
  f.session_timeout_min = "x";
  f.name = "  ";
  f.url = "opc.tcp://";
  f.login_kind = LoginKind::Certificate;
  // "ten" is not a number, so the lifetime count of 5 has nothing to be compared with and gets no
  // finding, although it is below 3 times the default of 10.
  f.keep_alive_count = "ten";
  f.lifetime_count = "5";
  const auto errors = validate_form(f);
  std::vector<FormField> fields;
  for (const FormError& e : errors) fields.push_back(e.field);
  EXPECT_EQ(fields, (std::vector<FormField>{FormField::Name, FormField::Url, FormField::CertPath, FormField::KeyPath,
                                            FormField::SessionTimeout, FormField::KeepAliveCount}));
  EXPECT_EQ(errors[0].message, "Give the connection a name.");
  EXPECT_EQ(errors[2].message, "Enter the path of the certificate file.");
  EXPECT_EQ(errors[3].message, "Enter the path of the private key file.");
  EXPECT_EQ(field_section(FormField::Locales), EditorSection::Advanced);
  EXPECT_EQ(field_section(FormField::User), EditorSection::Identity);
  f = valid_form();
  f.login_kind = LoginKind::UserName;
  f.user = " ";
  // Exactly one finding: the empty certificate paths are not checked when the login is by user
  // name. A blank user name counts as empty.
  ASSERT_EQ(validate_form(f).size(), 1u);
  EXPECT_EQ(validate_form(f)[0], (FormError{FormField::User, "Enter the user name."}));
}

TEST(EditorForm, ProfileFromFormDefaultsSaturationAndPasswordMissing) {
  Profile saved = Profile::make_default();
  saved.id = "line-3";
  saved.name = "Line 3";
  saved.url = "opc.tcp://plc:4840";
  // One and a half minutes, which the form can show only as whole minutes. It is cut to "1" and
  // comes back as 60000.
  saved.advanced.session_timeout_ms = 90000;
  saved.login = UserNameLogin{"operator"};
  saved.password_missing = true;
  saved.last_trusted_thumbprint = "AB:CD";
  saved.last_trusted_on = "2026-12-01";
  ConnectionForm f = profile_edit_form(saved, SecretState::NotSaved, SecretState::NotSaved);
  EXPECT_EQ(f.session_timeout_min, "1");
  Profile back = profile_from_form(f, "line-3");
  EXPECT_EQ(back.advanced.session_timeout_ms, 60000u);
  EXPECT_TRUE(back.password_missing);  // nothing typed
  EXPECT_EQ(back.last_trusted_thumbprint, "AB:CD");
  EXPECT_EQ(back.last_trusted_on, "2026-12-01");
  // The session timeout is the one value the round trip changes. Putting it back lets the whole
  // profile be compared, so a field lost on the way shows up here.
  back.advanced.session_timeout_ms = saved.advanced.session_timeout_ms;
  EXPECT_EQ(back, saved);

  f.password = "typed";
  EXPECT_FALSE(profile_from_form(f, "line-3").password_missing);

  f = valid_form();
  f.name = "  Line 3 PLC ";
  f.site = "   ";
  f.url = " opc.tcp://plc:4840 ";
  f.policy = " None ";  // copied as it is
  // Conversion does not validate. Text that is not a number gives the default, here 10 seconds,
  // and the empty keep-alive count likewise gives 10.
  f.request_timeout_s = "ten";
  f.keep_alive_count = "";
  // Zero is a number, so it is taken as it stands and not replaced by the default of 500.
  f.publishing_ms = "0";
  // 71583 minutes are 4294980000 ms, above the 32-bit limit, so the result stays at 4294967295.
  // The 71582 minutes on the next line are 4294920000 ms and still fit.
  f.session_timeout_min = "71583";
  f.channel_lifetime_min = "71582";
  // The same edge for seconds: 4294968 gives 4294968000 ms and is capped, while 4294967 gives
  // 4294967000 and fits.
  f.reconnect_max_s = "4294968";
  f.reconnect_initial_s = "4294967";
  f.locales = " en , ,de ";
  f.color = Rgb{10, 0, 255};
  f.login_kind = LoginKind::Certificate;
  f.cert_path = " /c.der ";
  f.key_path = " /k.pem ";
  // Must not reach the profile, because the login kind alone decides which login fields are used.
  f.user = "left over";
  const Profile p = profile_from_form(f, "line-3-plc");
  EXPECT_EQ(p.id, "line-3-plc");
  EXPECT_EQ(p.name, "Line 3 PLC");
  EXPECT_EQ(p.site, "Unsorted");
  EXPECT_EQ(p.url, "opc.tcp://plc:4840");
  EXPECT_EQ(p.policy, " None ");
  // Each part becomes two upper-case hex digits, so 10 is written as 0A with its leading zero.
  EXPECT_EQ(p.color, "#0A00FF");
  EXPECT_EQ(p.login, (Login{CertificateLogin{"/c.der", "/k.pem"}}));
  EXPECT_EQ(p.advanced.request_timeout_ms, 10000u);
  EXPECT_EQ(p.advanced.keep_alive_count, 10u);
  EXPECT_EQ(p.advanced.publishing_ms, 0u);
  EXPECT_EQ(p.advanced.session_timeout_ms, 4294967295u);
  EXPECT_EQ(p.advanced.channel_lifetime_ms, 71582u * 60000u);
  EXPECT_EQ(p.advanced.reconnect_max_ms, 4294967295u);
  EXPECT_EQ(p.advanced.reconnect_initial_ms, 4294967000u);
  EXPECT_EQ(p.locale_ids, (std::vector<std::string>{"en", "de"}));
  EXPECT_FALSE(p.password_missing);
  // This form was not opened from a saved profile, so there is no earlier trust to carry over.
  EXPECT_FALSE(p.last_trusted_thumbprint);
}

TEST(EditorForm, LocaleIdsAndUrlAuthority) {
  EXPECT_EQ(split_locale_ids("en, de"), (std::vector<std::string>{"en", "de"}));
  // Pieces that are blank after trimming are dropped, so separators alone give an empty list, the
  // case the locale rule reports.
  EXPECT_EQ(split_locale_ids(" , ,, "), std::vector<std::string>{});
  EXPECT_EQ(split_locale_ids(""), std::vector<std::string>{});
  EXPECT_EQ(split_locale_ids("de-DE"), std::vector<std::string>{"de-DE"});
  // The result runs from the end of the scheme to the next slash and keeps the port. Without a
  // scheme the text is taken from its start, and IPv6 brackets stay in place.
  EXPECT_EQ(url_authority(" opc.tcp://plc:4840/path/x "), "plc:4840");
  EXPECT_EQ(url_authority("plc:4840"), "plc:4840");
  EXPECT_EQ(url_authority("opc.tcp://[::1]:4840"), "[::1]:4840");
}

}  // namespace
}  // namespace opc::ui
