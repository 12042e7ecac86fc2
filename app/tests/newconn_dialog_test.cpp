// The new-connection dialog on a headless App: its rows and counts, a row click against
// Escape, the Discover menu and its picks, and the shared closing rule.
#include <gtest/gtest.h>

#include "dialog_fakes.hpp"

namespace {

using dialog_test::DialogApp;
using korvel::action::NewConnection;
using korvel::action::Pick;

// Counts come from the merged list rather than from each front end's own entries. Four entries go
// in under three ids, "linea", "lineb" and "broker" twice, so adding up the unmerged lists would
// give 4.
TEST(NewconnRows, OneRowPerFrontEndWithTheCountOfTheMergedList) {
  DialogApp d;
  d.fronts[0]->entries = {shell_test::entry("linea", korv::kind_modbus), shell_test::entry("lineb", korv::kind_modbus)};
  d.fronts[2]->entries = {shell_test::entry("broker", korv::kind_mqtt)};
  d.fronts[1]->entries = {shell_test::entry("broker", korv::kind_opcua)};  // the id MQTT keeps first
  korvel::merge_protocol_connections(d.app().registry);
  const auto rows = korvel::picker_rows(d.app().registry);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].name, "Modbus");
  EXPECT_EQ(rows[1].name, "OPC UA");
  EXPECT_EQ(rows[2].name, "MQTT");
  EXPECT_EQ(rows[0].summary, "RTU, TCP and RTU over TCP");
  std::size_t total = 0;
  // std::stoi reads the leading digits and stops at the space, so "2 saved" gives 2. A count text
  // that doesn't begin with a number would throw and fail the test.
  for (const auto& r : rows) total += static_cast<std::size_t>(std::stoi(r.count_text));
  EXPECT_EQ(total, d.app().registry.entries.size());  // a repeated id counts once
  EXPECT_EQ(rows[0].count_text, "2 saved");
  // The index is the front end's place in the registry. It is also what a chosen row hands on: the
  // click on "OPC UA" further down yields front end 1.
  for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].index, i);

  // Drawn: the texts of the dialog, and "0 saved" for a protocol without connections.
  DialogApp fresh;
  fresh.app().new_connection_open = true;
  fresh.frame();
  fresh.frame();
  EXPECT_NE(vantry::kit_find_text("New connection"), nullptr);
  EXPECT_NE(vantry::kit_find_text("What does it speak? You can switch later in the dialog."), nullptr);
  EXPECT_EQ(fresh.count("0 saved"), 3);
  EXPECT_NE(vantry::kit_find_text("Not sure?"), nullptr);
  EXPECT_NE(vantry::kit_find_text("serial ports, OPC UA servers and MQTT brokers on this network."), nullptr);
  EXPECT_NE(vantry::kit_find_text("Cancel"), nullptr);
  // The front ends are not asked for discovery while the menu is closed.
  for (auto* fe : fresh.fronts) EXPECT_EQ(fe->asked, 0);
}

// Two inputs compete in one frame: the click would choose a protocol, Escape would close the
// dialog and drop the waiting site. The choice must win, and exactly one action may be queued.
TEST(NewconnChoice, ARowClickWinsOverEscapeInTheSameFrame) {
  DialogApp d;
  d.app().new_connection_open = true;
  d.app().waiting_site = "north";
  d.frame();
  d.frame();
  auto row = d.where("OPC UA");
  ASSERT_TRUE(row);
  // Escape is pressed from inside the click's callback, which is what brings both inputs together.
  // Pressed after the click had returned, it would only test a later frame.
  d.click(*row, [&] { d.h.ui.key(GLFW_KEY_ESCAPE); });
  ASSERT_EQ(d.app().actions.size(), 1u);
  const auto* chosen = std::get_if<NewConnection>(&d.app().actions[0]);
  ASSERT_NE(chosen, nullptr);
  EXPECT_EQ(chosen->front_end, std::optional<std::size_t>(1));
  // Open until the action runs; the action closes it and takes the site.
  EXPECT_TRUE(d.app().new_connection_open);
  // The site must outlive the click, since the queued action has yet to run and read it. Clearing
  // it here, as the other ways of closing do, would lose "north".
  EXPECT_EQ(d.app().waiting_site, std::optional<std::string>("north"));
}

// Three ways out with one result: the dialog is shut, the waiting site is forgotten and nothing is
// queued. A site left behind could attach itself to a connection started later.
TEST(NewconnClose, EscapeCancelAndBackdropCloseAndDropTheSite) {
  struct Case {
    const char* name;
    int how;  // 0 Escape, 1 Cancel, 2 backdrop
  } cases[] = {{"escape", 0}, {"cancel", 1}, {"backdrop", 2}};
  // Each case gets its own app, so a dialog already closed by one way can't make the next one
  // pass. The name goes into the messages because the cases share their assertion lines.
  for (const auto& c : cases) {
    DialogApp d;
    d.app().new_connection_open = true;
    d.app().waiting_site = "north";
    d.frame();
    d.frame();
    if (c.how == 0) {
      d.h.ui.key(GLFW_KEY_ESCAPE);
      d.frame();
    } else if (c.how == 1) {
      auto cancel = d.where("Cancel");
      ASSERT_TRUE(cancel) << c.name;
      d.click(*cancel);
    } else {
      // A point near the window's top left corner, outside the dialog's own box, so the click
      // lands on the backdrop.
      d.click({5, 5});
    }
    EXPECT_FALSE(d.app().new_connection_open) << c.name;
    EXPECT_FALSE(d.app().waiting_site) << c.name;
    EXPECT_TRUE(d.app().actions.empty()) << c.name;
  }
}

// One Escape closes one layer. The first shuts the menu and leaves the dialog, the second shuts
// the dialog. If both layers read the same key press, the dialog would already be gone at the
// first check.
TEST(NewconnDiscover, EscapeWithTheMenuOpenKeepsTheDialog) {
  DialogApp d;
  d.fronts[1]->discover = dialog_test::discovery("Discover OPC UA servers", "discover");
  d.app().new_connection_open = true;
  d.frame();
  d.frame();
  auto label = d.where("Discover");
  ASSERT_TRUE(label);
  d.click(*label);
  d.frame();
  EXPECT_EQ(d.count("Discover"), 2);  // the label and the menu's heading
  EXPECT_NE(vantry::kit_find_text("Discover OPC UA servers"), nullptr);
  d.h.ui.key(GLFW_KEY_ESCAPE);
  d.frame();
  d.frame();
  EXPECT_TRUE(d.app().new_connection_open);
  EXPECT_EQ(vantry::kit_find_text("Discover OPC UA servers"), nullptr);  // the menu closed
  d.h.ui.key(GLFW_KEY_ESCAPE);
  d.frame();
  EXPECT_FALSE(d.app().new_connection_open);
}

// The dialog open and drawn, the OPC UA and MQTT front ends each offering a discovery.
void open_with_two_discoveries(DialogApp& d) {
  // The two action strings differ, so a test can tell from the queued pick which front end's entry
  // was taken.
  d.fronts[1]->discover = dialog_test::discovery("Discover OPC UA servers", "discover:ua");
  d.fronts[2]->discover = dialog_test::discovery("Find MQTT brokers (mDNS and this computer)", "discover:mq");
  d.app().new_connection_open = true;
  d.frame();
  d.frame();
}

TEST(NewconnDiscover, APickClosesAndQueuesPickOfThatFrontEnd) {
  DialogApp d;
  open_with_two_discoveries(d);
  d.click(*d.where("Discover"));
  d.frame();
  // Registry order, one entry per offering front end.
  const auto* ua = vantry::kit_find_text("Discover OPC UA servers");
  const auto* mq = vantry::kit_find_text("Find MQTT brokers (mDNS and this computer)");
  ASSERT_NE(ua, nullptr);
  ASSERT_NE(mq, nullptr);
  // A smaller y is higher up: front end 1 stands above front end 2.
  EXPECT_LT(ua->min.y, mq->min.y);
  // Escape again arrives with the click. Unlike a protocol row, a menu pick closes the dialog at
  // once, so a closed dialog alone wouldn't show which input won; the queued action does.
  d.click(*d.where("Find MQTT brokers (mDNS and this computer)"), [&] { d.h.ui.key(GLFW_KEY_ESCAPE); });
  EXPECT_FALSE(d.app().new_connection_open);
  ASSERT_EQ(d.app().actions.size(), 1u);
  const auto* pick = std::get_if<Pick>(&d.app().actions[0]);
  ASSERT_NE(pick, nullptr);
  EXPECT_EQ(pick->front_end, std::optional<std::size_t>(2));
  // The target is a variant. get_if gives null for any other kind of pick, and the action string
  // must come through exactly as the front end offered it.
  const auto* run = std::get_if<korvel::pick::RunAction>(&pick->target);
  ASSERT_NE(run, nullptr);
  EXPECT_EQ(run->action, "discover:mq");
}

TEST(NewconnDiscover, NothingToDiscoverShowsOnlyTheHeading) {
  DialogApp d;
  d.app().new_connection_open = true;
  d.frame();
  d.frame();
  d.click(*d.where("Discover"));
  d.frame();
  EXPECT_EQ(d.count("Discover"), 2);
  // The counterpart of the closed menu, where the count stays 0: once the menu is open, each front
  // end has been asked, even though none has anything to offer.
  for (auto* fe : d.fronts) EXPECT_GT(fe->asked, 0);
  const auto rows = korvel::discover_rows(d.app().registry.front_ends);
  EXPECT_TRUE(rows.empty());
  EXPECT_TRUE(d.app().new_connection_open);
}

TEST(NewconnDiscover, RowsComeFromTheOfferingFrontEndsOnly) {
  DialogApp d;
  d.fronts[1]->discover = dialog_test::discovery("Scan", "scan");
  d.fronts[1]->discover->glyph = "\xEE\x80\x81";
  const auto rows = korvel::discover_rows(d.app().registry.front_ends);
  ASSERT_EQ(rows.size(), 1u);
  // The row carries the front end's place in the registry, not its own place in the menu: row 0
  // names front end 1, because front end 0 offers nothing.
  EXPECT_EQ(rows[0].front_end, 1u);
  EXPECT_EQ(rows[0].label, "Scan");
  EXPECT_EQ(rows[0].glyph, "\xEE\x80\x81");
  EXPECT_EQ(std::get<korvel::pick::RunAction>(rows[0].target).action, "scan");
}

}  // namespace

namespace {

TEST(NewconnPass, ThePaletteOverADialogTakesEscapeFirst) {
  DialogApp d;
  d.app().new_connection_open = true;
  d.app().action_items = {vantry::palette_item("Actions", "", "New site\xE2\x80\xA6", "")};
  d.app().action_requests = {korvel::action::SitePrompt{}};
  auto pass = [&] { korvel::new_connection_dialog(d.app()); };
  d.h.ui.raw_frame(pass);
  d.app().palette.open_with();
  d.h.ui.raw_frame(pass);
  d.h.ui.raw_frame(pass, true);
  // The palette must really be on screen before Escape is pressed, or the next checks would say
  // nothing about which of the two takes the key.
  EXPECT_NE(vantry::kit_find_text("New site\xE2\x80\xA6"), nullptr);
  d.h.ui.key(GLFW_KEY_ESCAPE);
  d.h.ui.raw_frame(pass);
  EXPECT_FALSE(d.app().palette.open);
  EXPECT_TRUE(d.app().new_connection_open);
  // A frame without a key separates the two presses. The palette is closed by then, so the second
  // Escape falls to the dialog.
  d.h.ui.raw_frame(pass);
  d.h.ui.key(GLFW_KEY_ESCAPE);
  d.h.ui.raw_frame(pass);
  EXPECT_FALSE(d.app().new_connection_open);
  EXPECT_TRUE(d.app().actions.empty());
}

}  // namespace

namespace {

// A protocol row takes keyboard focus and answers Enter and Space as its click. Tab walks it: the
// second Tab reaches the first row, each further one the next row.
TEST(NewconnChoice, AFocusedRowAnswersEnterAndSpace) {
  // The expected row is the number of Tabs less two: 2 Tabs give row 0, 3 give row 1, 4 give row
  // 2.
  struct Case {
    int key, tabs;
    std::size_t row;
  } cases[] = {{GLFW_KEY_ENTER, 2, 0}, {GLFW_KEY_SPACE, 2, 0}, {GLFW_KEY_ENTER, 3, 1}, {GLFW_KEY_SPACE, 4, 2}};
  for (const auto& c : cases) {
    DialogApp d;
    d.app().new_connection_open = true;
    d.frame();
    d.frame();
    for (int i = 0; i < c.tabs; ++i) {
      d.h.ui.key(GLFW_KEY_TAB);
      d.frame();
    }
    // Walking with Tab must queue nothing, otherwise the single action counted below might not
    // come from Enter or Space.
    ASSERT_TRUE(d.app().actions.empty()) << c.key << " " << c.tabs;
    d.h.ui.key(c.key);
    d.frame();
    d.frame();
    ASSERT_EQ(d.app().actions.size(), 1u) << c.key << " " << c.tabs;
    const auto* chosen = std::get_if<NewConnection>(&d.app().actions[0]);
    ASSERT_NE(chosen, nullptr) << c.key << " " << c.tabs;
    EXPECT_EQ(chosen->front_end, std::optional<std::size_t>(c.row)) << c.key << " " << c.tabs;
    EXPECT_TRUE(d.app().new_connection_open) << c.key << " " << c.tabs;
  }
}

// "Discover" is reached by Tab after the rows; Enter opens its menu, Down walks its entries (a
// move lands in the frame after the key) and Enter picks one, as a click does.
TEST(NewconnDiscover, TheKeyboardOpensTheMenuAndPicks) {
  DialogApp d;
  open_with_two_discoveries(d);
  // Tabs two to four stand on the three rows, so the fifth reaches "Discover".
  for (int i = 0; i < 5; ++i) {
    d.h.ui.key(GLFW_KEY_TAB);
    d.frame();
  }
  d.h.ui.key(GLFW_KEY_ENTER);
  d.frame();
  d.frame();
  ASSERT_NE(vantry::kit_find_text("Find MQTT brokers (mDNS and this computer)"), nullptr);
  EXPECT_TRUE(d.app().actions.empty());
  // The menu opens with no entry marked: the first Down lands on the OPC UA entry and the second
  // on the MQTT one, which is front end 2.
  for (int i = 0; i < 2; ++i) {
    d.h.ui.key(GLFW_KEY_DOWN);
    d.frame();
    d.frame();
  }
  d.h.ui.key(GLFW_KEY_ENTER);
  d.frame();
  d.frame();
  EXPECT_FALSE(d.app().new_connection_open);
  ASSERT_EQ(d.app().actions.size(), 1u);
  const auto* pick = std::get_if<Pick>(&d.app().actions[0]);
  ASSERT_NE(pick, nullptr);
  EXPECT_EQ(pick->front_end, std::optional<std::size_t>(2));
}

}  // namespace

// The figures of the dialog as drawn: the rows' layout, faces and colours, and the gaps and
// line between the rows and the Discover row.
TEST(NewconnLayout, RowsLineAndDiscoverRowStandWhereTheyShould) {
  DialogApp d;
  d.app().new_connection_open = true;
  d.frame();
  d.frame();
  const vantry::Palette pal = vantry::kit_theme();
  // Finds the nth drawn text, counted from 0 in drawing order. The count goes down only when kind
  // and text have both matched, because && stops early, so find("0 saved", 2) passes over two
  // matches and returns the third. Null when there are too few, hence the ASSERT_NE after the
  // calls.
  auto find = [](std::string_view text, int nth = 0) -> const vantry::DrawRecord* {
    for (const auto& r : vantry::kit_recorded())
      if (r.kind == vantry::DrawKind::text && r.text == text && nth-- == 0) return &r;
    return nullptr;
  };
  const auto* para = find("What does it speak? You can switch later in the dialog.");
  const auto* title = find("New connection");
  ASSERT_NE(para, nullptr);
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(para->font, vantry::proportional(13));
  EXPECT_EQ(para->color, pal[vantry::Role::text_muted]);
  // The header glyph: the plus in the link colour.
  bool glyph_seen = false;
  for (const auto& r : vantry::kit_recorded())
    if (r.kind == vantry::DrawKind::text && r.text == "\xEE\x84\xBD") {
      glyph_seen = true;
      EXPECT_EQ(r.color, pal[vantry::Role::link]);
    }
  EXPECT_TRUE(glyph_seen);

  // Hover the first row for its fill: the row's rectangle.
  const auto* name0 = find("Modbus");
  ASSERT_NE(name0, nullptr);
  d.h.ui.move(shell_test::centre(*name0));
  d.frame();
  d.frame();
  // The hover fill is told from others by its colour, by covering the name's height and by being
  // wider than 300. Its edges then serve as the reference for the measurements below.
  const vantry::DrawRecord* fill = nullptr;
  for (const auto& r : vantry::kit_recorded())
    if (r.kind == vantry::DrawKind::fill && r.color == pal[vantry::Role::hover] && r.min.y <= name0->min.y &&
        r.max.y >= name0->max.y && r.max.x - r.min.x > 300)
      fill = &r;
  ASSERT_NE(fill, nullptr);
  EXPECT_FLOAT_EQ(fill->max.y - fill->min.y, 52);
  EXPECT_FLOAT_EQ(fill->rounding, 6);
  const float left = fill->min.x, right = fill->max.x, cy = (fill->min.y + fill->max.y) / 2;

  const char* names[] = {"Modbus", "OPC UA", "MQTT"};
  const char* summaries[] = {"RTU, TCP and RTU over TCP", "Binary over TCP", "3.1.1 and 5"};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(names[i]);
    // Rows are 52 high and touch, so the centres lie at cy, cy + 52 and cy + 104.
    const float row_cy = cy + 52.0f * static_cast<float>(i);  // no gap between the rows
    const auto* name = find(names[i]);
    const auto* summary = find(summaries[i]);
    // All three rows draw the same count text, so the row's number picks the match.
    const auto* count = find("0 saved", i);
    ASSERT_NE(name, nullptr);
    ASSERT_NE(summary, nullptr);
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(name->font, vantry::kit_font_medium(13));
    EXPECT_EQ(name->color, pal[vantry::Role::text]);
    EXPECT_EQ(summary->font, vantry::proportional(12));
    EXPECT_EQ(summary->color, pal[vantry::Role::text_muted]);
    EXPECT_EQ(count->font, vantry::monospace(11));
    EXPECT_EQ(count->color, pal[vantry::Role::text_faint]);
    EXPECT_NEAR(name->min.x, left + 30, 1);
    EXPECT_NEAR(summary->min.x, left + 30, 1);
    EXPECT_NEAR(summary->min.y - name->max.y, 1, 1);
    EXPECT_NEAR((name->min.y + summary->max.y) / 2, row_cy, 1.5);
    EXPECT_NEAR(count->max.x, right - 12, 1);
    EXPECT_NEAR((count->min.y + count->max.y) / 2, row_cy, 1);
    // The rows share one icon glyph, so the text can't tell them apart. A centre within 3 of the
    // row's own can, with the next row 52 away. The flag catches a row with no icon, where the
    // loop would check nothing.
    bool icon = false;
    for (const auto& r : vantry::kit_recorded())
      if (r.kind == vantry::DrawKind::text && r.text == "\xEE\x80\x80" && std::abs((r.min.y + r.max.y) / 2 - row_cy) < 3) {
        icon = true;
        EXPECT_EQ(r.font, vantry::kit_font_icons(14));
        EXPECT_EQ(r.color, pal[vantry::Role::link]);
        EXPECT_NEAR((r.min.x + r.max.x) / 2, left + 12, 1.5);
      }
    EXPECT_TRUE(icon);
  }
  const float rows_bottom = fill->min.y + 3 * 52;
  // Takes the first band-coloured fill below the rows, with 1 of slack for rounding, and stops
  // there so that a later fill in the same colour can't replace it.
  const vantry::DrawRecord* line = nullptr;
  for (const auto& r : vantry::kit_recorded())
    if (r.kind == vantry::DrawKind::fill && r.color == pal[vantry::Role::band] && r.min.y > rows_bottom - 1) {
      line = &r;
      break;
    }
  ASSERT_NE(line, nullptr);
  EXPECT_NEAR(line->min.y - rows_bottom, 12, 0.5);
  EXPECT_FLOAT_EQ(line->max.y - line->min.y, 1);
  EXPECT_NEAR(line->min.x, left, 0.5);
  EXPECT_NEAR(line->max.x, right, 0.5);
  const auto* not_sure = find("Not sure?");
  ASSERT_NE(not_sure, nullptr);
  // From the rows' bottom it is 12 to the line, 1 for the line and 12 more, so the Discover row
  // starts about 25 below the last protocol row.
  const float discover_top = line->max.y + 12;
  EXPECT_GE(not_sure->min.y, discover_top - 0.5);
  EXPECT_LT(not_sure->min.y, discover_top + 12);
}
