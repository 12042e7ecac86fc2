// The connections import: every chosen entry saved through its front end, each seeing the ids
// saved before it; the result lines, the toast, the file's sites and the opened branches; the
// "Select all" line; and the dialog's buttons and texts.
#include <gtest/gtest.h>

#include <algorithm>

#include "dialogs/tag_dialogs.hpp"
#include "frame/transfer/import_list.hpp"
#include "shell_harness.hpp"
#include "vantry/record.hpp"

namespace {

// Names a new connection "line-a" unless the context already holds it, then "line-a-2", …
class ImportingFrontEnd : public shell_test::FakeFrontEnd {
 public:
  using FakeFrontEnd::FakeFrontEnd;
  // Saves without any file or store behind it. A refusal returns before anything is recorded, so
  // seen, sites and entries grow on success alone and their sizes count the saved connections.
  std::expected<std::string, std::string> import_connection(korv::ShellCtx& ctx, const korv::AcceptedConnection& a,
                                                            std::string_view site) override {
    if (refuse) return std::unexpected(*refuse);
    std::string id = "line-a";
    // Counting starts at 2 because the first name carries no suffix. With "line-a" already in the
    // context, the first turn builds "line-a-2", the search misses it and the loop ends there.
    for (int n = 2; std::find(ctx.connection_ids.begin(), ctx.connection_ids.end(), id) != ctx.connection_ids.end(); ++n)
      id = "line-a-" + std::to_string(n);
    // Copied before the new id is returned, so the list shows what the caller knew at the moment
    // of this call and cannot already hold this connection's own id.
    seen.push_back(std::vector<std::string>(ctx.connection_ids.begin(), ctx.connection_ids.end()));
    sites.push_back(std::string(site));
    korv::ConnectionEntry e = shell_test::entry(id, kind());
    // The site comes from the argument, not from a.record.site, so the saved entry shows what the
    // importer passed on.
    e.site = std::string(site);
    e.name = a.record.name;
    entries.push_back(e);
    return id;
  }
  // While set, each import fails with this text, which then turns up after "not saved: " in the
  // result's problem line.
  std::optional<std::string> refuse;
  // One snapshot of the context's ids per saved connection; sites runs parallel to it.
  std::vector<std::vector<std::string>> seen;
  std::vector<std::string> sites;
};

// A row that can be imported: error and note stay empty, so its note line falls back to the
// summary.
korvel::ImportRow row(std::string name, korv::ProtocolKind kind) {
  korvel::ImportRow r;
  r.name = std::move(name);
  r.summary = "TCP 127.0.0.1:502";
  r.kind = kind;
  return r;
}

// An app with two importing fakes, one per protocol, and one site already in the project. The
// fakes pass to the harness with the candidates; mb and mq merely point at them so a test can set
// a refusal or read what they recorded.
struct Importer {
  shell_test::Harness h;
  ImportingFrontEnd* mb = nullptr;
  ImportingFrontEnd* mq = nullptr;
  Importer() {
    std::vector<korvel::Candidate> cs;
    mb = h.add<ImportingFrontEnd>(cs, korv::kind_modbus, "mb");
    mq = h.add<ImportingFrontEnd>(cs, korv::kind_mqtt, "mq");
    h.create_with(std::move(cs));
    // The plan's file calls the same id "Cold", so the import meets a site that is known under
    // another name.
    h.app->project.project.sites = {{"cold", "Cold store"}};
    h.app->frame_begin();
  }
  korvel::App& app() { return *h.app; }
  // One entry of each fake, in sites "north" and "cold"; both chosen.
  korvel::ImportPlan plan() {
    // rows and items run in step: the item for row i sits at index i, and selection holds those
    // same indices.
    korvel::ImportPlan p;
    p.rows = {row("Line A", korv::kind_modbus), row("Broker", korv::kind_mqtt)};
    korv::AcceptedConnection a;
    a.record.kind = korv::kind_modbus;
    a.record.name = "Line A";
    a.record.site = "north";
    p.items.push_back(korvel::ImportItem{0, "{}", a});
    // The same record is refilled for the second item, so kind, name and site must all be set
    // again or the first entry's values would carry over.
    a.record.kind = korv::kind_mqtt;
    a.record.name = "Broker";
    a.record.site = "cold";
    p.items.push_back(korvel::ImportItem{1, "{}", a});
    // One site of each sort: used but missing from the project, used and already known, and used
    // by no entry.
    p.sites = {{"north", "North hall"}, {"cold", "Cold"}, {"unused", "Unused"}};
    p.selection = {0, 1};
    return p;
  }
};

// Both fakes try "line-a" first, so the second id comes out as "line-a-2" only if the importer
// adds the first saved id to the context before it calls the other front end.
TEST(ImportChosen, TwoKindsGetTwoIdsTheSecondSeeingTheFirst) {
  Importer t;
  const auto result = korvel::import_chosen_connections(t.app(), t.plan());
  EXPECT_EQ(result.imported, (std::vector<std::string>{"line-a", "line-a-2"}));
  ASSERT_EQ(t.mq->seen.size(), 1u);
  EXPECT_NE(std::find(t.mq->seen[0].begin(), t.mq->seen[0].end(), "line-a"), t.mq->seen[0].end());
  EXPECT_EQ(t.mb->sites, (std::vector<std::string>{"north"}));
  EXPECT_EQ(t.mq->sites, (std::vector<std::string>{"cold"}));
  EXPECT_EQ(korvel::import_result_line(result), "Imported 2 connections.");
  EXPECT_TRUE(result.problems.empty());
  ASSERT_TRUE(t.app().toast_slot);
  EXPECT_EQ(t.app().toast_slot->title, "Imported 2 connections");
  EXPECT_EQ(t.app().toast_slot->detail, "Nothing is dialled: open one when you need it");
  // A used file site missing from the project is added once; a known or unused one is not.
  const auto& sites = t.app().project.project.sites;
  // "cold" was there from the start at index 0, "north" is appended behind it, and "unused" stays
  // out.
  ASSERT_EQ(sites.size(), 2u);
  EXPECT_EQ(sites[1], (korv::Site{"north", "North hall"}));
  EXPECT_TRUE(t.app().project.dirty);
  EXPECT_TRUE(t.app().expanded.contains("s:north"));
  EXPECT_TRUE(t.app().expanded.contains("s:cold"));
  // The merged list holds the new connections.
  EXPECT_NE(t.app().registry.entry("line-a-2"), nullptr);
}

// Two cases on two fresh apps: a chosen entry whose front end refuses it, then a plan mixing an
// error row, an unchosen row and a chosen one.
TEST(ImportChosen, RefusalsUnchosenAndErrorRows) {
  Importer t;
  t.mq->refuse = "the broker is already saved";
  auto p = t.plan();
  const auto result = korvel::import_chosen_connections(t.app(), p);
  EXPECT_EQ(korvel::import_result_line(result), "Imported 1 connection, 1 skipped.");
  EXPECT_EQ(result.problems, (std::vector<std::string>{"MQ \xC2\xB7 Broker not saved: the broker is already saved"}));
  EXPECT_EQ(t.app().toast_slot->title, "Imported 1 connection");
  // A partial import still raises the toast, but in the warning colour.
  EXPECT_EQ(t.app().toast_slot->colour, vantry::kit_theme()[vantry::Role::warning]);

  Importer u;
  auto q = u.plan();
  q.rows[0].error = "Entry 1 names no protocol Korvel knows";
  q.rows[0].name.clear();
  // The slot is emptied, not erased, so that the later items keep the index of their row.
  q.items[0].reset();
  q.selection.clear();
  q.rows.push_back(row("Spare", korv::kind_modbus));
  // The copy keeps the site "cold", so the one entry imported here brings no new site into the
  // project.
  q.items.push_back(q.items[1]);
  q.selection = {2};
  const auto r2 = korvel::import_chosen_connections(u.app(), q);
  // Of three rows, row 2 is saved while row 0 (error) and row 1 (not chosen) both count as
  // skipped. Only the error row earns a problem line; leaving a row unchosen is no problem.
  EXPECT_EQ(korvel::import_result_line(r2), "Imported 1 connection, 2 skipped.");
  EXPECT_EQ(r2.problems, (std::vector<std::string>{"Entry 1 names no protocol Korvel knows"}));
  EXPECT_FALSE(u.app().project.dirty);  // "cold" is known, "north" went unused
}

// The plain fake brings no import of its own, and the default answer is reported in the same form
// as a front end's refusal.
TEST(ImportChosen, DefaultSlotRefuses) {
  shell_test::Harness h;
  std::vector<korvel::Candidate> cs;
  h.add<shell_test::FakeFrontEnd>(cs, korv::kind_modbus, "mb");
  h.create_with(std::move(cs));
  korvel::ImportPlan p;
  p.rows = {row("Line A", korv::kind_modbus)};
  // The record is left blank, so the "Line A" in the message is taken from the row.
  p.items.push_back(korvel::ImportItem{0, "{}", {}});
  p.selection = {0};
  const auto result = korvel::import_chosen_connections(*h.app, p);
  ASSERT_EQ(result.problems.size(), 1u);
  EXPECT_EQ(result.problems[0], "MB \xC2\xB7 Line A not saved: this protocol cannot import connections");
}

// Only rows are filled in; the selection helpers need no items.
TEST(SelectAll, CountsAndClicks) {
  korvel::ImportPlan p;
  EXPECT_EQ(korvel::import_selected_text(p), "0 of 0 selected");
  // With nothing to import the answer is false, although no row is left unselected.
  EXPECT_FALSE(korvel::import_all_selected(p));
  korvel::ImportRow bad;
  bad.error = "Entry 1 holds no connection";
  p.rows = {bad, bad};
  EXPECT_EQ(korvel::import_selected_text(p), "0 of 2 selected");
  // Error rows count towards the total but cannot be taken, so the click changes nothing.
  korvel::import_select_all_click(p);
  EXPECT_TRUE(p.selection.empty());
  p.rows = {row("a", korv::kind_modbus), bad, row("c", korv::kind_mqtt)};
  korvel::import_select_all_click(p);
  EXPECT_EQ(p.selection, (std::set<std::size_t>{0, 2}));
  EXPECT_EQ(korvel::import_selected_text(p), "2 of 3 selected");
  // True at "2 of 3": the row with an error does not stand in the way, and the next click
  // therefore clears the selection.
  EXPECT_TRUE(korvel::import_all_selected(p));
  korvel::import_select_all_click(p);
  EXPECT_EQ(korvel::import_selected_text(p), "0 of 3 selected");
  // Partial to all.
  p.selection = {2};
  korvel::import_select_all_click(p);
  EXPECT_EQ(p.selection, (std::set<std::size_t>{0, 2}));
  // Row 1 holds the error, so its click is ignored.
  korvel::import_row_click(p, 1);
  EXPECT_EQ(p.selection, (std::set<std::size_t>{0, 2}));
  korvel::import_row_click(p, 0);
  EXPECT_EQ(p.selection, (std::set<std::size_t>{2}));
  korvel::import_row_click(p, 0);
  EXPECT_EQ(p.selection, (std::set<std::size_t>{0, 2}));
  // The note line: the error, else the attention note, else the summary.
  korvel::ImportRow noted = row("n", korv::kind_modbus);
  EXPECT_EQ(korvel::import_row_note(noted), "TCP 127.0.0.1:502");
  noted.note = "the password does not travel in the file";
  EXPECT_EQ(korvel::import_row_note(noted), "the password does not travel in the file");
  EXPECT_EQ(korvel::import_row_note(bad), "Entry 1 holds no connection");
}

TEST(TransferDrawn, ButtonsAndResult) {
  Importer t;
  t.app().transfer_dialog = korvel::TransferDialog{};
  t.app().transfer_dialog->plan = t.plan();
  t.app().transfer_dialog->plan->selection = {0};
  // Draws the dialog alone, without the rest of the app's frame, and records it for the text
  // lookups.
  auto frame = [&] { t.h.ui.raw_frame([&] { korvel::connections_transfer_dialog(t.app()); }, true); };
  frame();
  frame();
  EXPECT_NE(vantry::kit_find_text("Import 1 connection"), nullptr);
  EXPECT_NE(vantry::kit_find_text("1 of 2 selected"), nullptr);
  EXPECT_NE(vantry::kit_find_text("Choose another file\xE2\x80\xA6"), nullptr);
  bool article = false;
  for (const auto& r : vantry::kit_recorded())
    if (r.kind == vantry::DrawKind::text && r.text.starts_with("An Korvel, Mb Vantry or OPC Vantry export.")) article = true;
  EXPECT_TRUE(article);
  const auto* button = vantry::kit_find_text("Import 1 connection");
  // The click runs frames of its own, so it is handed the drawing code as well as the point.
  t.h.ui.click(shell_test::centre(*button), [&] { korvel::connections_transfer_dialog(t.app()); });
  frame();
  // After the import the dialog stays open, with the result in place of the plan.
  ASSERT_TRUE(t.app().transfer_dialog);
  EXPECT_FALSE(t.app().transfer_dialog->plan);
  ASSERT_TRUE(t.app().transfer_dialog->result);
  EXPECT_NE(vantry::kit_find_text("Imported 1 connection, 1 skipped."), nullptr);
  // A second file's plan clears the result.
  t.app().transfer_dialog->plan = t.plan();
  t.app().transfer_dialog->plan->selection.clear();
  t.app().transfer_dialog->result.reset();
  frame();
  frame();
  EXPECT_NE(vantry::kit_find_text("Import 0 connections"), nullptr);
  const auto* none = vantry::kit_find_text("Import 0 connections");
  t.h.ui.click(shell_test::centre(*none), [&] { korvel::connections_transfer_dialog(t.app()); });
  EXPECT_TRUE(t.app().transfer_dialog->plan);  // disabled: nothing imported
  EXPECT_FALSE(t.app().transfer_dialog->result);
}

// The import list drawn: "Select all" takes every row that can be imported and gives them
// back; a row's own click toggles it, a row with an error never; each row's note line is the
// error, else the conflict note, else the summary, in 11-point monospace, faint.
TEST(TransferDrawn, SelectAllAndRowClicks) {
  Importer t;
  korvel::ImportPlan plan = t.plan();
  korvel::ImportRow bad = row("Broken", korv::kind_modbus);
  bad.error = "Entry 3 holds no connection";
  // No item joins this row, since the test selects rows but does not import them.
  plan.rows.push_back(bad);
  // Now each source of the note line shows once: row 0 its summary, row 1 its note, row 2 its
  // error, which also wins over the summary that row() gave it.
  plan.rows[1].note = "a connection of this name exists";
  plan.selection = {1};
  t.app().transfer_dialog = korvel::TransferDialog{};
  t.app().transfer_dialog->plan = plan;
  auto body = [&] { korvel::connections_transfer_dialog(t.app()); };
  auto frame = [&] { t.h.ui.raw_frame(body, true); };
  // The frame before finds the text where it stands now; the one after records what the click
  // changed. A failed ASSERT leaves this lambda, not the whole test.
  auto click = [&](std::string_view text) {
    frame();
    const auto* r = vantry::kit_find_text(text);
    ASSERT_NE(r, nullptr) << text;
    t.h.ui.click(shell_test::centre(*r), body);
    frame();
  };
  auto selection = [&] { return t.app().transfer_dialog->plan->selection; };
  frame();
  frame();
  EXPECT_NE(vantry::kit_find_text("1 of 3 selected"), nullptr);
  const vantry::Palette pal = vantry::kit_theme();
  for (const char* note : {"TCP 127.0.0.1:502", "a connection of this name exists", "Entry 3 holds no connection"}) {
    const auto* r = vantry::kit_find_text(note);
    ASSERT_NE(r, nullptr) << note;
    EXPECT_EQ(r->font, vantry::monospace(11)) << note;
    EXPECT_EQ(r->color, pal[vantry::Role::text_faint]) << note;
  }
  // From the partial {1} the click fills up to {0, 1}; row 2 has an error and stays out.
  click("Select all");
  EXPECT_EQ(selection(), (std::set<std::size_t>{0, 1}));
  EXPECT_NE(vantry::kit_find_text("2 of 3 selected"), nullptr);
  click("Select all");
  EXPECT_TRUE(selection().empty());
  // Clicked while the selection is empty, so that a wrongly accepted row 2 would show up as {2}.
  click("Can't import");
  EXPECT_TRUE(selection().empty());
  click("MQ \xC2\xB7 Broker");
  EXPECT_EQ(selection(), (std::set<std::size_t>{1}));
  click("MQ \xC2\xB7 Broker");
  EXPECT_TRUE(selection().empty());
}

}  // namespace
