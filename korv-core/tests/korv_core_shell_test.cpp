// The shared core the shell and the front ends use: badge initials, tab identity, the tag
// lookup, file moves between folders, timed repaints and the bounded waits at exit.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <ctime>
#include <limits>

#include "korv/exit_wait.hpp"
#include "korv/file_moves.hpp"
#include "korv/frontend.hpp"
#include "korv/gui.hpp"
#include "korv/protocol_name.hpp"
#include "korv/records.hpp"
#include "korv/tag_index.hpp"
#include "korv/secrets.hpp"
#include "korv_test/empty_front_end.hpp"
#include "korv_test/temp_dir.hpp"
#include "korv_test/shell_context.hpp"

namespace {

using namespace std::chrono_literals;

// Two or more words give the first character of the first two; a single word gives its own first
// two. Spaces, dashes and slashes separate words, and a name with nothing else gives "?". Case is
// raised for non-ASCII letters too, which can lengthen the result: the sharp s becomes SS, so that
// row gives three letters.
TEST(KorvCoreInitials, NameInitials) {
  struct Case {
    const char* name;
    const char* initials;
  } cases[] = {
      {"", "?"},          {"-", "?"},           {" pump ", "PU"},    {"a b", "AB"},
      {"7 Seas", "7S"},   {"\xC3\x9F" "a", "SSA"}, {"Boiler", "BO"}, {"X", "X"},
      {"line 2 pump", "L2"}, {"Line-2 Pump", "L2"}, {"--//", "?"},   {"\xC3\xA9t\xC3\xA9", "\xC3\x89T"},
  };
  for (const auto& c : cases) EXPECT_EQ(korv::name_initials(c.name), c.initials) << c.name;
}

TEST(KorvCoreInitials, Candidates) {
  using V = std::vector<std::string>;
  // The initials of both words come first, then the first two letters of each word.
  EXPECT_EQ(korv::initials_candidates("Cold Room"), (V{"CR", "CO", "RO"}));
  // Both words would give AB, and it is listed once.
  EXPECT_EQ(korv::initials_candidates("ab ab"), (V{"AA", "AB"}));
  EXPECT_EQ(korv::initials_candidates("Boiler"), (V{"BO"}));
  EXPECT_EQ(korv::initials_candidates("a"), (V{"A"}));
  EXPECT_EQ(korv::initials_candidates(""), (V{"?"}));
  // "ßa" leads with three characters and "x" with one: neither is a two-letter candidate.
  EXPECT_EQ(korv::initials_candidates("\xC3\x9F" "a x"), (V{"SSX"}));
}

// Two tabs are the same when all but the extra part agree. The copies below each change one part
// of the same tab, so each check shows the weight of that part.
TEST(KorvCoreTabs, SameTabIgnoresOnlyExtra) {
  korv::TabRef a = korv::TabRef::with_connection("tags", "linea");
  a.item = "r1";
  korv::TabRef b = a;
  b.extra = "other";
  EXPECT_TRUE(korv::TabRef::same_tab(a, b));
  // No tab at all is not the same as any given tab, so a caller can pass an absent active tab.
  EXPECT_FALSE(korv::TabRef::same_tab(std::nullopt, b));
  korv::TabRef c = a;
  c.kind = korv::kind_opcua;
  EXPECT_FALSE(korv::TabRef::same_tab(a, c));
  korv::TabRef d = a;
  d.connection.reset();
  EXPECT_FALSE(korv::TabRef::same_tab(a, d));
  EXPECT_EQ(korv::TabRef::make("decoder").kind, korv::no_kind);
  // An empty connection name is still a connection, distinct from a tab that has none.
  EXPECT_TRUE(korv::TabRef::with_connection("x", "").connection.has_value());

  std::vector<korv::WorkbenchRequest> queue;
  korv::push_open_tab(queue, a);
  korv::push_open_tab(queue, c);
  ASSERT_EQ(queue.size(), 2u);
  // Requests are added at the end, so the second one holds the second tab. std::get throws if the
  // request is of another kind.
  EXPECT_EQ(std::get<korv::request::OpenTab>(queue[1]).tab, c);
}

// Ids are matched by case, and where an id is repeated the first tag wins.
TEST(KorvCoreTags, FindTagById) {
  std::vector<korv::Tag> tags;
  EXPECT_EQ(korv::find_tag_by_id(tags, "a"), nullptr);
  auto tag = [](std::string id, std::string label) {
    korv::Tag t;
    t.id = std::move(id);
    t.label = std::move(label);
    return t;
  };
  tags.push_back(tag("a", "first"));
  tags.push_back(tag("A", "upper"));
  tags.push_back(tag("a", "second"));
  ASSERT_NE(korv::find_tag_by_id(tags, "a"), nullptr);
  EXPECT_EQ(korv::find_tag_by_id(tags, "a")->label, "first");
  EXPECT_EQ(korv::find_tag_by_id(tags, "A")->label, "upper");
  EXPECT_EQ(korv::find_tag_by_id(tags, "b"), nullptr);
  // The index finds the same tags, the first of a repeated id included.
  const korv::TagIndex index(tags);
  // Compares the pointers themselves, so the index must lead to the very same tag in the vector,
  // and to null for "b" and the empty id.
  for (std::string_view id : {"a", "A", "b", ""}) EXPECT_EQ(index.find(id), korv::find_tag_by_id(tags, id)) << id;
}

TEST(KorvCoreRecords, ConnectedStatuses) {
  // Goes through the numbers 0 to 7, so a change in the order of the statuses shows up here as
  // well as a change in the check.
  for (int s = 0; s < 8; ++s) EXPECT_EQ(korv::is_connected(static_cast<korv::ConnStatus>(s)), s == 2 || s == 3) << s;
}

TEST(KorvCoreRecords, ProtocolNamesByKind) {
  // The last two rows are kinds without a protocol: each lookup answers them with an empty text.
  struct Case {
    korv::ProtocolKind kind;
    std::string_view name, short_name, folder, front_end;
  } cases[] = {{korv::kind_modbus, "Modbus", "MB", "modbus", "mb-ui"},
               {korv::kind_opcua, "OPC UA", "UA", "opcua", "opc-ui"},
               {korv::kind_mqtt, "MQTT", "MQ", "mqtt", "mqtt-ui"},
               {static_cast<korv::ProtocolKind>(3), "", "", "", ""},
               {korv::no_kind, "", "", "", ""}};
  for (const auto& c : cases) {
    EXPECT_EQ(korv::protocol_name(c.kind), c.name) << int(c.kind);
    EXPECT_EQ(korv::protocol_short_name(c.kind), c.short_name) << int(c.kind);
    EXPECT_EQ(korv::protocol_folder_name(c.kind), c.folder) << int(c.kind);
    EXPECT_EQ(korv::protocol_front_end_name(c.kind), c.front_end) << int(c.kind);
  }
}

// Makes the parent folders first, so a test can name a nested file directly.
void put(const std::filesystem::path& p, std::string_view text) {
  std::filesystem::create_directories(p.parent_path());
  korv_test::write_file(p, std::string(text));
}

// The source folder holds one file that may move and several that may not: a name taken in the
// target, another suffix, the suffix in other case, a folder and a link.
TEST(KorvCoreFileMoves, MovesOnlyFilesWithTheSuffixAndNeverOverwrites) {
  korv_test::TempDir dir("korv-moves");
  auto from = dir / "from";
  auto to = dir / "to" / "deep";
  put(from / "a.json", "a");
  put(from / "b.json", "b-new");
  put(from / "c.txt", "c");
  put(from / "d.JSON", "d");
  std::filesystem::create_directories(from / "sub.json");
  put(from / "sub.json" / "inner.json", "i");
  put(to / "b.json", "b-old");
  // The link's name has the suffix, but it points at nothing. It must neither count as moved nor
  // turn the whole move into an error.
  std::filesystem::create_symlink(dir / "nowhere", from / "dangling.json");

  auto moved = korv::move_files_with_suffix(from, to, ".json");
  ASSERT_TRUE(moved) << moved.error().message();
  // The count covers files that really moved. b.json has the right suffix but stays, because its
  // name is taken in the target.
  EXPECT_EQ(*moved, 1u);
  EXPECT_EQ(korv_test::read_file(to / "a.json"), "a");
  EXPECT_FALSE(std::filesystem::exists(from / "a.json"));
  EXPECT_EQ(korv_test::read_file(to / "b.json"), "b-old");
  EXPECT_EQ(korv_test::read_file(from / "b.json"), "b-new");
  EXPECT_TRUE(std::filesystem::exists(from / "c.txt"));
  EXPECT_TRUE(std::filesystem::exists(from / "d.JSON"));
  EXPECT_TRUE(std::filesystem::is_directory(from / "sub.json"));
  EXPECT_FALSE(std::filesystem::exists(to / "sub.json"));
}

TEST(KorvCoreFileMoves, MissingSourceGivesZeroAndATargetThatCannotBeMadeIsAnError) {
  korv_test::TempDir dir("korv-moves");
  auto none = korv::move_files_with_suffix(dir / "missing", dir / "to", ".json");
  ASSERT_TRUE(none);
  EXPECT_EQ(*none, 0u);
  // With nothing to move, the target folder is not made either.
  EXPECT_FALSE(std::filesystem::exists(dir / "to"));

  put(dir / "from" / "a.json", "a");
  // A plain file stands where a folder is needed, so the target cannot be created. The source file
  // must survive that error.
  put(dir / "blocker", "a file where the folder should go");
  auto blocked = korv::move_files_with_suffix(dir / "from", dir / "blocker" / "to", ".json");
  EXPECT_FALSE(blocked);
  EXPECT_TRUE(std::filesystem::exists(dir / "from" / "a.json"));
}

TEST(KorvCoreFileMoves, AcrossFileSystemsCopiesThenDeletes) {
  // /dev/shm is a tmpfs; the temporary folder usually is not.
  if (!std::filesystem::is_directory("/dev/shm")) GTEST_SKIP() << "no /dev/shm";
  korv_test::TempDir dir("korv-moves");
  // The process id keeps test runs going on at the same time out of each other's folder.
  std::filesystem::path shm = std::filesystem::path("/dev/shm") / ("korv-moves-" + std::to_string(::getpid()));
  std::filesystem::create_directories(shm);
  // The suffix has two dots, so it must be compared with the end of the name; the path's extension
  // would be just .yaml.
  put(shm / "x.mqmap.yaml", "x");
  auto moved = korv::move_files_with_suffix(shm, dir / "to", ".mqmap.yaml");
  // Cleans up before the checks, since a failing ASSERT leaves the test at once and the folder
  // lies outside the temporary one.
  std::filesystem::remove_all(shm);
  ASSERT_TRUE(moved);
  EXPECT_EQ(*moved, 1u);
  EXPECT_EQ(korv_test::read_file(dir / "to" / "x.mqmap.yaml"), "x");
}

// An unreadable file is kept under a dated name in its folder; a second one in the same second
// takes "-2", and nothing existing is ever replaced.
TEST(KorvCoreFileMoves, KeepBrokenFileNeverReplacesAName) {
  korv_test::TempDir dir("korv-broken");
  const std::filesystem::path file = dir / "connections.json";
  std::tm local{};
  // std::tm counts years from 1900 and months from 0, so month 11 is December and the name carries
  // 20261227.
  local.tm_year = 2026 - 1900;
  local.tm_mon = 11;
  local.tm_mday = 27;
  local.tm_hour = 6;
  local.tm_min = 5;
  local.tm_sec = 9;
  // A negative value lets mktime work out whether summer time applies. The time is built as local
  // time because the name is written in local time.
  local.tm_isdst = -1;
  // The time is handed in rather than read from the clock, so both files fall in the same second
  // and the names can be checked exactly.
  const auto now = std::chrono::system_clock::from_time_t(std::mktime(&local));

  put(file, "[{,");
  auto first = korv::keep_broken_file(file, now);
  ASSERT_TRUE(first) << first.error().message();
  EXPECT_EQ(*first, dir / "connections.json.broken-20261227-060509");
  EXPECT_EQ(korv_test::read_file(*first), "[{,");
  EXPECT_FALSE(std::filesystem::exists(file));

  put(file, "second");
  // The plain dated name is held by the first file and this takes "-2", so the next free name is
  // "-3".
  put(dir / "connections.json.broken-20261227-060509-2", "taken by someone else");
  auto second = korv::keep_broken_file(file, now);
  ASSERT_TRUE(second);
  EXPECT_EQ(*second, dir / "connections.json.broken-20261227-060509-3");
  EXPECT_EQ(korv_test::read_file(*first), "[{,");
  EXPECT_EQ(korv_test::read_file(dir / "connections.json.broken-20261227-060509-2"), "taken by someone else");
  EXPECT_EQ(korv_test::read_file(*second), "second");

  // A file that is not there is reported as an error, not passed over as nothing to keep.
  auto missing = korv::keep_broken_file(dir / "missing.json", now);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), std::make_error_code(std::errc::no_such_file_or_directory));
}

// Notes the delays asked for instead of waiting, so the test can check them to the nanosecond.
// Immediate repaints are not noted.
struct FakeGui : korv::Gui {
  double predicted = 0.016;
  std::vector<std::chrono::nanoseconds> asked;
  double predicted_frame_interval() const override { return predicted; }
  void repaint_after(std::chrono::nanoseconds after, std::source_location) override { asked.push_back(after); }
  void request_repaint() override {}
};

// The delay asked for is the time given plus the predicted frame interval plus 2 ms. For 0.5 s
// that is 500 + 16 + 2 = 518 ms.
TEST(KorvCoreRepaint, NeverEarly) {
  FakeGui gui;
  korv::request_repaint_after_animation(gui, 0.5);
  // A negative or NaN time counts as zero, which leaves 16 + 2 = 18 ms.
  korv::request_repaint_after_animation(gui, -1);
  korv::request_repaint_after_animation(gui, std::nan(""));
  // A negative frame interval counts as zero as well: 20 + 0 + 2 = 22 ms.
  gui.predicted = -3;
  korv::request_repaint_after_animation(gui, 0.02);
  ASSERT_EQ(gui.asked.size(), 4u);
  EXPECT_EQ(gui.asked[0], 518'000'000ns);
  EXPECT_EQ(gui.asked[1], 18'000'000ns);
  EXPECT_EQ(gui.asked[2], 18'000'000ns);
  EXPECT_EQ(gui.asked[3], 22'000'000ns);
}

TEST(KorvCoreExitWait, JoinsAThreadThatEndsAndLeavesOneThatDoesNot) {
  // The flag is shared by the whole process, so it is cleared first and again at the end to keep
  // this test apart from others.
  korv::reset_threads_left_at_exit();
  auto quick = korv::ExitThread::spawn("quick", [] { std::this_thread::sleep_for(20ms); });
  ASSERT_TRUE(quick);
  EXPECT_TRUE(quick->join(1000ms));
  EXPECT_FALSE(quick->holds());
  EXPECT_FALSE(korv::threads_left_at_exit());

  // Shared ownership, because the thread goes on after the join gives up and may still read the
  // flag when this function has returned.
  auto release = std::make_shared<std::atomic<bool>>(false);
  auto stuck = korv::ExitThread::spawn("stuck", [release] {
    while (!release->load()) std::this_thread::sleep_for(1ms);
  });
  ASSERT_TRUE(stuck);
  auto start = std::chrono::steady_clock::now();
  // The join returns false once the time is up. The handle lets go of the thread even so, and the
  // process-wide flag records that one was left running.
  EXPECT_FALSE(stuck->join(100ms));
  EXPECT_GE(std::chrono::steady_clock::now() - start, 100ms);
  EXPECT_FALSE(stuck->holds());
  EXPECT_TRUE(korv::threads_left_at_exit());
  // Lets the left thread end. This comes after the checks, which need it still running.
  release->store(true);
  korv::reset_threads_left_at_exit();
}

// A front end that implements only what it must: the defaults answer with the refusal texts.
struct Bare : korv_test::EmptyFrontEnd {
  // Counts its calls, which shows whether a default method leads here.
  void explorer_children(korv::DrawArea, const korv::ConnectionEntry&, korv::ShellCtx&) override { ++children; }
  int children = 0;
};

TEST(KorvCoreFrontEnd, DefaultsRefuseWithTheirTexts) {
  Bare fe;
  korv_test::ShellContext shell(0);
  korv::ShellCtx& ctx = shell.ctx;
  // Some defaults return the refusal text itself, others an expected value with the text as its
  // error, hence the two ways of checking.
  EXPECT_EQ(fe.move_connection(ctx, "a", "b"), "this protocol cannot move its connections");
  EXPECT_EQ(fe.check_import({}).error(), "this protocol cannot import connections");
  EXPECT_EQ(fe.import_connection(ctx, {}, "s").error(), "this protocol cannot import connections");
  EXPECT_EQ(fe.parse_address("a", "1").error(), "addresses of this protocol cannot be typed");
  EXPECT_EQ(fe.write_tag({}, ctx), "this protocol cannot write a tag");
  EXPECT_FALSE(fe.children_match({}, "x"));
  EXPECT_FALSE(fe.shows_children_offline("x"));
  EXPECT_FALSE(fe.can_browse({}));
  EXPECT_TRUE(fe.panel_buttons(korv::SideView::explorer, false).empty());
  EXPECT_TRUE(fe.export_connections().empty());
  EXPECT_TRUE(fe.address_choices("a").empty());
  EXPECT_FALSE(fe.simulator_offer());
  EXPECT_FALSE(fe.tag_view({}));
  EXPECT_FALSE(fe.goto_action());
  // The default for the filtered view draws the plain children, so a front end without a filter
  // still shows them. The count of 1 shows the call came through.
  fe.explorer_children_filtered({}, {}, "search", ctx);
  EXPECT_EQ(fe.children, 1);
}

}  // namespace

// The test context's slots are each their own: setting the selection leaves the recording
// unset, and the context reads every slot as the test last set it.
TEST(KorvTestShellContext, EachSlotIsItsOwn) {
  korv_test::ShellContext shell;
  // Taken once, before any slot is set. The later checks work because the context refers to the
  // slots and does not copy them.
  const korv::ShellCtx& ctx = shell.ctx;
  EXPECT_EQ(ctx.now, 0);
  EXPECT_FALSE(ctx.selection);
  EXPECT_FALSE(ctx.recording);
  EXPECT_FALSE(ctx.project_path);
  EXPECT_FALSE(ctx.project_folder);
  shell.selection = "plc";
  EXPECT_EQ(ctx.selection, std::optional<std::string>("plc"));
  EXPECT_FALSE(ctx.recording);
  shell.recording = "broker";
  EXPECT_EQ(ctx.recording, std::optional<std::string>("broker"));
  EXPECT_EQ(ctx.selection, std::optional<std::string>("plc"));
  shell.project_path = std::filesystem::path("/tmp/p/plant.korv.yaml");
  shell.project_folder = std::filesystem::path("/tmp/p");
  EXPECT_EQ(ctx.project_path->filename(), "plant.korv.yaml");
  EXPECT_EQ(*ctx.project_folder, std::filesystem::path("/tmp/p"));
  // Both slots hold a path, so this would catch them being wired to the same one.
  EXPECT_FALSE(ctx.project_path == ctx.project_folder);
  shell.tab = korv::TabRef::make("watch");
  // Checked with ASSERT because the next line reads through the tab.
  ASSERT_TRUE(ctx.active_tab);
  EXPECT_EQ(ctx.active_tab->view, "watch");
  shell.requests.push_back(korv::request::OpenDecoder{"mb-rtu", {1, 2}});
  EXPECT_EQ(ctx.requests.size(), 1u);
}
