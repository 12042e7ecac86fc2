// The status bar's segments on a headless App: the workspace line without connections, and
// the connection's own cells with their keys kept apart.
#include <gtest/gtest.h>

#include "frame/status/status_bar.hpp"
#include "frame/views.hpp"
#include "vantry/record.hpp"
#include "workbench_bench.hpp"

namespace {

using wb_test::Bench;

// Items with an empty text are skipped, so a list that matches does not prove the model holds no
// further items.
std::vector<std::string> texts(const korvel::StatusModel& m) {
  std::vector<std::string> out;
  for (const auto& item : m.items)
    if (!item.text.empty()) out.push_back(item.text);
  return out;
}

class CellsFrontEnd : public wb_test::FormFrontEnd {
 public:
  using FormFrontEnd::FormFrontEnd;
  // Both arguments are ignored, so the cells are the same whatever connection or tab is active.
  korv::StatusCells status_cells(const korv::ConnectionEntry*, const korv::TabRef&) const override {
    korv::StatusCells c;
    // This string comes back as the detail of the model's first item, not as a text of its own.
    c.connection = "tcp 10.0.0.5:502";
    // The second field is the action a cell stands for: "poll" is found again in the
    // ProtocolAction at the cell's index.
    c.first = {{"Poll 1 s", std::string("poll"), {}, {}, false, korv::CellKind::plain},
               {"Unit 1", std::string("unit"), {}, {}, false, korv::CellKind::plain}};
    // Cells in `second` come after the problem count, those in `first` before it. This one has no
    // action.
    c.second = {{"12 ms", {}, {}, {}, true, korv::CellKind::good}};
    return c;
  }
};

// Three protocols are counted with no connection present, so that number comes from the front ends
// and not from the connections.
TEST(StatusBar, NoConnectionsAndThreeFrontEnds) {
  Bench b;
  const korvel::StatusModel m = korvel::status_model(b.app(), true);
  // The bytes \xC2\xB7 are the UTF-8 form of the middle dot between the parts of the summary.
  EXPECT_EQ(texts(m), (std::vector<std::string>{"Workspace", "0 of 0 connected", "0 problems",
                                                 "0 connections \xC2\xB7 0 sites \xC2\xB7 3 protocols"}));
  EXPECT_EQ(m.items.front().detail, "plant-floor.korv.yaml");
  // Drawn by the kit's status bar.
  b.h.frame(true);
  // The checks above read the model alone; these look for its texts among what the recorded frame
  // drew.
  EXPECT_NE(vantry::kit_find_text("0 of 0 connected"), nullptr);
  EXPECT_NE(vantry::kit_find_text("Workspace"), nullptr);
}

TEST(StatusBar, ConnectionCellsKeepTheirKeysApart) {
  shell_test::Harness h;
  std::vector<korvel::Candidate> cs;
  auto fe = std::make_unique<CellsFrontEnd>(korv::kind_modbus, "mb", h.journal);
  // The raw pointer is taken before the unique_ptr is moved away. Moving the owner does not move
  // the object, so the test can still fill in entries and titles later.
  CellsFrontEnd* mb = fe.get();
  cs.push_back({std::move(fe), false});
  h.create_with(std::move(cs));
  korv::ConnectionEntry linea = shell_test::entry("linea", korv::kind_modbus);
  linea.name = "Line A";
  linea.site = "bench";
  mb->entries = {linea};
  const korv::TabRef tab = korv::TabRef::with_connection("device", "linea");
  mb->titles = {{tab, korv::TabTitle{"Line A", "", false}}};
  // The entries were set after the App was created, so the registry is brought up to date by hand
  // before the tab opens and the model is read.
  korvel::merge_protocol_connections(h.app->registry);
  h.app->open_tab(tab);

  const korvel::StatusModel m = korvel::status_model(*h.app, true);
  // With a live connection behind the active tab its name takes the place of "Workspace", and the
  // workspace summary is not there.
  EXPECT_EQ(texts(m), (std::vector<std::string>{"Line A", "1 of 1 connected", "Poll 1 s", "Unit 1", "0 problems",
                                                 "12 ms"}));
  EXPECT_EQ(m.items.front().detail, "tcp 10.0.0.5:502");
  std::vector<std::string> keys;
  // The key is optional, so it is tested before it is read.
  for (const auto& item : m.items)
    if (item.key && item.key->starts_with("protocol")) keys.push_back(*item.key);
  // The number in a key is the item's position: "Line A" is 0 and the connected count 1, so the
  // two cells with actions get 2 and 3. The "12 ms" cell has no action and adds no key with this
  // prefix.
  EXPECT_EQ(keys, (std::vector<std::string>{"protocol2", "protocol3"}));
  // Actions run parallel to items, one for each. That is why index 2 below is the action of "Poll
  // 1 s" and index 0 that of the connection's name.
  ASSERT_EQ(m.actions.size(), m.items.size());
  const auto* poll = std::get_if<korvel::status::ProtocolAction>(&m.actions[2]);
  ASSERT_NE(poll, nullptr);
  EXPECT_EQ(poll->action, "poll");
  EXPECT_TRUE(std::holds_alternative<korvel::status::ConnectionMenu>(m.actions[0]));
}

using wb_test::ProblemsFrontEnd;

// The status bar counts the open problems (errors and warnings, not infos) of what the Problems
// tab lists, the shell's own problems included, so an error the tab lists is never missing from
// the count; its icon is red while there are any.
TEST(StatusBar, ProblemCountIsTheOpenProblemsTheProblemsTabLists) {
  shell_test::Harness h;
  std::vector<korvel::Candidate> cs;
  // The candidate list owns the front end and is moved into the App on the next line; the returned
  // pointer is used to change its problems between cases.
  ProblemsFrontEnd* fe = h.add<ProblemsFrontEnd>(cs, korv::kind_opcua, "ua");
  h.create_with(std::move(cs));
  // The header count can only be found in the drawn frame if the side panel is visible and on its
  // Problems tab, which is view 5.
  h.app->side_view = 5;
  h.app->side_visible = true;
  using S = korv::Severity;
  // `text` counts errors and warnings only, while `header` counts every listed problem, infos
  // included.
  struct Case {
    std::vector<S> front_end;
    std::vector<S> shell;
    const char* text;
    const char* header;
    bool danger;
  };
  // In the third row one warning and one error make "2 problems" out of 5 listed. In the fourth
  // the front end's two infos add nothing and the shell's error gives "1 problem" out of 3, in the
  // singular.
  const Case cases[] = {
      {{}, {}, "0 problems", "0", false},
      {{S::info}, {}, "0 problems", "1", false},
      {{S::warning, S::info, S::info, S::error, S::info}, {}, "2 problems", "5", true},
      {{S::info, S::info}, {S::error}, "1 problem", "3", true},
  };
  const vantry::Palette pal = vantry::palette_for(true);
  for (const auto& c : cases) {
    // All cases share one App, so both problem lists are emptied first; leftovers would add to the
    // next case's counts.
    fe->list.clear();
    for (S severity : c.front_end) {
      korv::Problem p;
      // Problems with the same title and severity still count one by one: the three infos of the
      // third case are all in its header's 5.
      p.title = "Read failed";
      p.severity = severity;
      fe->list.push_back(p);
    }
    h.app->shell_problems.clear();
    for (S severity : c.shell) {
      korv::Problem p;
      p.title = "The shell settings could not be read";
      p.severity = severity;
      h.app->shell_problems.push_back(p);
    }
    const korvel::StatusModel m = korvel::status_model(*h.app, true);
    // The item is found by its key because its text changes from case to case. An item without a
    // key compares unequal and is passed over.
    const auto item = std::find_if(m.items.begin(), m.items.end(), [](const auto& i) { return i.key == "problems"; });
    ASSERT_NE(item, m.items.end()) << c.text;
    EXPECT_EQ(item->text, c.text);
    // Infos alone leave the icon faint, as in the second case.
    EXPECT_EQ(item->glyph_color, c.danger ? pal[vantry::Role::danger] : pal[vantry::Role::text_faint]) << c.text;

    // Drawn: the status bar's segment and the Problems tab's header count, one number.
    h.frame(true);
    EXPECT_NE(vantry::kit_find_text(c.text), nullptr) << c.text;
    EXPECT_NE(vantry::kit_find_text(c.header), nullptr) << c.text;
  }
}

// A front end whose live-plant note and notation the test sets.
class NotesFrontEnd : public wb_test::FormFrontEnd {
 public:
  using FormFrontEnd::FormFrontEnd;
  korv::StatusCells status_cells(const korv::ConnectionEntry*, const korv::TabRef&) const override {
    korv::StatusCells c;
    // Only the note is set, so no protocol cells mix with the segments under test.
    c.protocol = note;
    return c;
  }
  std::optional<korv::NotationChoice> notation_choice() const override { return notation; }
  std::string note;
  std::optional<korv::NotationChoice> notation;
};

// The notes after the problem count (read-only wins over live plant, the live-plant note's
// default text), the notation's label when the current id is unknown, the workspace summary
// for a tab whose connection is gone, and what a window under 960 pt leaves out.
TEST(StatusBar, NotesNotationAndSummaryAsDrawn) {
  shell_test::Harness h;
  NotesFrontEnd* fe = wb_test::with_line_a<NotesFrontEnd>(h);
  korv::ConnectionEntry a = fe->entries.front();
  // One connection has no site and the other is in "bench", yet the summary expects "2 sites": the
  // empty site counts as one.
  a.site = "";
  korv::ConnectionEntry b2 = shell_test::entry("lineb", korv::kind_modbus);
  b2.site = "bench";
  struct Case {
    bool read_only, live;
    const char* note;
    std::optional<korv::NotationChoice> notation;
    const char* tab;
    float width;
    std::vector<std::string> expected;
  };
  // No option has the id "z", so the first option's label is expected.
  const korv::NotationChoice unknown{{{"0", "Protocol (0-based)"}, {"1", "1-based"}}, "z", "Address notation"};
  const korv::NotationChoice known{{{"0", "Protocol (0-based)"}, {"1", "1-based"}}, "1", "Address notation"};
  // Without options the notation item is still in the model, but no label is expected on screen.
  const korv::NotationChoice none{{}, "0", "Address notation"};
  // The 900-wide rows repeat the ones before them: the live-plant note and the summary go, while
  // the notation's label stays.
  const Case cases[] = {
      {true, true, "type the name", {}, "linea", 1440, {"Line A", "1 of 2 connected", "0 problems", "Read-only"}},
      {false, true, "", known, "linea", 1440,
       {"Line A", "1 of 2 connected", "0 problems", "Live plant: writes ask for the name", "1-based"}},
      {false, true, "type the name", unknown, "linea", 1440,
       {"Line A", "1 of 2 connected", "0 problems", "Live plant: type the name", "Protocol (0-based)"}},
      {false, true, "type the name", unknown, "linea", 900, {"Line A", "1 of 2 connected", "0 problems", "Protocol (0-based)"}},
      {false, false, "", none, "linea", 1440, {"Line A", "1 of 2 connected", "0 problems"}},
      {false, false, "", known, "gone", 1440,
       {"Workspace", "1 of 2 connected", "0 problems", "2 connections \xC2\xB7 2 sites \xC2\xB7 1 protocol"}},
      {false, false, "", known, "gone", 900, {"Workspace", "1 of 2 connected", "0 problems"}},
  };
  for (const auto& c : cases) {
    a.read_only = c.read_only;
    a.live_plant = c.live;
    a.status = korv::ConnStatus::connected;
    b2.status = korv::ConnStatus::offline;
    fe->entries = {a, b2};
    fe->note = c.note;
    fe->notation = c.notation;
    // The merge has to follow the new entries, or the registry would still hold the last case's
    // flags and statuses.
    korvel::merge_protocol_connections(h.app->registry);
    h.app->tabs.clear();
    // The active tab is an index into the tabs, so it is reset together with them.
    h.app->active_tab.reset();
    const korv::TabRef tab = korv::TabRef::with_connection("device", c.tab);
    // The tab is titled "Line A" even when its connection is "gone", where "Workspace" is
    // expected: the first segment follows the connection, not the tab's title.
    fe->titles = {{tab, korv::TabTitle{"Line A", "", false}}};
    h.app->open_tab(tab);
    ImGui::GetIO().DisplaySize.x = c.width;
    h.frame();
    h.frame(true);
    const korvel::StatusModel m = korvel::status_model(*h.app, true);
    const bool has_notation = std::any_of(m.items.begin(), m.items.end(), [](const auto& i) { return i.key == "notation"; });
    // The model is not given the width, so the notation item is expected at 900 as well; it is
    // missing only for the tab without a connection.
    EXPECT_EQ(has_notation, c.notation.has_value() && std::string_view(c.tab) != "gone") << c.tab << c.width;
    // Only text that starts within the lowest 26 points counts, so the same words elsewhere in the
    // window cannot satisfy a case.
    const float bottom = ImGui::GetIO().DisplaySize.y - 26;
    std::vector<std::string> drawn;
    // The size is in bytes: strings of up to three, such as one three-byte UTF-8 character, are
    // dropped.
    for (const vantry::DrawRecord& r : vantry::kit_recorded())
      if (r.kind == vantry::DrawKind::text && r.min.y >= bottom && !r.text.empty() && r.text.size() > 3) drawn.push_back(r.text);
    for (const auto& want : c.expected)
      EXPECT_NE(std::find(drawn.begin(), drawn.end(), want), drawn.end()) << want << " at " << c.width;
    // The loop above proves only that wanted texts are present; this pair of checks proves that no
    // note or summary is drawn when none is wanted. "1 of 2 connected" does not match
    // "connections".
    const bool any_note = std::any_of(drawn.begin(), drawn.end(), [](const std::string& t) {
      return t.starts_with("Live plant") || t == "Read-only" || t.find("connections") != std::string::npos;
    });
    const bool want_note = std::any_of(c.expected.begin(), c.expected.end(), [](const std::string& t) {
      return t.starts_with("Live plant") || t == "Read-only" || t.find("connections") != std::string::npos;
    });
    EXPECT_EQ(any_note, want_note) << c.tab << " " << c.width;
  }

  // The current option's own label, even an empty one, not the first option's.
  fe->notation = korv::NotationChoice{{{"0", "Protocol (0-based)"}, {"1", ""}}, "1", "Address notation"};
  // The last case leaves the "gone" tab active, which has no notation item, so a tab of "linea" is
  // opened first.
  h.app->open_tab(korv::TabRef::with_connection("device", "linea"));
  const korvel::StatusModel blank = korvel::status_model(*h.app, true);
  const auto n = std::find_if(blank.items.begin(), blank.items.end(), [](const auto& i) { return i.key == "notation"; });
  ASSERT_NE(n, blank.items.end());
  EXPECT_EQ(n->text, "");

  // A click on the problem count shows the side panel on its Problems tab, whatever it showed.
  h.app->side_view = 0;
  // The panel starts hidden and on another view, so the click has to change both.
  h.app->side_visible = false;
  h.frame(true);
  const vantry::DrawRecord* count = vantry::kit_find_text("0 problems");
  ASSERT_NE(count, nullptr);
  h.ui.move(shell_test::centre(*count));
  // Move, press and release each get a frame of their own, so that the interface sees them one
  // after another.
  h.frame();
  h.ui.press();
  h.frame();
  h.ui.release();
  h.frame();
  h.frame();
  EXPECT_TRUE(h.app->side_visible);
  EXPECT_EQ(h.app->side_view, 5);
}

TEST(StatusBar, SwitcherAndConnectionMenuQueueOneChoice) {
  Bench b;
  korv::ConnectionEntry linea = shell_test::entry("linea", korv::kind_modbus);
  linea.site = "bench";
  b.fes[0]->entries = {linea};
  korvel::merge_protocol_connections(b.app().registry);
  // A helper that returns a value cannot use a fatal ASSERT, so a missing text is reported and the
  // click goes to the origin.
  auto centre = [](std::string_view text) {
    const vantry::DrawRecord* r = vantry::kit_find_text(text);
    EXPECT_NE(r, nullptr) << text;
    return r ? shell_test::centre(*r) : ImVec2();
  };

  // Only this function is drawn, not the App's whole frame, so a queued action stays in the list
  // for the checks.
  auto switcher = [&] { korvel::connection_switcher(b.app()); };
  b.h.ui.frame(switcher);
  EXPECT_NE(vantry::kit_find_text("Switch connection"), nullptr);
  EXPECT_NE(vantry::kit_find_text("MB \xC2\xB7 Bench"), nullptr);
  EXPECT_NE(vantry::kit_find_text("Ctrl N"), nullptr);
  // The position is looked up in the frame drawn just before, so a frame must come before each
  // click.
  b.h.ui.click(centre("Name of linea"), switcher);
  b.h.ui.frame(switcher);
  ASSERT_EQ(b.app().actions.size(), 1u);
  EXPECT_EQ(std::get<korvel::action::OpenConnection>(b.app().actions[0]).connection, "linea");
  // Emptied so that the counts below hold the menu's actions alone.
  b.app().actions.clear();

  auto menu = [&] { korvel::connection_popup_menu(b.app(), "linea", "Line A"); };
  b.h.ui.frame(menu);
  EXPECT_NE(vantry::kit_find_text("Move to site"), nullptr);
  b.h.ui.click(centre("Bench"), menu);  // its own site: nothing
  b.h.ui.frame(menu);
  EXPECT_TRUE(b.app().actions.empty());
  b.h.ui.click(centre("Irrigation farm"), menu);
  b.h.ui.frame(menu);
  ASSERT_EQ(b.app().actions.size(), 1u);
  const auto& move = std::get<korvel::action::MoveConnection>(b.app().actions[0]);
  EXPECT_EQ(move.connection, "linea");
  // The action carries the site's id, while the menu shows its name, "Irrigation farm".
  EXPECT_EQ(move.site, "irr");

  // Only its own site in the project: no "Move to site"; an unknown id: the heading alone.
  b.app().project.project.sites = {{"bench", "Bench"}};
  b.h.ui.frame(menu);
  EXPECT_EQ(vantry::kit_find_text("Move to site"), nullptr);
  b.h.ui.frame([&] { korvel::connection_popup_menu(b.app(), "gone", "Gone"); });
  EXPECT_NE(vantry::kit_find_text("Gone"), nullptr);
  EXPECT_EQ(vantry::kit_find_text("Bench"), nullptr);
}

}  // namespace
