// The editor's footer status and Endpoint notices drawn headless on a wide and a narrow screen:
// a failed test naming its status once, clear of the buttons, with the whole cause in the status
// tooltip, the address's finding with its alert mark under the address row, a changed
// address clearing what the last test said, the advertised-host notice with its marks turned
// into fonts, and the Identity notes kept clear of the editor's edge.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <GLFW/glfw3.h>

#include "fake_port.hpp"
#include "dialogs/new_conn/window.hpp"
#include "opc/engine/failure.hpp"
#include "vantry/headless.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/record.hpp"
#include "vantry/repaint.hpp"

namespace opc::ui {
namespace {

constexpr float widths[] = {1280, 420};
constexpr std::string_view refused = "Bad_CommunicationError: cannot connect to 127.0.0.1:4840: Connection refused";

struct Frames {
  vantry::HeadlessUi ui;
  FakePort port;
  ConnectionEditor editor;
  EditorWork work;
  EditorContext context;
  explicit Frames(float width) : ui({width, 800}) {
    *editor.form = new_connection_form("");
    editor.is_new = false;
    editor.section = EditorSection::Endpoint;
    editor.form->name = "Press 4";
    editor.form->url = "opc.tcp://127.0.0.1:4840";
  }
  void frame() {
    ui.raw_frame([&] { connection_editor_frame(editor, work, port, context, std::chrono::steady_clock::now()); });
  }
  // Two frames of the Endpoint page after an answer whose endpoints name another host.
  void show_advertised_host(std::string host) {
    editor.form->discovered = DiscoveredList{};
    editor.form->discovered->asked_url = editor.form->url;
    editor.form->discovered->advertised_host = std::move(host);
    frame();
    frame();
  }
  void click(const vantry::DrawRecord& r) {
    ui.move({(r.min.x + r.max.x) / 2, (r.min.y + r.max.y) / 2});
    frame();
    ui.press();
    frame();
    ui.release();
    frame();
  }
  // The editor's outline.
  std::optional<vantry::DrawRecord> outline() const {
    std::optional<vantry::DrawRecord> out;
    for (const auto& r : vantry::kit_recorded())
      if (r.kind == vantry::DrawKind::stroke && r.rounding == 10) out = r;
    return out;
  }
  // Every drawn text, one row a line.
  static std::string texts() {
    std::string out;
    for (const auto& r : vantry::kit_recorded())
      if (r.kind == vantry::DrawKind::text) out += r.text + "\n";
    return out;
  }
  // Every drawn text in one line, each run of white space one space, as a reader takes it.
  static std::string flat() {
    std::string out;
    for (const char c : texts()) {
      const bool space = c == ' ' || c == '\n';
      if (space && (out.empty() || out.back() == ' ')) continue;
      out += space ? ' ' : c;
    }
    return out;
  }
  // The drawn texts that leave the editor's outline (with `sides_only`, its left or right edge).
  std::vector<std::string> outside(bool sides_only = false) const {
    std::vector<std::string> out;
    const auto box = outline();
    if (!box) return {"no outline"};
    for (const auto& r : vantry::kit_recorded())
      if (r.kind == vantry::DrawKind::text &&
          (r.min.x < box->min.x - 0.5f || r.max.x > box->max.x + 0.5f ||
           (!sides_only && (r.min.y < box->min.y - 0.5f || r.max.y > box->max.y + 0.5f))))
        out.push_back(r.text);
    return out;
  }
};

bool overlap(const vantry::DrawRecord& a, const vantry::DrawRecord& b) {
  return a.min.x < b.max.x && b.min.x < a.max.x && a.min.y < b.max.y && b.min.y < a.max.y;
}

std::size_t count(std::string_view text, std::string_view part) {
  std::size_t n = 0;
  for (auto at = text.find(part); at != std::string_view::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

const vantry::DrawRecord* text_starting(std::string_view start) {
  for (const auto& r : vantry::kit_recorded())
    if (r.kind == vantry::DrawKind::text && r.text.starts_with(start)) return &r;
  return nullptr;
}

// The busy mark turns: drawn a quarter second apart its vertices stand elsewhere, and the
// editor asks for the next frame while it is busy.
TEST(EditorStatusFrames, TheBusyGlyphTurnsAndAsksForFrames) {
  Frames f(1280);
  f.work.status = StatusBusy{"Connecting\u2026"};
  const std::string glyph(vantry::icon_glyph("refresh-cw").view());
  const auto glyph_vertices = [&] {
    std::vector<std::pair<float, float>> out;
    const vantry::DrawRecord* mark = vantry::kit_find_text(glyph);
    if (mark == nullptr) return out;
    const ImVec2 centre{(mark->min.x + mark->max.x) / 2, (mark->min.y + mark->max.y) / 2};
    const ImDrawData* data = ImGui::GetDrawData();
    for (int l = 0; data != nullptr && l < data->CmdListsCount; ++l)
      for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer)
        if (std::hypot(v.pos.x - centre.x, v.pos.y - centre.y) < 10.5f) out.emplace_back(v.pos.x, v.pos.y);
    return out;
  };
  f.frame();
  (void)vantry::kit_take_repaint_deadline();
  f.frame();
  const auto deadline = vantry::kit_peek_repaint_deadline();
  ASSERT_TRUE(deadline);
  EXPECT_LE(*deadline, f.ui.now() + 1e-6);
  const auto before = glyph_vertices();
  ASSERT_FALSE(before.empty());
  f.ui.advance(0.25);
  f.frame();
  EXPECT_NE(glyph_vertices(), before);
}

TEST(EditorStatusFrames, AFailedTestNamesItsStatusOnceAndTheTooltipHoldsTheWholeCause) {
  for (const float width : widths) {
    SCOPED_TRACE(width);
    Frames f(width);
    const ConnId conn{8};
    f.work.test = TestRunning{conn, std::chrono::steady_clock::now()};
    f.port.connection_state(conn, state_failed, classify_connect_failure(0x80050000, refused, {}));
    f.frame();
    f.frame();
    const std::string drawn = Frames::texts();
    EXPECT_EQ(count(drawn, "Bad_CommunicationError"), 1u) << drawn;
    const vantry::DrawRecord* status = text_starting("Unreachable");
    ASSERT_NE(status, nullptr) << drawn;
    EXPECT_NE(status->text.find("Could not reach the server"), std::string::npos) << status->text;
    for (const std::string& text : f.outside()) EXPECT_FALSE(text.starts_with("Unreachable")) << text;
    // The line never runs under the footer's buttons, however narrow the screen.
    for (const std::string_view label : {"Test connection", "Cancel", "Save", "Save and connect"}) {
      const vantry::DrawRecord* button = vantry::kit_find_text(label);
      ASSERT_NE(button, nullptr) << label;
      EXPECT_FALSE(overlap(*status, *button)) << label << " under " << status->text;
    }
    const vantry::DrawRecord at = *status;
    f.ui.move({at.min.x + 0.5f, (at.min.y + at.max.y) / 2});
    f.frame();
    f.ui.advance(0.6);
    f.frame();
    f.frame();
    const std::string tip = Frames::flat();
    EXPECT_EQ(count(tip, "Bad_CommunicationError"), 2u) << tip;
    EXPECT_NE(tip.find("Unreachable \xC2\xB7 Could not reach the server (Bad_CommunicationError: cannot connect to "
                       "127.0.0.1:4840: Connection refused). Check the address and port, that the server is running, "
                       "and the network between you and it."),
              std::string::npos)
        << tip;
  }
}

TEST(EditorStatusFrames, TheAddressFindingStandsUnderTheRowWithItsAlertMark) {
  const std::string alert(vantry::icon_glyph("alert-circle").view());
  const vantry::Color danger = vantry::palette_dark()[vantry::Role::danger];
  for (const float width : widths) {
    SCOPED_TRACE(width);
    Frames f(width);
    f.editor.form->url = "opc.tcp://127.0.0.1:0";
    f.work.errors = validate_form(*f.editor.form);
    f.frame();
    f.frame();
    const std::string drawn = Frames::texts();
    const vantry::DrawRecord* message = text_starting("The port is a number from 1 to");
    ASSERT_NE(message, nullptr) << drawn;
    EXPECT_NE(Frames::flat().find("The port is a number from 1 to 65535."), std::string::npos) << drawn;
    EXPECT_EQ(message->color, danger);
    const vantry::DrawRecord* mark = nullptr;
    for (const auto& r : vantry::kit_recorded())
      if (r.kind == vantry::DrawKind::text && r.text == alert && r.max.x <= message->min.x &&
          r.min.y < message->min.y + 16 && r.max.y > message->min.y)
        mark = &r;
    ASSERT_NE(mark, nullptr) << drawn;
    EXPECT_EQ(mark->color, danger);
    // The help line gives way to the finding.
    EXPECT_EQ(drawn.find("port 4840 by default"), std::string::npos) << drawn;
    // The finding follows the address and its button; on a wide page the button sits beside it.
    const vantry::DrawRecord* url = vantry::kit_find_text("opc.tcp://127.0.0.1:0");
    const vantry::DrawRecord* fetch = vantry::kit_find_text("Get endpoints");
    ASSERT_NE(url, nullptr) << drawn;
    ASSERT_NE(fetch, nullptr) << drawn;
    EXPECT_GE(message->min.y, std::max(url->max.y, fetch->max.y));
    if (width > 1000) {
      EXPECT_GT(fetch->min.x, url->max.x);
      EXPECT_LT(fetch->min.y, url->max.y);
    }
    for (const std::string& text : f.outside())
      EXPECT_TRUE(text != alert && !text.starts_with("The port") && !text.starts_with("opc.tcp") && text != "Get endpoints")
          << text;
  }
}

TEST(EditorStatusFrames, AChangedAddressClearsTheLastTestsStatus) {
  for (const float width : widths) {
    SCOPED_TRACE(width);
    Frames f(width);
    f.work.status = StatusMessage{"Unreachable", "Could not reach the server (Bad_Timeout: no answer).", false};
    f.frame();
    f.frame();
    ASSERT_NE(text_starting("Unreachable"), nullptr);
    // The address typed on: its port is no number any more.
    const vantry::DrawRecord* url = vantry::kit_find_text("opc.tcp://127.0.0.1:4840");
    ASSERT_NE(url, nullptr) << Frames::texts();
    f.click(*url);
    f.ui.key(GLFW_KEY_END);
    f.frame();
    f.ui.events().character('x');
    f.frame();
    f.frame();
    EXPECT_EQ(f.editor.form->url, "opc.tcp://127.0.0.1:4840x");
    EXPECT_EQ(text_starting("Unreachable"), nullptr) << Frames::texts();
    // A status set while the address was still the old one goes on Get endpoints' finding.
    f.work.status = StatusMessage{"Unreachable", "Could not reach the server (Bad_Timeout: no answer).", false};
    f.frame();
    const vantry::DrawRecord* fetch = vantry::kit_find_text("Get endpoints");
    ASSERT_NE(fetch, nullptr);
    f.click(*fetch);
    f.frame();
    EXPECT_NE(Frames::flat().find("The port is a number from 1 to 65535."), std::string::npos) << Frames::texts();
    EXPECT_EQ(text_starting("Unreachable"), nullptr) << Frames::texts();
    EXPECT_TRUE(f.port.commands<cmd::GetEndpoints>().empty());
  }
}

TEST(EditorStatusFrames, TheAdvertisedHostNoticeDrawsNoMarks) {
  for (const float width : widths) {
    SCOPED_TRACE(width);
    Frames f(width);
    f.show_advertised_host("vm");
    const std::string drawn = Frames::texts();
    EXPECT_EQ(drawn.find("**"), std::string::npos) << drawn;
    EXPECT_EQ(drawn.find('`'), std::string::npos) << drawn;
    EXPECT_NE(Frames::flat().find("The server advertises vm, a host name that is not the address you typed."),
              std::string::npos)
        << drawn;
    for (const std::string& text : f.outside()) EXPECT_EQ(text.find("advertises"), std::string::npos) << text;
  }
}

// The Endpoint page keeps its right margin: Get endpoints and the advertised-host notice end
// where the page's width ends, 22 points before the panel's edge, not at the edge.
TEST(EditorStatusFrames, GetEndpointsAndTheAdvertisedHostNoticeKeepThePagesMargin) {
  for (const float width : widths) {
    SCOPED_TRACE(width);
    Frames f(width);
    f.show_advertised_host("plc-7.factory.example");
    const auto box = f.outline();
    ASSERT_TRUE(box);
    const float page_right = box->max.x - 1 - 22;
    const vantry::DrawRecord* fetch = vantry::kit_find_text("Get endpoints");
    ASSERT_NE(fetch, nullptr) << Frames::texts();
    EXPECT_LE(fetch->max.x, page_right - 8);
    const vantry::Color notice_fill =
        vantry::kit_color_mix(vantry::palette_dark()[vantry::Role::warning], 0.09f,
                              vantry::palette_dark()[vantry::Role::window]);
    bool notice = false;
    for (const auto& r : vantry::kit_recorded()) {
      if ((r.kind == vantry::DrawKind::fill && r.color == notice_fill) ||
          (r.kind == vantry::DrawKind::text && r.text.find("advertises") != std::string::npos)) {
        notice = notice || r.kind == vantry::DrawKind::fill;
        EXPECT_LE(r.max.x, page_right + 0.5f) << r.text;
      }
    }
    EXPECT_TRUE(notice);
  }
}

// The endpoint count and, beside it in the muted colour, the server's own texts.
TEST(EditorStatusFrames, TheEndpointCountNamesTheServerInTheMutedColour) {
  Frames f(1280);
  f.editor.form->discovered = DiscoveredList{};
  f.editor.form->discovered->asked_url = f.editor.form->url;
  EndpointEntry open;
  open.policy = "None";
  f.editor.form->discovered->endpoints = {open};
  f.editor.form->discovered->server_texts = {"Press 4 PLC", "urn:press4:plc"};
  f.frame();
  f.frame();
  ASSERT_NE(vantry::kit_find_text("1 endpoint"), nullptr) << Frames::texts();
  const vantry::DrawRecord* server = vantry::kit_find_text("Press 4 PLC \xC2\xB7 urn:press4:plc");
  ASSERT_NE(server, nullptr) << Frames::texts();
  EXPECT_EQ(server->color, vantry::palette_dark()[vantry::Role::text_muted]);
}

TEST(EditorStatusFrames, TheIdentityNotesStayInsideThePage) {
  for (const float width : widths) {
    for (const LoginKind kind : {LoginKind::UserName, LoginKind::Certificate}) {
      SCOPED_TRACE(width);
      Frames f(width);
      f.editor.section = EditorSection::Identity;
      f.editor.form->login_kind = kind;
      f.context.secret_store_kind = korv::SecretBackendKind::EncryptedFile;
      f.frame();
      f.frame();
      const auto box = f.outline();
      ASSERT_TRUE(box);
      bool note = false;
      for (const auto& r : vantry::kit_recorded()) {
        if (r.kind != vantry::DrawKind::text || r.color != vantry::palette_dark()[vantry::Role::text_faint]) continue;
        if (r.text.find("Kept") == std::string::npos && r.text.find("keychain") == std::string::npos &&
            r.text.find("workspace") == std::string::npos)
          continue;
        note = true;
        EXPECT_LE(r.max.x, box->max.x - 20) << r.text;
      }
      EXPECT_TRUE(note) << Frames::texts();
    }
  }
}


TEST(EditorStatusFrames, EverySectionKeepsItsTextsInsideTheEditor) {
  for (const float width : widths) {
    for (const bool saved : {false, true}) {
      for (int section = 0; section < 5; ++section) {
        for (const LoginKind kind : {LoginKind::Anonymous, LoginKind::UserName, LoginKind::Certificate}) {
          if (section != static_cast<int>(EditorSection::Identity) && kind != LoginKind::Anonymous) continue;
          SCOPED_TRACE(testing::Message() << width << " pt, section " << section << ", login " << static_cast<int>(kind)
                                          << (saved ? ", saved" : ""));
          Frames f(width);
          f.editor.section = static_cast<EditorSection>(section);
          f.editor.form->login_kind = kind;
          if (saved) {
            f.editor.form->opened_from = Profile::make_default();
            f.editor.form->opened_from->name = "Press 4";
          }
          f.editor.form->discovered = DiscoveredList{};
          f.editor.form->discovered->asked_url = f.editor.form->url;
          EndpointEntry e;
          e.endpoint_url = f.editor.form->url;
          e.policy = "Basic256Sha256";
          e.mode = SecurityMode::SignAndEncrypt;
          e.security_level = 3;
          e.token_policies = {TokenPolicy{std::nullopt, UserTokenKind::Anonymous},
                              TokenPolicy{std::nullopt, UserTokenKind::UserName}};
          f.editor.form->discovered->endpoints = {e};
          f.work.errors = validate_form([&] {
            ConnectionForm bad = *f.editor.form;
            bad.lifetime_count = "x";
            bad.user.clear();
            return bad;
          }());
          f.work.status = StatusMessage{"Unreachable", "Could not reach the server (Bad_Timeout: no answer).", false};
          // Every callout of the page top and the advertised host's.
          f.work.server_distrusts_us = true;
          f.context.our_thumbprint = "AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:89:AB:CD:EF:01";
          f.work.hint = SecurityHint{"The server does not offer Basic256Sha256 \xC2\xB7 SignAndEncrypt.", "Use what it offers"};
          f.editor.form->discovered->advertised_host = "vm";
          f.frame();
          f.frame();
          // The page scrolls: what lies below it is clipped, what runs past a side is lost.
          for (const std::string& text : f.outside(true)) ADD_FAILURE() << "outside the editor: " << text;
          EXPECT_EQ(Frames::texts().find("**"), std::string::npos) << Frames::texts();
        }
      }
    }
  }
}


// On every screen each button and the switch (its track and label) lie inside their callout's
// text column: within the frame, 12 points in from its right edge; the switch's note inside the
// frame. The certificate
// buttons stand side by side where the column holds them, one above the other where it holds
// each alone, and as their glyphs (the names in tooltips) where it holds neither.
TEST(EditorStatusFrames, TheCalloutsHoldTheirButtonsAndSwitchInsideTheirFrames) {
  const vantry::Palette pal = vantry::palette_dark();
  const vantry::Color stroke = vantry::kit_color_mix(pal[vantry::Role::warning], 0.35f, pal[vantry::Role::separator]);
  const std::string copy_glyph(vantry::icon_glyph("copy").view()), upload_glyph(vantry::icon_glyph("upload").view());
  for (const float width : {1280.0f, 900.0f, 760.0f, 640.0f, 520.0f, 420.0f}) {
    SCOPED_TRACE(width);
    Frames f(width);
    f.work.server_distrusts_us = true;
    f.context.our_thumbprint = "AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:89:AB:CD:EF:01";
    f.work.hint = SecurityHint{"The server does not offer Basic256Sha256.", "Use what it offers"};
    f.editor.form->discovered = DiscoveredList{};
    f.editor.form->discovered->asked_url = f.editor.form->url;
    f.editor.form->discovered->advertised_host = "vm";
    f.frame();
    f.frame();
    std::vector<vantry::DrawRecord> frames;
    for (const auto& r : vantry::kit_recorded())
      if (r.kind == vantry::DrawKind::stroke && r.color == stroke) frames.push_back(r);
    ASSERT_EQ(frames.size(), 3u) << Frames::texts();
    // A button as painted: the smallest fill or stroke around its label (or its glyph).
    const auto button = [&](std::string_view label) -> std::optional<vantry::DrawRecord> {
      const vantry::DrawRecord* t = text_starting(label);
      if (t == nullptr) return std::nullopt;
      std::optional<vantry::DrawRecord> best;
      for (const auto& r : vantry::kit_recorded()) {
        if (r.kind != vantry::DrawKind::fill && r.kind != vantry::DrawKind::stroke) continue;
        if (r.min.x > t->min.x || r.max.x < t->max.x || r.min.y > t->min.y || r.max.y < t->max.y) continue;
        const auto area = [](const vantry::DrawRecord& x) { return (x.max.x - x.min.x) * (x.max.y - x.min.y); };
        if (!best || area(r) < area(*best)) best = r;
      }
      return best;
    };
    const auto in_a_column = [&](const vantry::DrawRecord& w) {
      return std::any_of(frames.begin(), frames.end(), [&](const vantry::DrawRecord& box) {
        return w.min.x >= box.min.x + 12 - 0.5f && w.max.x <= box.max.x - 12 + 0.5f && w.min.y >= box.min.y &&
               w.max.y <= box.max.y;
      });
    };
    const bool named = text_starting("Copy our thumbprint") != nullptr;
    EXPECT_EQ(text_starting("Export our certificate") != nullptr, named);
    const auto copy = button(named ? "Copy our thumbprint" : copy_glyph);
    const auto export_cert = button(named ? "Export our certificate\xE2\x80\xA6" : upload_glyph);
    const auto use = button("Use what it offers");
    ASSERT_TRUE(copy && export_cert && use) << Frames::texts();
    for (const auto* w : {&*copy, &*export_cert, &*use})
      EXPECT_TRUE(in_a_column(*w)) << "a button spans " << w->min.x << " to " << w->max.x;
    if (width == 1280.0f) {
      EXPECT_TRUE(named);
    }
    if (width == 420.0f) {
      EXPECT_FALSE(named);
    }
    if (export_cert->min.y == copy->min.y) EXPECT_NEAR(export_cert->min.x - copy->max.x, 8, 0.5);
    else EXPECT_GE(export_cert->min.y, copy->max.y);
    // The switch: its track and every line of its label and note.
    const vantry::DrawRecord* keep = text_starting("Keep the");
    ASSERT_NE(keep, nullptr) << Frames::texts();
    int lines = 0, tracks = 0;
    for (const auto& r : vantry::kit_recorded()) {
      if (r.kind == vantry::DrawKind::fill && r.rounding == 9 && r.max.y - r.min.y == 18 && r.max.x <= keep->min.x &&
          r.min.y <= keep->max.y && r.max.y >= keep->min.y) {
        ++tracks;
        EXPECT_TRUE(in_a_column(r)) << "the switch track";
      }
      if (r.kind == vantry::DrawKind::text && r.min.x == keep->min.x && r.min.y >= keep->min.y) {
        // The label wraps inside the column; the note's words wrap at the column too, where a
        // word longer than a narrow line may stand out into the margin but never past the frame.
        ++lines;
        const bool inside = r.min.y == keep->min.y ? in_a_column(r) : std::any_of(frames.begin(), frames.end(), [&](const vantry::DrawRecord& box) {
          return r.min.x >= box.min.x + 12 && r.max.x <= box.max.x && r.min.y >= box.min.y && r.max.y <= box.max.y;
        });
        EXPECT_TRUE(inside) << r.text << " spans " << r.min.x << " to " << r.max.x;
      }
    }
    EXPECT_EQ(tracks, 1);
    EXPECT_GE(lines, 2);  // the label and the note "Connect to …"
    // The notice's emphasis in the text colour, not the warning's (on a narrow page its words
    // wrap, "advertises" on a row of its own).
    const vantry::DrawRecord* advertises = nullptr;
    for (const auto& r : vantry::kit_recorded())
      if (advertises == nullptr && r.kind == vantry::DrawKind::text && r.text.find("advertises") != std::string::npos)
        advertises = &r;
    ASSERT_NE(advertises, nullptr);
    EXPECT_EQ(advertises->color, pal[vantry::Role::text]);
  }
}

}  // namespace
}  // namespace opc::ui
