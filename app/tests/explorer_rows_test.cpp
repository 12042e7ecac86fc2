// What the explorer lists, without drawing: the query, the branch keys and groups, the tag
// rows and their count, the problems' order, the note chips, the Project and Recordings texts.
#include <gtest/gtest.h>

#include "explorer_fakes.hpp"
#include "frame/explorer/explorer_rows.hpp"
#include "frame/explorer/explorer_tag_hits.hpp"
#include "project/demo_project.hpp"
#include "vantry/kit_fonts.hpp"

namespace {

using explorer_test::Bench;
using explorer_test::connection;

TEST(ExplorerRows, QueryTrimsWhiteSpaceAndFoldsCase) {
  struct Case {
    const char* text;
    const char* query;
  } cases[] = {
      {"  Pump ", "pump"},
      {"\xC3\x84PUMPE", "\xC3\xA4pumpe"},        // Ä folds like A
      {"Stra\xC3\x9F" "e", "strasse"},
      {"\xE2\x80\x83Line A\xC2\xA0", "line a"},  // em space and no-break space are White_Space
      {"   ", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(korvel::explorer_query(c.text), c.query) << c.text;
  EXPECT_TRUE(korvel::explorer_text_matches("OPC-Gateway", "opc"));
  EXPECT_FALSE(korvel::explorer_text_matches("Boiler", "pump"));
  EXPECT_TRUE(korvel::explorer_text_matches("anything", ""));
  EXPECT_TRUE(korvel::explorer_text_matches("\xC3\x96l-Pumpe", korvel::explorer_query("\xC3\x96L")));
}

TEST(ExplorerRows, SiteKeysTakeProjectOrderThenConnectionOrder) {
  const std::vector<korv::Site> sites{{"north", "North"}, {"south", "South"}};
  const std::vector<korv::ConnectionEntry> conns{connection("a", "A", "south", korv::kind_modbus), connection("b", "B", "lab", korv::kind_modbus),
                                                 connection("c", "C", "north", korv::kind_modbus), connection("d", "D", "lab", korv::kind_modbus),
                                                 connection("e", "E", "", korv::kind_modbus)};
  EXPECT_EQ(korvel::explorer_site_keys(sites, conns), (std::vector<std::string>{"north", "south", "lab", ""}));
}

struct Groups {
  std::vector<std::string> sites;
  std::vector<std::vector<std::string>> connections;
};
Groups groups_for(Bench& b, std::string_view query) {
  const auto keys = korvel::explorer_site_keys(b.app().project.project.sites, b.app().registry.entries);
  korvel::ExplorerTreeRows it{&b.app(), keys, query, b.app().registry.entries};
  Groups out;
  while (auto g = korvel::explorer_tree_rows(it)) {
    out.sites.push_back(g->site + "=" + g->name);
    std::vector<std::string> ids;
    for (const auto* c : g->connections) ids.push_back(c->id);
    out.connections.push_back(ids);
  }
  return out;
}

TEST(ExplorerRows, GroupsFilterBySiteNameConnectionNameProtocolAndChildren) {
  Bench b;
  b.app().project.project.sites = {{"north", "North hall"}, {"empty", "Empty bay"}, {"mqtt-room", "MQTT room"}};
  b.fakes[0]->entries = {connection("gw", "OPC-Gateway", "north", korv::kind_modbus), connection("pump", "Pump 1", "lab", korv::kind_modbus, korv::ConnStatus::connected)};
  b.fakes[1]->entries = {connection("ua", "Boiler", "north", korv::kind_opcua)};
  b.fakes[2]->entries = {connection("mq", "Broker", "", korv::kind_mqtt), connection("mq2", "Line", "mqtt-room", korv::kind_mqtt)};
  b.fakes[0]->child_texts["pump"] = "holding 40001 flow";
  b.frame();

  // Empty query: every branch, the empty project site included.
  Groups all = groups_for(b, "");
  EXPECT_EQ(all.sites, (std::vector<std::string>{"north=North hall", "empty=Empty bay", "mqtt-room=MQTT room",
                                                  "lab=lab", "="}));
  EXPECT_EQ(all.connections[0], (std::vector<std::string>{"gw", "ua"}));
  EXPECT_TRUE(all.connections[1].empty());

  struct Case {
    const char* query;
    std::vector<std::string> sites;
    std::vector<std::vector<std::string>> connections;
  } cases[] = {
      // Through the protocol label "OPC UA" and the name "OPC-Gateway".
      {"opc", {"north=North hall"}, {{"gw", "ua"}}},
      // Every MQTT connection, and the whole site whose name holds the text.
      {"mqtt", {"mqtt-room=MQTT room", "="}, {{"mq2"}, {"mq"}}},
      // A site name match keeps all its connections.
      {"hall", {"north=North hall"}, {{"gw", "ua"}}},
      // Children that match, on a connected connection.
      {"40001", {"lab=lab"}, {{"pump"}}},
      // No match: no groups, and an empty project site is not shown either.
      {"zzz", {}, {}},
  };
  for (const auto& c : cases) {
    Groups g = groups_for(b, c.query);
    EXPECT_EQ(g.sites, c.sites) << c.query;
    EXPECT_EQ(g.connections, c.connections) << c.query;
  }
}

TEST(ExplorerRows, TagRowsAndTheirCountLeaveOutUnknownConnections) {
  Bench b;
  b.fakes[0]->entries = {connection("plc", "PLC", "", korv::kind_modbus)};
  korv::Tag t;
  t.connection = "plc";
  auto& tags = b.app().project.project.tags.edit();  // changed here, before any frame
  for (const char* id : {"flow", "level", "temp"}) {
    t.id = id;
    t.label = std::string("Tank ") + id;
    tags.push_back(t);
  }
  t.connection = "gone";
  for (const char* id : {"x1", "x2"}) {
    t.id = id;
    t.label = id;
    tags.push_back(t);
  }
  b.frame();
  EXPECT_EQ(korvel::explorer_tag_count(b.app()), "3");

  const auto listed = korvel::fusion::project_tags_connection_check(b.app());
  auto rows = [&](std::string_view q) {
    korvel::ExplorerTagRows it{&b.app(), listed, q};
    std::vector<korvel::ExplorerTagRow> out;
    while (auto r = korvel::explorer_tag_rows(it)) out.push_back(*r);
    return out;
  };
  // The fake's address label is "@" and the id: label, id and address each match.
  EXPECT_EQ(rows("tank").size(), 3u);
  ASSERT_EQ(rows("@level").size(), 1u);
  EXPECT_EQ(rows("@level")[0], (korvel::ExplorerTagRow{"level", "Tank level", "PLC \xC2\xB7 @level"}));
  EXPECT_TRUE(rows("x1").empty());  // its connection is unknown
}

// The hits kept between frames: made again only when the query, the tags or a connection
// changes, a step of tags at a time, the last hits standing until a walk ends; always the rows
// a whole walk gives.
TEST(ExplorerRows, TagHitsAreWalkedOncePerChangeAndTheLastOnesStand) {
  Bench b;
  b.fakes[0]->entries = {connection("plc", "PLC", "", korv::kind_modbus)};
  {
    auto& tags = b.app().project.project.tags.edit();
    korv::Tag t;
    t.connection = "plc";
    for (int i = 0; i < 500; ++i) {
      t.id = "t" + std::to_string(i);
      t.label = i % 20 == 0 ? "Pump " + std::to_string(i) : "";
      tags.push_back(t);
    }
  }
  b.frame();
  auto whole = [&](std::string_view q) {
    korvel::ExplorerTagRows it{&b.app(), korvel::fusion::project_tags_connection_check(b.app()), q};
    std::vector<korvel::ExplorerTagRow> out;
    while (auto r = korvel::explorer_tag_rows(it)) out.push_back(*r);
    return out;
  };
  korvel::ExplorerTagHits hits;
  // Steps of 64 tags: 500 tags take 8 of them.
  auto walk = [&](std::string_view q) {
    int steps = 1;
    while (!korvel::explorer_tag_hits_step(hits, b.app(), q, 64)) ++steps;
    return steps;
  };
  EXPECT_FALSE(korvel::explorer_tag_hits_step(hits, b.app(), "pump", 64));
  EXPECT_TRUE(hits.rows.empty()) << "no walk has ended yet";
  EXPECT_EQ(walk("pump"), 7);
  EXPECT_EQ(hits.rows, whole("pump"));
  EXPECT_EQ(hits.rows.size(), 25u);
  // Nothing changed: no walk at all.
  EXPECT_TRUE(korvel::explorer_tag_hits_step(hits, b.app(), "pump", 1));

  // A new query: the hits of "pump" stand until its walk ends.
  EXPECT_FALSE(korvel::explorer_tag_hits_step(hits, b.app(), "pump 1", 64));
  EXPECT_EQ(hits.rows.size(), 25u);
  walk("pump 1");
  EXPECT_EQ(hits.rows, whole("pump 1"));
  EXPECT_EQ(hits.rows.size(), 5u);  // 100, 120, … 180

  // A tag added, a connection renamed: each makes a new walk, whose rows are the App's now.
  korv::Tag added;
  added.id = "x";
  added.label = "Pump 1 spare";
  added.connection = "plc";
  b.app().project.project.tags.push_back(added);
  b.frame();
  EXPECT_FALSE(korvel::explorer_tag_hits_step(hits, b.app(), "pump 1", 64));
  walk("pump 1");
  EXPECT_EQ(hits.rows, whole("pump 1"));
  EXPECT_EQ(hits.rows.back().id, "x");
  b.fakes[0]->entries[0].name = "Boiler PLC";
  b.frame();
  walk("pump 1");
  EXPECT_EQ(hits.rows, whole("pump 1"));
  EXPECT_EQ(hits.rows.back().detail, "Boiler PLC \xC2\xB7 @x");

  // An address text that changed inside a front end: a list walked in one step is walked again
  // each time and reads it at once; a longer one's hits stand until a change they were made of.
  b.fakes[0]->address_prefix = "#";
  EXPECT_TRUE(korvel::explorer_tag_hits_step(hits, b.app(), "pump 1", 64));
  EXPECT_EQ(hits.rows.back().detail, "Boiler PLC \xC2\xB7 @x");
  EXPECT_TRUE(korvel::explorer_tag_hits_step(hits, b.app(), "pump 1", 1000));
  EXPECT_EQ(hits.rows.back().detail, "Boiler PLC \xC2\xB7 #x");
  EXPECT_EQ(hits.rows, whole("pump 1"));

  // The empty query has none, at once.
  EXPECT_TRUE(korvel::explorer_tag_hits_step(hits, b.app(), "", 1));
  EXPECT_TRUE(hits.rows.empty());
}

TEST(ExplorerRows, ProblemsComeBySeverityKeepingRegistryOrder) {
  Bench b;
  auto problem = [](std::string title, korv::Severity severity) {
    korv::Problem p;
    p.title = std::move(title);
    p.severity = severity;
    return p;
  };
  b.fakes[0]->problem_list = {problem("a-info", korv::Severity::info), problem("a-error", korv::Severity::error)};
  b.fakes[2]->problem_list = {problem("c-warning", korv::Severity::warning), problem("c-error", korv::Severity::error),
                              problem("c-info", korv::Severity::info)};
  std::vector<std::string> order;
  for (const auto& e : korvel::collect_problems(b.app())) order.push_back(e.problem.title + "@" + std::to_string(e.front_end));
  EXPECT_EQ(order, (std::vector<std::string>{"a-error@0", "c-error@2", "c-warning@2", "a-info@0", "c-info@2"}));
}

TEST(ExplorerRows, NotesBecomeChipsAndOneActionLink) {
  const vantry::Palette pal = vantry::palette_dark();
  korv::RowNote refused{"connection refused", "refused", std::nullopt, std::nullopt, "plug-zap", korv::Tone::warning};
  korv::RowNote faint{"idle", std::nullopt, std::nullopt, std::nullopt, "moon", korv::Tone::neutral};
  korv::RowNote retry{"try again", std::nullopt, "Retry", "retry:pal", "rotate-ccw", korv::Tone::neutral};
  korv::RowNote second{"later", std::nullopt, "Later", "later:pal", "clock", korv::Tone::neutral};
  korv::RowNote live{"live", std::nullopt, std::nullopt, std::nullopt, "", korv::Tone::highlighted};
  const std::vector<korv::RowNote> notes{refused, faint, retry, second, live};
  const korvel::NoteChips chips = korvel::note_chips(notes, pal);
  ASSERT_EQ(chips.trail.size(), 3u);
  EXPECT_EQ(chips.trail[0].kind, vantry::TrailKind::warning_glyph_label);  // the warning pair: glyph and label
  EXPECT_EQ(chips.trail[0].text, "plug-zap");
  EXPECT_EQ(chips.trail[0].text2, "refused");
  EXPECT_EQ(chips.trail[1].kind, vantry::TrailKind::glyph);  // the glyph alone, faint
  EXPECT_EQ(chips.trail[1].text, "moon");
  EXPECT_EQ(chips.trail[1].colour, pal[vantry::Role::text_faint]);
  EXPECT_EQ(chips.trail[2].kind, vantry::TrailKind::status_dot);  // a live dot in purple
  EXPECT_EQ(chips.trail[2].colour, vantry::rgb(0x7B61D1));
  EXPECT_EQ(chips.link_label, "Retry");
  EXPECT_EQ(chips.link_action, "retry:pal");
}

TEST(ExplorerRows, ProjectLineAndRecordingClock) {
  const std::optional<std::filesystem::path> home("/home/ann");
  korvel::ProjectDoc demo = korvel::builtin_demo_project();
  EXPECT_EQ(korvel::project_folder_line(demo, home), "bundled demo project");
  korvel::ProjectDoc untitled;
  untitled.project.name = "Untitled";
  untitled.file_name = "untitled.korv.yaml";
  EXPECT_EQ(korvel::project_folder_line(untitled, home), "not saved yet");
  korvel::ProjectDoc saved;
  saved.path = "/home/ann/projects/plant.korv.yaml";
  EXPECT_EQ(korvel::project_folder_line(saved, home), "~/projects");
  saved.path = "/srv/plant.korv.yaml";
  EXPECT_EQ(korvel::project_folder_line(saved, home), "/srv");
  saved.path = "plant.korv.yaml";  // no folder: read like an unsaved project
  EXPECT_EQ(korvel::project_folder_line(saved, home), "not saved yet");

  EXPECT_EQ(korvel::recording_elapsed_text(1'000'187'000, 1'000'000'000), "REC 03:07 \xC2\xB7 stop to save");
  EXPECT_EQ(korvel::recording_elapsed_text(3'725'000, 0), "REC 62:05 \xC2\xB7 stop to save");
  EXPECT_EQ(korvel::recording_elapsed_text(0, 5'000), "REC 00:00 \xC2\xB7 stop to save");
}

}  // namespace
