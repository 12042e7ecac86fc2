// The editor's section pages drawn headless: the protocol row locked for a saved connection and
// switching for a new one, the endpoint rows with their badges, the identity choices an endpoint
// does not offer ignoring clicks, "Browse…" for the certificate and the key, the safety guards'
// switches and the Advanced page's rows with their help and findings.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include <GLFW/glfw3.h>

#include "fake_port.hpp"
#include "korv_test/temp_dir.hpp"
#include "dialogs/fields.hpp"
#include "dialogs/new_conn/sections.hpp"
#include "dialogs/new_conn/window.hpp"
#include "vantry/headless.hpp"
#include "vantry/record.hpp"

namespace opc::ui {
namespace {

ConnectionEditor editor_on(EditorSection section) {
  ConnectionEditor e;
  *e.form = new_connection_form("");
  e.is_new = false;
  e.section = section;
  return e;
}

EndpointEntry entry(std::string policy, SecurityMode mode, std::uint8_t level, std::vector<UserTokenKind> tokens) {
  EndpointEntry e;
  e.endpoint_url = "opc.tcp://plc:4840";
  e.policy = std::move(policy);
  e.mode = mode;
  e.security_level = level;
  for (UserTokenKind t : tokens) e.token_policies.push_back(TokenPolicy{std::nullopt, t});
  return e;
}

struct Frames {
  vantry::HeadlessUi ui;
  FakePort port;
  ConnectionEditor editor;
  EditorWork work;
  EditorContext context;
  bool open = true;
  explicit Frames(ConnectionEditor e, ImVec2 screen = {900, 700}) : ui(screen), editor(std::move(e)) {}
  void frame() {
    ui.raw_frame([&] { open = connection_editor_frame(editor, work, port, context, std::chrono::steady_clock::now()); });
  }
  // A click in the middle of the first drawn text equal to `text`; false when none is drawn.
  bool click(std::string_view text) {
    frame();
    const vantry::DrawRecord* r = vantry::kit_find_text(text);
    if (r == nullptr) return false;
    ui.move({(r->min.x + r->max.x) / 2, (r->min.y + r->max.y) / 2});
    frame();
    ui.press();
    frame();
    ui.release();
    frame();
    return true;
  }
};

TEST(EditorSectionFrames, ProtocolRowLockedOnceSavedAndSwitchingWhileNew) {
  // Saved: Modbus and MQTT ignore clicks and the note shows.
  ConnectionEditor saved = editor_on(EditorSection::General);
  saved.form->opened_from = Profile::make_default();
  saved.form->opened_from->name = "Line 3 PLC";
  Frames s(std::move(saved));
  s.frame();
  EXPECT_NE(vantry::kit_find_text("fixed once saved"), nullptr);
  for (const char* other : {"Modbus", "MQTT"}) {
    ASSERT_TRUE(s.click(other)) << other;
    EXPECT_EQ(s.editor.protocol_switch, no_protocol_switch) << other;
    EXPECT_TRUE(s.open) << other;
  }
  // New: MQTT is taken and the editor closes for the other protocol's form.
  Frames n(editor_on(EditorSection::Endpoint));
  n.frame();
  EXPECT_EQ(vantry::kit_find_text("fixed once saved"), nullptr);
  ASSERT_TRUE(n.click("MQTT"));
  EXPECT_EQ(n.editor.protocol_switch, korv::kind_mqtt);
  EXPECT_FALSE(n.open);
}

TEST(EditorSectionFrames, EndpointRowsBadgesAndAPick) {
  const struct {
    EndpointEntry e;
    std::string title, badge;
    bool warning;
    std::string description_end;
  } cases[] = {
      {entry("None", SecurityMode::None, 1, {UserTokenKind::Anonymous}), "None \xC2\xB7 None", "insecure", true,
       "Tokens: Anonymous."},
      {entry("Basic256", SecurityMode::Sign, 3, {}), "Basic256 \xC2\xB7 Sign", "deprecated", true, "Tokens: ."},
      {entry("Basic256Sha256", SecurityMode::SignAndEncrypt, 3, {UserTokenKind::Anonymous, UserTokenKind::UserName}),
       "Basic256Sha256 \xC2\xB7 Sign & Encrypt", "level 3", false, "Tokens: Anonymous, UserName."},
      {entry("Odd_Policy", SecurityMode::Sign, 9, {UserTokenKind::IssuedToken}), "Odd_Policy \xC2\xB7 Sign", "level 9", false,
       "does not describe. Tokens: IssuedToken."},
      // node-opcua offers a UserName and a Certificate policy for each token security policy.
      {entry("None", SecurityMode::None, 0,
             {UserTokenKind::UserName, UserTokenKind::UserName, UserTokenKind::Certificate, UserTokenKind::Certificate,
              UserTokenKind::Anonymous}),
       "None \xC2\xB7 None", "insecure", true, "Tokens: UserName, Certificate, Anonymous."},
  };
  for (const auto& c : cases) {
    const ChoiceRow row = endpoint_choice_row(c.e);
    EXPECT_EQ(row.title, c.title);
    ASSERT_TRUE(row.badge);
    EXPECT_EQ(row.badge->first, c.badge);
    EXPECT_EQ(row.badge->second, c.warning) << c.badge;
    EXPECT_TRUE(row.description.ends_with(c.description_end)) << row.description;
  }

  ConnectionEditor e = editor_on(EditorSection::Endpoint);
  e.form->url = "opc.tcp://plc:4840";
  e.form->discovered = DiscoveredList{};
  e.form->discovered->asked_url = "opc.tcp://plc:4840";
  e.form->discovered->endpoints = {cases[0].e, cases[2].e};
  Frames f(std::move(e));
  f.frame();
  for (const char* text : {"2 endpoints", "insecure", "level 3"}) EXPECT_NE(vantry::kit_find_text(text), nullptr) << text;
  ASSERT_TRUE(f.click("Basic256Sha256 \xC2\xB7 Sign & Encrypt"));
  EXPECT_EQ(f.editor.form->endpoint_choice, std::optional<std::size_t>(1));
  EXPECT_EQ(f.editor.form->policy, "Basic256Sha256");
}

TEST(EditorSectionFrames, IdentityChoicesNotOfferedIgnoreClicks) {
  // An endpoint offering only Anonymous: the other two are "not offered" and do not react.
  ConnectionEditor e = editor_on(EditorSection::Identity);
  e.form->login_kind = LoginKind::Anonymous;
  e.form->discovered = DiscoveredList{};
  e.form->discovered->endpoints = {entry("None", SecurityMode::None, 1, {UserTokenKind::Anonymous})};
  e.form->endpoint_choice = 0;
  e.form->policy = "None";
  e.form->mode = SecurityMode::None;
  std::vector<ChoiceRow> rows = identity_choice_rows(*e.form);
  EXPECT_TRUE(rows[0].selectable);
  EXPECT_FALSE(rows[0].badge);
  for (std::size_t i : {1u, 2u}) {
    EXPECT_FALSE(rows[i].selectable) << i;
    ASSERT_TRUE(rows[i].badge) << i;
    EXPECT_EQ(rows[i].badge->first, "not offered");
  }
  Frames f(std::move(e));
  for (const char* choice : {"User name and password", "User certificate"}) {
    ASSERT_TRUE(f.click(choice)) << choice;
    EXPECT_EQ(f.editor.form->login_kind, LoginKind::Anonymous) << choice;
  }
  // Offered, the same click takes the kind.
  f.editor.form->discovered->endpoints[0].token_policies.push_back(TokenPolicy{std::nullopt, UserTokenKind::UserName});
  ASSERT_TRUE(f.click("User name and password"));
  EXPECT_EQ(f.editor.form->login_kind, LoginKind::UserName);
  // The transport note of the chosen kind: no token policy, no encryption; or the token's own.
  EXPECT_EQ(identity_choice_rows(*f.editor.form)[1].description,
            "Not sent on this endpoint: the token policy is None and the channel is not Sign & Encrypt.");
  f.editor.form->discovered->endpoints[0].token_policies.back().policy = "Basic256Sha256";
  EXPECT_EQ(identity_choice_rows(*f.editor.form)[1].description,
            "Encrypted with the server's certificate (policy Basic256Sha256) before it is sent.");
}

TEST(EditorSectionFrames, TrustCalloutCopiesOurThumbprintAndOpensTheExport) {
  const std::string thumb = "3E:56:78:07:84:6C:7E:EF:FF:ED:FB:6E:4A:6A:40:53:28:A4:90:CB";
  // Without our own certificate both buttons are disabled.
  Frames none(editor_on(EditorSection::Endpoint));
  none.work.server_distrusts_us = true;
  ASSERT_TRUE(none.click("Copy our thumbprint"));
  EXPECT_TRUE(none.port.copied.empty());
  ASSERT_TRUE(none.click("Export our certificate\xE2\x80\xA6"));
  EXPECT_FALSE(none.work.export_dialog);

  Frames f(editor_on(EditorSection::Endpoint));
  f.work.server_distrusts_us = true;
  EditorContext context;
  context.our_thumbprint = thumb;
  const auto frame = [&] { f.open = connection_editor_frame(f.editor, f.work, f.port, context, std::chrono::steady_clock::now()); };
  const auto click = [&](std::string_view text) {
    f.ui.raw_frame(frame);
    const vantry::DrawRecord* r = vantry::kit_find_text(text);
    ASSERT_NE(r, nullptr) << text;
    f.ui.move({(r->min.x + r->max.x) / 2, (r->min.y + r->max.y) / 2});
    f.ui.raw_frame(frame);
    f.ui.press();
    f.ui.raw_frame(frame);
    f.ui.release();
    f.ui.raw_frame(frame);
  };
  click("Copy our thumbprint");
  EXPECT_EQ(f.port.copied, (std::vector<std::pair<std::string, std::string>>{{"Thumbprint", thumb}}));
  click("Export our certificate\xE2\x80\xA6");
  ASSERT_TRUE(f.work.export_dialog);
  EXPECT_TRUE(f.work.export_dialog->state.path.ends_with("opc-ui-client"));
  f.ui.raw_frame(frame);
  EXPECT_NE(vantry::kit_find_text("Export our certificate"), nullptr);
  EXPECT_TRUE(f.open);
}

// Answers every file dialog with one path, remembering what it was asked.
struct OnePath final : korv::FileDialogRunner {
  std::string path;
  std::mutex mutex;
  std::vector<korv::FileDialog> asked;
  explicit OnePath(std::string p) : path(std::move(p)) {}
  korv::FileDialogResult run(const korv::FileDialog& dialog) override {
    std::lock_guard lock(mutex);
    asked.push_back(dialog);
    return path;
  }
};

TEST(EditorSectionFrames, BrowseFillsTheCertificateOrTheKeyAndAMissingDialogIsANotice) {
  korv_test::TempDir dir{"opc-editor-browse"};
  std::filesystem::create_directories(dir.path() / "certs");
  ConnectionEditor e = editor_on(EditorSection::Identity);
  e.form->login_kind = LoginKind::Certificate;
  e.form->cert_path = (dir.path() / "certs" / "user.der").string();
  Frames f(std::move(e));
  f.work.errors = {{FormField::CertPath, "Enter the path of the certificate file."},
                   {FormField::KeyPath, "Enter the path of the private key file."}};
  auto runner = std::make_shared<OnePath>((dir.path() / "certs" / "user.pem").string());
  f.port.dialogs = runner;
  f.frame();
  // The second "Browse…" is the key's.
  const vantry::DrawRecord* second = nullptr;
  int seen = 0;
  for (const auto& r : vantry::kit_recorded())
    if (r.kind == vantry::DrawKind::text && r.text == "Browse\xE2\x80\xA6" && ++seen == 2) second = &r;
  ASSERT_NE(second, nullptr);
  f.ui.move({(second->min.x + second->max.x) / 2, (second->min.y + second->max.y) / 2});
  f.frame();
  f.ui.press();
  f.frame();
  f.ui.release();
  for (int i = 0; i < 200 && f.editor.form->key_path.empty(); ++i) {
    f.frame();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(f.editor.form->key_path, runner->path);
  ASSERT_EQ(f.work.errors.size(), 1u);
  EXPECT_EQ(f.work.errors[0].field, FormField::CertPath);
  {
    std::lock_guard lock(runner->mutex);
    ASSERT_EQ(runner->asked.size(), 1u);
    EXPECT_EQ(runner->asked[0].title, "Choose the private key");
    EXPECT_EQ(runner->asked[0].start_folder, std::optional<std::filesystem::path>(dir.path() / "certs"));
  }

  // No file dialog: the notice, and the path stays as typed.
  f.port.dialogs = nullptr;
  pick_identity_file(f.editor, f.work, f.port, FormField::CertPath);
  for (int i = 0; i < 200 && f.work.file_pick; ++i) {
    take_file_pick(f.editor, f.work, f.port);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(f.port.notices.size(), 1u);
  EXPECT_EQ(f.port.notices[0].first, "No file dialog");
  EXPECT_EQ(f.port.notices[0].second, "The file dialog failed \xC2\xB7 type the path instead");
  EXPECT_EQ(f.editor.form->cert_path, (dir.path() / "certs" / "user.der").string());
}

// The box a text field paints around the hint (or text) `shown`.
std::optional<vantry::DrawRecord> field_box(std::string_view shown) {
  const vantry::DrawRecord* t = vantry::kit_find_text(shown);
  if (t == nullptr) return std::nullopt;
  std::optional<vantry::DrawRecord> box;
  for (const auto& r : vantry::kit_recorded())
    if (r.kind == vantry::DrawKind::fill && r.widget != 0 && r.widget == t->widget && r.min.y <= t->min.y && r.max.y >= t->max.y &&
        (!box || r.max.y - r.min.y > box->max.y - box->min.y))
      box = r;
  return box;
}

// The page spaces its items 16 points apart vertically: from a caption's line (12 × 1.45 high,
// its text centred in it) to the field under it, on every page that has one.
TEST(EditorSectionFrames, ThePageSpacesItsItemsSixteenPointsApart) {
  const struct {
    EditorSection section;
    LoginKind login;
    std::string_view caption, hint;
  } cases[] = {
      {EditorSection::General, LoginKind::Anonymous, "Name", "Line 3 PLC"},
      {EditorSection::General, LoginKind::Anonymous, "Site", "Unsorted"},
      {EditorSection::Identity, LoginKind::UserName, "User name", "operator"},
      {EditorSection::Identity, LoginKind::Certificate, "Certificate", "~/certs/ops-user.der"},
      {EditorSection::Identity, LoginKind::Certificate, "Key passphrase", "only if the key is encrypted"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caption);
    ConnectionEditor e = editor_on(c.section);
    e.form->login_kind = c.login;
    Frames f(std::move(e));
    f.frame();
    f.frame();
    const vantry::DrawRecord* caption = vantry::kit_find_text(c.caption);
    const auto box = field_box(c.hint);
    ASSERT_NE(caption, nullptr);
    ASSERT_TRUE(box);
    const float line = 12 * 1.45f;
    const float caption_top = caption->min.y - (line - (caption->max.y - caption->min.y)) / 2;
    EXPECT_NEAR(box->min.y - caption_top, line + 16, 0.5f);
  }
}

// The certificate and the key stand in one row of two columns, each field with its "Browse…"
// inside its own column; the pass phrase's caption follows 16 points under the taller column,
// and its field 16 points under the caption's line (12 × 1.45). A screen whose columns cannot
// hold a field beside its "Browse…" stacks the two rows, each across the page.
TEST(EditorSectionFrames, CertificateAndKeyShareARowInTwoColumns) {
  const struct {
    float screen;
    bool findings;
    bool side_by_side;
  } cases[] = {{900, false, true}, {900, true, true}, {1280, false, true}, {640, false, false}, {420, true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.screen << " pt" << (c.findings ? ", with findings" : ""));
    ConnectionEditor e = editor_on(EditorSection::Identity);
    e.form->login_kind = LoginKind::Certificate;
    Frames f(std::move(e), {c.screen, 700});
    if (c.findings) f.work.errors = {{FormField::KeyPath, "Enter the path of the private key file."}};
    f.frame();
    f.frame();
    const auto cert = field_box("~/certs/ops-user.der"), key = field_box("~/certs/ops-user.pem");
    const auto phrase = field_box("only if the key is encrypted");
    ASSERT_TRUE(cert && key && phrase);
    std::vector<vantry::DrawRecord> browse;
    for (const auto& r : vantry::kit_recorded())
      if (r.kind == vantry::DrawKind::text && r.text == "Browse\xE2\x80\xA6") browse.push_back(r);
    ASSERT_EQ(browse.size(), 2u);
    const EditorSize size = editor_size(c.screen, 700);
    const float page = size.width - 2 - 196 - 44, column = field_column_width(page);
    // Each "Browse…" stands right of its own field and inside the page.
    EXPECT_GT(browse[0].min.x, cert->max.x);
    EXPECT_GT(browse[1].min.x, key->max.x);
    EXPECT_LE(browse[1].max.x, cert->min.x + page);
    if (c.side_by_side) {
      EXPECT_FLOAT_EQ(key->min.y, cert->min.y);
      EXPECT_FLOAT_EQ(key->min.x - cert->min.x, column + 14);
      EXPECT_FLOAT_EQ(browse[0].min.y, browse[1].min.y);
      EXPECT_LT(browse[0].max.x, cert->min.x + column);
    } else {
      EXPECT_FLOAT_EQ(key->min.x, cert->min.x);
      EXPECT_GT(key->min.y, browse[0].max.y);
      EXPECT_LE(browse[0].max.x, cert->min.x + page);
    }
    const vantry::DrawRecord* caption = vantry::kit_find_text("Key passphrase");
    ASSERT_NE(caption, nullptr);
    if (c.findings) {
      // The finding under the key's field moves the next row down, under the taller column.
      // Its rows, wrapped on a narrow page: from the first row's top to the last row's bottom.
      std::optional<vantry::DrawRecord> note;
      for (const auto& r : vantry::kit_recorded()) {
        if (r.kind != vantry::DrawKind::text || r.color != vantry::palette_dark()[vantry::Role::danger] || r.text.empty())
          continue;
        if (!note) note = r;
        note->max.y = std::max(note->max.y, r.max.y);
      }
      ASSERT_TRUE(note);
      EXPECT_GE(note->min.x, key->min.x);
      EXPECT_GT(note->min.y, key->max.y);
      EXPECT_GT(caption->min.y, note->max.y);
    } else {
      EXPECT_NEAR(phrase->min.y - key->max.y, 16 + 12 * 1.45f + 16, 0.5f);
    }
  }
}

}  // namespace
}  // namespace opc::ui

namespace opc::ui {
namespace {

TEST(EditorSectionFrames, ColorSwatchesRingTheCurrentOneAndTakeAClick) {
  ConnectionEditor e = editor_on(EditorSection::General);
  e.form->color = Rgb{0x35, 0x74, 0xF0};
  Frames f(std::move(e));
  f.frame();
  const auto count = [](std::optional<vantry::Color> colour, float size) {
    int n = 0;
    for (const auto& r : vantry::kit_recorded())
      if (r.kind == vantry::DrawKind::fill && r.max.x - r.min.x == size && (!colour || r.color == *colour)) ++n;
    return n;
  };
  // The ring: one 30-pt square behind the current swatch, in its own colour.
  EXPECT_EQ(count(vantry::premul(0x35, 0x74, 0xF0, 0xFF), 30), 1);
  const vantry::DrawRecord* fourth = nullptr;
  for (const auto& r : vantry::kit_recorded())
    if (r.kind == vantry::DrawKind::fill && r.max.x - r.min.x == 22 && r.color == vantry::premul(0xD6, 0x45, 0x3D, 0xFF))
      fourth = &r;
  ASSERT_NE(fourth, nullptr);
  f.ui.move({(fourth->min.x + fourth->max.x) / 2, (fourth->min.y + fourth->max.y) / 2});
  f.frame();
  f.ui.press();
  f.frame();
  f.ui.release();
  f.frame();
  EXPECT_EQ(f.editor.form->color, (Rgb{0xD6, 0x45, 0x3D}));
  f.editor.form->color = Rgb{1, 2, 3};  // not one of the eight: no ring
  f.frame();
  EXPECT_EQ(count(std::nullopt, 30), 0);
}


TEST(EditorSectionFrames, SafetyGuardsExcludeEachOtherByTheirSwitches) {
  ConnectionEditor e = editor_on(EditorSection::Safety);
  e.form->safety.live_plant = true;
  e.form->safety.read_only = true;  // as an older file may hold them: both stay until one is touched
  Frames f(std::move(e));
  f.frame();
  for (const char* text : {"Guards for this connection", "Live plant", "Read-only", "Read back after write",
                           "Confirm every write", "Hide every write, method call and acknowledge for this connection",
                           "Read Value with MaxAge 0 after each write and compare",
                           "Show the Variant and the node before sending, even on the bench"})
    EXPECT_NE(vantry::kit_find_text(text), nullptr) << text;
  EXPECT_TRUE(f.editor.form->safety.live_plant);
  // Read-only off, then on again: live plant goes off.
  ASSERT_TRUE(f.click("Read-only"));
  EXPECT_FALSE(f.editor.form->safety.read_only);
  EXPECT_TRUE(f.editor.form->safety.live_plant);
  ASSERT_TRUE(f.click("Read-only"));
  EXPECT_TRUE(f.editor.form->safety.read_only);
  EXPECT_FALSE(f.editor.form->safety.live_plant);
  ASSERT_TRUE(f.click("Live plant"));
  EXPECT_TRUE(f.editor.form->safety.live_plant);
  EXPECT_FALSE(f.editor.form->safety.read_only);
  EXPECT_TRUE(f.editor.form->safety.confirm_writes);
  EXPECT_TRUE(f.editor.form->safety.read_back);
}

TEST(EditorSectionFrames, AdvancedRowsShowTheirHelpTheirFindingsAndLoseOnlyTheEditedOne) {
  ConnectionEditor e = editor_on(EditorSection::Advanced);
  e.form->lifetime_count = "29";
  e.form->name = "Press 4";
  e.form->url = "opc.tcp://127.0.0.1:4840";
  Frames f(std::move(e));
  f.work.errors = validate_form(*f.editor.form);
  ASSERT_EQ(f.work.errors.size(), 1u);
  f.frame();
  f.frame();
  const std::string lifetime_rule = "At least 3 \xC3\x97 the keep-alive count.";
  // The pair's line gives the lifetime's finding in place of its help; the other rows their help.
  const vantry::DrawRecord* finding = vantry::kit_find_text(lifetime_rule);
  ASSERT_NE(finding, nullptr);
  EXPECT_EQ(finding->color, vantry::palette_dark()[vantry::Role::danger]);
  EXPECT_EQ(vantry::kit_find_text("Lifetime at least 3 \xC3\x97 keep-alive"), nullptr);
  for (const char* text : {"Session timeout (minutes)", "Request timeout (seconds)", "Default publishing interval (ms)",
                           "Keep-alive / lifetime count", "Max message size (MB)", "Reconnect pause, first / longest (s)",
                           "Locale", "Secure channel lifetime (minutes)", "The server may revise it down",
                           "TimeoutHint in every RequestHeader", "Renewed at 75 %; the server may revise it"})
    EXPECT_NE(vantry::kit_find_text(text), nullptr) << text;
  // Two columns 14 points apart.
  const vantry::DrawRecord* left = vantry::kit_find_text("Session timeout (minutes)");
  const vantry::DrawRecord* right = vantry::kit_find_text("Request timeout (seconds)");
  ASSERT_TRUE(left && right);
  const float column = std::floor((780 - 2 - 196 - 44 - 14) / 2.0f);  // a 780-pt editor
  EXPECT_FLOAT_EQ(right->min.x - left->min.x, column + 14);
  // Typing in the keep-alive field keeps the lifetime's finding.
  const vantry::DrawRecord* pair = vantry::kit_find_text("Keep-alive / lifetime count");
  ASSERT_NE(pair, nullptr);
  // A click into the field at `at`, End and one more digit.
  const auto type_zero = [&](ImVec2 at) {
    f.ui.move(at);
    f.frame();
    f.ui.press();
    f.frame();
    f.ui.release();
    f.frame();
    f.ui.key(GLFW_KEY_END);
    f.frame();
    f.ui.events().character('0');
    f.frame();
    f.frame();
  };
  type_zero({pair->min.x + 12, pair->max.y + 20});
  EXPECT_EQ(f.editor.form->keep_alive_count, "100");
  EXPECT_EQ(f.work.errors, (std::vector<FormError>{{FormField::LifetimeCount, lifetime_rule}}));
  // Typing in the lifetime field removes it.
  type_zero({pair->min.x + column - 12, pair->max.y + 20});
  EXPECT_EQ(f.editor.form->lifetime_count, "290");
  EXPECT_TRUE(f.work.errors.empty());
}


TEST(EditorSectionFrames, TheSiteChevronListsTheKnownSitesAndEscapeClosesOnlyTheList) {
  ConnectionEditor e = editor_on(EditorSection::General);
  e.form->site = "typed";
  Frames f(std::move(e));
  f.context.site_names = {"Bench", "Bars"};
  f.frame();
  // Name and site side by side.
  const vantry::DrawRecord* name = vantry::kit_find_text("Name");
  const vantry::DrawRecord* site = vantry::kit_find_text("Site");
  ASSERT_TRUE(name && site);
  EXPECT_NEAR(site->min.y, name->min.y, 0.5f);
  EXPECT_GT(site->min.x, name->max.x);
  const std::string chevron(vantry::icon_glyph("chevron-down").view());
  const auto open_list = [&] {
    ASSERT_TRUE(f.click(chevron));
    f.frame();
    ASSERT_NE(vantry::kit_find_text("Sites"), nullptr);
  };
  open_list();
  EXPECT_NE(vantry::kit_find_text("Bench"), nullptr);
  ASSERT_TRUE(f.click("Bars"));
  f.frame();
  EXPECT_EQ(f.editor.form->site, "Bars");
  EXPECT_EQ(vantry::kit_find_text("Sites"), nullptr);
  // A second click on the chevron closes the list.
  open_list();
  ASSERT_TRUE(f.click(chevron));
  f.frame();
  EXPECT_EQ(vantry::kit_find_text("Sites"), nullptr);
  // Escape closes the list and leaves the editor open.
  open_list();
  f.ui.key(GLFW_KEY_ESCAPE);
  f.frame();
  f.frame();
  EXPECT_TRUE(f.open);
  EXPECT_EQ(vantry::kit_find_text("Sites"), nullptr);
  // No known site: the list still opens, with its heading only.
  f.context.site_names.clear();
  open_list();
}

}  // namespace
}  // namespace opc::ui
