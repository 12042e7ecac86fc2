// The connection editor drawn headless: its size on two screens, the title, the section rows'
// summaries and error dots, the keys of the section list, the footer's disabled states, a long
// status in two rows, and clicks on the footer reaching the driver's flows.
#include <gtest/gtest.h>

#include <GLFW/glfw3.h>

#include "fake_port.hpp"
#include "dialogs/new_conn/window.hpp"
#include "vantry/headless.hpp"
#include "vantry/record.hpp"
#include "vantry/text.hpp"

namespace opc::ui {
namespace {

// A default editor already holds a form, so the new one is assigned into it. The flag is cleared
// although the form is new, and "New connection" is still drawn as the title.
ConnectionEditor new_editor() {
  ConnectionEditor e;
  *e.form = new_connection_form("");
  e.is_new = false;
  return e;
}

// Finds the editor's outer border by its corner rounding of 10. The last match wins, and the
// result is null when no such stroke was drawn, so callers check it first.
const vantry::DrawRecord* editor_frame() {
  const vantry::DrawRecord* frame = nullptr;
  for (const auto& r : vantry::kit_recorded())
    if (r.kind == vantry::DrawKind::stroke && r.rounding == 10) frame = &r;
  return frame;
}

// Moving, pressing and releasing each get a frame of their own, so body runs three times for one
// click. The centre is worked out before the first of these frames, because r belongs to the
// drawing recorded earlier.
void click(vantry::HeadlessUi& ui, const vantry::DrawRecord& r, const std::function<void()>& body) {
  ui.move({(r.min.x + r.max.x) / 2, (r.min.y + r.max.y) / 2});
  ui.raw_frame(body);
  ui.press();
  ui.raw_frame(body);
  ui.release();
  ui.raw_frame(body);
}

TEST(EditorFrames, SizeOnTwoScreensAndTheTitle) {
  // Both rows fit a size of 780 by 640 limited to the screen less 32 points each way: 900 by 700
  // leaves room for the full size, while 700 by 500 gives 668 by 468.
  const struct {
    float w, h;
    EditorSize size;
  } cases[] = {{900, 700, {780, 640}}, {700, 500, {668, 468}}};
  for (const auto& c : cases) {
    EXPECT_EQ(editor_size(c.w, c.h), c.size);
    vantry::HeadlessUi ui({c.w, c.h});
    FakePort port;
    ConnectionEditor editor = new_editor();
    EditorWork work;
    const auto body = [&] { connection_editor_frame(editor, work, port, {}, std::chrono::steady_clock::now()); };
    ui.raw_frame(body);
    // The checks read the drawing after a second frame, so a size that settles only after the
    // first one does not disturb them.
    ui.raw_frame(body);
    const vantry::DrawRecord* frame = editor_frame();
    ASSERT_NE(frame, nullptr);
    EXPECT_FLOAT_EQ(frame->max.x - frame->min.x, c.size.width);
    EXPECT_FLOAT_EQ(frame->max.y - frame->min.y, c.size.height);
    EXPECT_NE(vantry::kit_find_text("New connection"), nullptr);
    for (const char* row : {"General", "Endpoint", "Identity", "Safety", "Advanced", "Test connection", "Cancel", "Save",
                            "Save and connect"})
      EXPECT_NE(vantry::kit_find_text(row), nullptr) << row;
  }
  ConnectionForm saved = new_connection_form("");
  saved.opened_from = Profile::make_default();
  // The title takes the name of the saved profile and not the form's name field, which is empty
  // here.
  saved.opened_from->name = "Line 3 PLC";
  EXPECT_EQ(editor_title(saved), "Edit Line 3 PLC");
}

TEST(EditorFrames, SummariesErrorDotsAndKeys) {
  ConnectionForm f = new_connection_form("");
  // With the policy "None" the mode is left out of the summary, although it is set to sign and
  // encrypt.
  f.policy = "None";
  f.mode = SecurityMode::SignAndEncrypt;
  // With both flags set the row says "read-only"; "live plant" appears below once read-only is
  // off.
  f.safety.live_plant = f.safety.read_only = true;
  f.login_kind = LoginKind::Certificate;
  std::vector<FormError> errors{{FormField::Name, "Give the connection a name."},
                                {FormField::KeepAliveCount, "A whole number, 1 or more."}};
  auto rows = section_rows(f, errors);
  std::vector<std::string_view> summaries, dots;
  for (const SectionRow& r : rows) {
    summaries.push_back(r.summary);
    if (r.error) dots.push_back(r.label);
  }
  EXPECT_EQ(summaries, (std::vector<std::string_view>{"", "None", "certificate", "read-only", ""}));
  EXPECT_EQ(dots, (std::vector<std::string_view>{"General", "Advanced"}));
  f.policy = "Basic256Sha256";
  EXPECT_EQ(section_rows(f, {})[1].summary, "Encrypt");
  f.mode = SecurityMode::Sign;
  f.safety.read_only = false;
  f.login_kind = LoginKind::Anonymous;
  // The login is anonymous by now, yet the Identity row still gets its dot: the rows mark the
  // findings they are given and do not ask whether these still apply.
  rows = section_rows(f, {{FormField::CertPath, "Enter the path of the certificate file."}});
  EXPECT_EQ(rows[1].summary, "Sign");
  EXPECT_EQ(rows[2].summary, "anonymous");
  EXPECT_EQ(rows[3].summary, "live plant");
  EXPECT_TRUE(rows[2].error);
  EXPECT_FALSE(rows[0].error);

  // The list wraps at both ends, so Up from the first section lands on the last and Down from the
  // last on the first.
  EXPECT_EQ(section_after_key(EditorSection::General, NavKey::Up), EditorSection::Advanced);
  EXPECT_EQ(section_after_key(EditorSection::Advanced, NavKey::Down), EditorSection::General);
  EXPECT_EQ(section_after_key(EditorSection::Identity, NavKey::Home), EditorSection::General);
  EXPECT_EQ(section_after_key(EditorSection::Identity, NavKey::End), EditorSection::Advanced);

  // Drawn: the dots are the danger-coloured circles of the list, one per section with findings.
  vantry::HeadlessUi ui({900, 700});
  FakePort port;
  ConnectionEditor editor = new_editor();
  EditorWork work;
  // The findings are put straight into the work, so the dots are tested without a save. They
  // belong to General and Advanced, hence the two circles expected below.
  work.errors = errors;
  const auto body = [&] { connection_editor_frame(editor, work, port, {}, std::chrono::steady_clock::now()); };
  ui.raw_frame(body);
  ui.raw_frame(body);
  int circles = 0;
  for (const auto& r : vantry::kit_recorded())
    if (r.kind == vantry::DrawKind::circle && r.color == vantry::palette_dark()[vantry::Role::danger]) ++circles;
  EXPECT_EQ(circles, 2);
  // A click on a row selects its section.
  const vantry::DrawRecord* identity = vantry::kit_find_text("Identity");
  ASSERT_NE(identity, nullptr);
  click(ui, *identity, body);
  EXPECT_EQ(editor.section, EditorSection::Identity);
}

TEST(EditorFrames, FooterStatesStatusAndActions) {
  EditorWork work;
  // The first flag drops while endpoints are being fetched or a test runs, the second while a save
  // waits for its secrets.
  EXPECT_EQ(footer_state(work), (FooterState{true, true}));
  work.endpoint_request = RequestId{1};
  EXPECT_EQ(footer_state(work), (FooterState{false, true}));
  // Each piece of work is cleared before the next is set, so every state is checked by itself.
  work.endpoint_request.reset();
  work.test = TestRunning{ConnId{1}, std::chrono::steady_clock::now()};
  EXPECT_EQ(footer_state(work), (FooterState{false, true}));
  work.test = TestIdle{};
  // The sending end stays in scope and sends nothing, so the save below remains unfinished.
  auto [tx, rx] = make_channel<SecretWriteOutcome>();
  work.save_job = PendingSave{std::move(rx), Profile::make_default(), {}, std::nullopt, false};
  EXPECT_EQ(footer_state(work), (FooterState{true, false}));
  EXPECT_EQ(status_text(StatusMessage{"Unreachable", "no answer", false}), "Unreachable \xC2\xB7 no answer");
  // An empty detail leaves out the dot as well, and the last flag does not change the text.
  EXPECT_EQ(status_text(StatusMessage{"3 endpoints", "", true}), "3 endpoints");

  // A status of three rows shows two, the second ending in "…".
  vantry::HeadlessUi ui({900, 700});
  FakePort port;
  ConnectionEditor editor = new_editor();
  EditorWork w;
  std::string long_detail;
  // Two hundred characters, more than two rows can hold at this width.
  for (int i = 0; i < 40; ++i) long_detail += "word ";
  w.status = StatusMessage{"Connection failed", long_detail, false};
  const auto body = [&] { connection_editor_frame(editor, w, port, {}, std::chrono::steady_clock::now()); };
  ui.raw_frame(body);
  ui.raw_frame(body);
  bool cut = false;
  for (const auto& r : vantry::kit_recorded())
    if (r.kind == vantry::DrawKind::text && r.text.ends_with("\xE2\x80\xA6")) cut = true;
  EXPECT_TRUE(cut);

  // "Get endpoints" on the Endpoint section asks the engine; "Cancel" closes the editor.
  editor.form->url = "opc.tcp://plc:4840";
  editor.section = EditorSection::Endpoint;
  // The section was changed directly, so a frame has to be drawn before its button can be found.
  ui.raw_frame(body);
  const vantry::DrawRecord* fetch = vantry::kit_find_text("Get endpoints");
  ASSERT_NE(fetch, nullptr);
  click(ui, *fetch, body);
  // One command although the click drew three frames: the button acts once per click. The form has
  // no name yet, so fetching endpoints does not wait for a form that passes every check.
  EXPECT_EQ(port.commands<cmd::GetEndpoints>().size(), 1u);
  bool open = true;
  // The result is overwritten on every frame, so what is checked after the click is the answer of
  // the frame in which the button was released.
  const auto closing = [&] { open = connection_editor_frame(editor, w, port, {}, std::chrono::steady_clock::now()); };
  const vantry::DrawRecord* cancel = vantry::kit_find_text("Cancel");
  ASSERT_NE(cancel, nullptr);
  click(ui, *cancel, closing);
  EXPECT_FALSE(open);
}


// A status message's detail follows its title after 7 points of space, as "· " and the detail;
// a message without detail is its title alone.
TEST(EditorFrames, TheStatusDetailStandsSevenPointsAfterTheTitle) {
  const StatusMessage cases[] = {
      {"Unreachable", "no answer", false},
      {"3 endpoints", "Basic256Sha256 preferred", true},
      {"3 endpoints", "", true},
  };
  for (const StatusMessage& message : cases) {
    SCOPED_TRACE(message.title + " / " + message.detail);
    vantry::HeadlessUi ui({1280, 700});
    FakePort port;
    ConnectionEditor editor = new_editor();
    EditorWork work;
    work.status = message;
    const auto body = [&] { connection_editor_frame(editor, work, port, {}, std::chrono::steady_clock::now()); };
    ui.raw_frame(body);
    ui.raw_frame(body);
    float expected = 0;
    // The text is measured inside a frame that does not draw the editor, which is why another
    // editor frame follows before the records are searched.
    ui.raw_frame([&] {
      const auto width = [](std::string_view text) {
        return vantry::kit_layout_plain(text, vantry::proportional(12), vantry::palette_dark()[vantry::Role::text]).size.x;
      };
      expected = width(message.title);
      // For "Unreachable" with "no answer" this is the title's width, 7 points, and the width of
      // the dot, a blank and the detail. Without a detail neither the gap nor the dot is added.
      if (!message.detail.empty()) expected += 7 + width("\xC2\xB7 " + message.detail);
    });
    ui.raw_frame(body);
    const vantry::DrawRecord* line = nullptr;
    // Title and detail are expected in a single text record, so its width covers both and the gap
    // between them.
    for (const auto& r : vantry::kit_recorded())
      if (r.kind == vantry::DrawKind::text && r.text.starts_with(message.title)) line = &r;
    ASSERT_NE(line, nullptr);
    EXPECT_NEAR(line->max.x - line->min.x, expected, 0.5f);
  }
}

// The section list from the keyboard: Tab enters it at the selected row only, the arrows, Home
// and End move the selection and the focus goes with it.
TEST(EditorFrames, TheSectionListTakesTheFocusAtItsSelectedRowAndMovesWithTheKeys) {
  vantry::HeadlessUi ui({900, 700});
  FakePort port;
  ConnectionEditor editor = new_editor();
  // Not the first row, so that entering the list at the selection can be told from entering it at
  // the top.
  editor.section = EditorSection::Endpoint;
  EditorWork work;
  const auto body = [&] { connection_editor_frame(editor, work, port, {}, std::chrono::steady_clock::now()); };
  // The nav row whose rectangle holds the focus ring of this frame, if any.
  const auto focused_row = [&]() -> std::optional<std::string> {
    for (const auto& f : vantry::kit_recorded()) {
      if (f.kind != vantry::DrawKind::focus) continue;
      for (const char* label : {"General", "Endpoint", "Identity", "Safety", "Advanced"}) {
        const vantry::DrawRecord* t = vantry::kit_find_text(label);
        // The label must lie wholly inside the focus ring. A ring around any other control matches
        // no label and gives an empty result.
        if (t != nullptr && t->min.x >= f.min.x && t->max.x <= f.max.x && t->min.y >= f.min.y && t->max.y <= f.max.y)
          return std::string(label);
      }
    }
    return std::nullopt;
  };
  ui.raw_frame(body);
  ui.raw_frame(body);
  std::optional<std::string> row;
  // Tab passes the other controls until a section row has the focus. The limit of 40 ends the loop
  // if none ever does, and the check below then fails on an empty value.
  for (int i = 0; i < 40 && !row; ++i) {
    ui.key(GLFW_KEY_TAB);
    ui.raw_frame(body);
    ui.raw_frame(body);
    row = focused_row();
  }
  ASSERT_EQ(row, "Endpoint");
  // The steps build on each other, starting from Endpoint. Up from General wraps to Advanced and
  // Down wraps back. The last step must end on General, which the Tab loop further down expects.
  const struct {
    int key;
    EditorSection section;
    const char* row;
  } steps[] = {{GLFW_KEY_DOWN, EditorSection::Identity, "Identity"},
               {GLFW_KEY_UP, EditorSection::Endpoint, "Endpoint"},
               {GLFW_KEY_UP, EditorSection::General, "General"},
               {GLFW_KEY_UP, EditorSection::Advanced, "Advanced"},
               {GLFW_KEY_DOWN, EditorSection::General, "General"},
               {GLFW_KEY_END, EditorSection::Advanced, "Advanced"},
               {GLFW_KEY_HOME, EditorSection::General, "General"}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.row);
    ui.key(step.key);
    ui.raw_frame(body);
    ui.raw_frame(body);
    // The key has to change the selection and the focus has to follow it, so several frames pass
    // before both are checked.
    ui.raw_frame(body);
    EXPECT_EQ(editor.section, step.section);
    EXPECT_EQ(focused_row(), step.row);
  }
  // Tab leaves the list: no other row of it takes the focus on the way round.
  for (int i = 0; i < 40; ++i) {
    ui.key(GLFW_KEY_TAB);
    ui.raw_frame(body);
    ui.raw_frame(body);
    const auto now = focused_row();
    // The check fails only when a row was found, so the value printed with it exists.
    EXPECT_TRUE(!now || *now == "General") << *now;
  }
}

}  // namespace
}  // namespace opc::ui
