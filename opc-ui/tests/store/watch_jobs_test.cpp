// The watch-list file jobs: the save through "<base>.yaml.tmp" read back by PyYAML, the
// document checks' messages with the path, the loading in steps that gives what the reader of
// the whole file gives, and the start-up reload of the recent lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "korv_test/process.hpp"
#include "korv_test/temp_dir.hpp"
#include "module/recent_watch_lists.hpp"
#include "store/watch_jobs.hpp"

namespace opc::ui {
namespace {

namespace fs = std::filesystem;
using korv_test::write_file;

const char* const good_list = R"(version: 1
server:
  applicationUri: urn:plc:line3
namespaces:
  plc: urn:plc
subscription:
  name: Line 3
  publishingInterval: 500ms
items:
  - node: plc:s=Motor.Speed
  - node: i=2258
)";

TEST(WatchJobs, TemporaryNames) {
  EXPECT_EQ(watch_temporary_path("/w/line-3.uawatch.yaml"), "/w/line-3.uawatch.yaml.tmp");
  EXPECT_EQ(watch_temporary_path("/w/line-3.yml"), "/w/line-3.yaml.tmp");
  EXPECT_EQ(watch_temporary_path("/w/line-3"), "/w/line-3.yaml.tmp");
  EXPECT_EQ(watch_temporary_path("/w/.hidden"), "/w/.hidden.yaml.tmp");
}

TEST(WatchJobs, SaveJobWritesAFilePyYamlReads) {
  korv_test::TempDir dir("opc-watch");
  write_file(dir / "source.yaml", good_list);
  auto list = read_watch_list_text(dir / "source.yaml");
  ASSERT_TRUE(list.has_value()) << list.error();
  auto [tx, rx] = make_channel<WatchSaveOutcome>();
  int repaints = 0;
  const fs::path target = dir / "line-3.uawatch.yaml";
  save_watch_list_job(std::move(tx), target, *list, [&] { ++repaints; });
  auto outcome = rx.try_pop();
  ASSERT_TRUE(outcome.has_value());
  ASSERT_TRUE(outcome->has_value()) << outcome->error();
  EXPECT_EQ(korv_test::read_file(target), **outcome);
  EXPECT_FALSE(fs::exists(dir / "line-3.uawatch.yaml.tmp"));
  EXPECT_EQ(repaints, 1);
  EXPECT_TRUE(rx.ended());
  auto py = korv_test::run_capture(
      {"/usr/bin/python3", "-c",
       "import yaml,sys;d=yaml.safe_load(open(sys.argv[1]));assert d[\"version\"]==1 and \"items\" in d",
       target.string()});
  EXPECT_TRUE(py.status.exited && py.status.code == 0) << py.err;

  auto [ltx, lrx] = make_channel<WatchLoadOutcome>();
  load_watch_list_job(std::move(ltx), target, nullptr);
  auto loaded = lrx.try_pop();
  ASSERT_TRUE(loaded && loaded->list.has_value() && loaded->whole.has_value());
  EXPECT_EQ(*loaded->whole, *list);
  EXPECT_EQ(loaded->text, **outcome);
  // The page's form holds each item's node text and label, and the text's lines are indexed.
  ASSERT_EQ(loaded->list->size(), list->items.size());
  for (std::size_t i = 0; i < list->items.size(); ++i) {
    EXPECT_EQ(loaded->list->node_text(i), watch_node_text(list->items[i].node));
    EXPECT_EQ(loaded->list->label(i), list->items[i].label);
  }
  ASSERT_TRUE((*outcome)->ends_with('\n'));
  EXPECT_EQ(loaded->text.line_count(), static_cast<std::size_t>(std::count((*outcome)->begin(), (*outcome)->end(), '\n')));
  EXPECT_FALSE(load_watch_list(target, false).whole);  // only asked for to subscribe

  // A folder in the way of the target: the error names the path and no temporary file stays.
  fs::create_directories(dir / "taken.yaml");
  auto failed = save_watch_list(dir / "taken.yaml", *list);
  ASSERT_FALSE(failed.has_value());
  EXPECT_TRUE(failed.error().starts_with((dir / "taken.yaml").string() + ": ")) << failed.error();
  EXPECT_FALSE(fs::exists(dir / "taken.yaml.tmp"));
}

// The reader of the whole file as the page keeps it: what load_watch_list must give.
void expect_as_whole(const fs::path& path, const std::string& what) {
  WatchListFile file = read_watch_list_file(path);
  WatchLoadProgress progress;
  const WatchLoadOutcome loaded = load_watch_list(path, true, &progress);
  EXPECT_EQ(loaded.text, file.text) << what;
  ASSERT_EQ(loaded.list.has_value(), file.list.has_value()) << what << (file.list ? "" : file.list.error());
  if (!file.list) {
    EXPECT_EQ(loaded.list.error(), file.list.error()) << what;
    return;
  }
  ASSERT_TRUE(loaded.whole) << what;
  EXPECT_EQ(*loaded.whole, *file.list) << what;
  // The page's form: every item counted, the texts of those it lists.
  ASSERT_EQ(loaded.list->size(), file.list->items.size()) << what;
  EXPECT_EQ(loaded.list->alias_uses(), KeptWatchList(*file.list).alias_uses()) << what;
  for (std::size_t i = 0; i < std::min(loaded.list->size(), kept_watch_items); ++i) {
    EXPECT_EQ(loaded.list->node_text(i), watch_node_text(file.list->items[i].node)) << what << " item " << i;
    EXPECT_EQ(loaded.list->label(i), file.list->items[i].label) << what << " item " << i;
  }
  EXPECT_EQ(progress.total_bytes.load(), fs::file_size(path)) << what;
}

// The items of the common shape are read a step at a time (4096 items a step): every list and
// every problem comes out as the whole file's reader gives them, also past the first step (its
// line numbers), and for the shapes that are read whole.
TEST(WatchJobs, LoadingInStepsGivesWhatTheWholeFileGives) {
  korv_test::TempDir dir("opc-watch");
  const std::string head = "version: 1\nserver:\n  applicationUri: urn:plc\nnamespaces:\n  plc: urn:plc\n"
                           "subscription:\n  name: S\n  publishingInterval: 1s\n";
  const auto items = [](int n, const std::string& extra = "") {
    std::string out;
    for (int i = 0; i < n; ++i) {
      out += "  - node: plc:s=Tag" + std::to_string(i) + "\n";
      if (i % 3 == 0) out += "    label: \"Tag " + std::to_string(i) + "\"  # quoted\n";
      if (i % 5 == 0) out += "    sampling: 250ms\n    deadband: { absolute: 0.5 }\n";
      if (i == 5000) out += extra;
    }
    return out;
  };
  struct Case {
    std::string what;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"a good list over two steps", head + "items:\n" + items(9000)},
      {"comments and blank lines between items", head + "items:\n\n# c\n" + items(10) + "\n  # end\n"},
      {"a bad node in the second step", head + "items:\n" + items(9000, "  - node: ns=2;s=X\n")},
      {"a tab in the second step", head + "items:\n" + items(9000, "\t- node: i=1\n")},
      {"an unknown shape in the second step", head + "items:\n" + items(9000, "      stray: 1\n")},
      {"a second document in the items", head + "items:\n" + items(9000, "---\n")},
      {"a key after the items", head + "items:\n" + items(20) + "extra: 1\n"},
      {"items at the left edge", head + "items:\n- node: i=2258\n- node: i=2259\n"},
      {"no items under the key", head + "items:\n"},
      {"items twice", head + "items:\n" + items(3) + "items:\n" + items(3)},
      {"a problem before the items", "version: 2\n" + head.substr(11) + "items:\n" + items(5)},
      {"an inline empty list", head + "items: []\n"},
  };
  for (const Case& c : cases) {
    const fs::path path = dir / "case.uawatch.yaml";
    write_file(path, c.text);
    expect_as_whole(path, c.what);
  }
  // The common shape was read in steps: the progress counted every item and byte.
  write_file(dir / "steps.uawatch.yaml", head + "items:\n" + items(9000));
  WatchLoadProgress progress;
  ASSERT_TRUE(load_watch_list(dir / "steps.uawatch.yaml", false, &progress).list.has_value());
  EXPECT_EQ(progress.items.load(), 9000u);
  EXPECT_EQ(progress.done_bytes.load(), fs::file_size(dir / "steps.uawatch.yaml"));
  // Only asked for to subscribe, the whole list is not kept.
  write_file(dir / "good.uawatch.yaml", head + "items:\n" + items(10));
  const WatchLoadOutcome page_only = load_watch_list(dir / "good.uawatch.yaml", false);
  EXPECT_FALSE(page_only.whole);
  ASSERT_TRUE(page_only.list.has_value());
  EXPECT_EQ(page_only.list->size(), 10u);
  EXPECT_EQ(page_only.text.line_count(), 9u + 10u + 4u + 2u * 2u);
}

TEST(WatchJobs, DocumentChecksNameThePathAndLine) {
  korv_test::TempDir dir("opc-watch");
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"", "line 1: the document must be a mapping with `version`, `server`, `subscription` and `items`"},
      {"- a\n", "line 1: the document must be a mapping with `version`, `server`, `subscription` and `items`"},
      {"server: {}\n", "line 1: `version` is missing"},
      {"\nversion:\n", "line 2: `version` is missing"},
      {"# c\n\n\nversion: 2\n", "line 4: watch-list version 2 is not supported (this reader reads version 1)"},
      {"version: 1\nserver:\n  applicationUri: u\nsubscription:\n  name: s\n\tpublishingInterval: 1s\n",
       "line 6: a tab is used for indentation; use spaces"},
      {"version: 1\nserver:\n  applicationUri: u\nnamespaces:\n  4plc: urn:x\n",
       "line 5: `namespaces`: `4plc` is not a valid alias (letters, digits, `_`, `-`; not first a digit)"},
      {"version: 1\n---\n", "line 2: a second document is not supported in a watch list"},
      {"version: 1\nitems:\n- a\n..\n", ""},
  };
  for (const Case& c : cases) {
    const fs::path path = dir / "case.uawatch.yaml";
    write_file(path, c.text);
    auto read = read_watch_list_text(path);
    if (std::string(c.message).empty()) continue;
    ASSERT_FALSE(read.has_value()) << c.text;
    EXPECT_EQ(read.error(), path.string() + ": " + c.message) << c.text;
  }
  const fs::path missing = dir / "missing.yaml";
  auto none = read_watch_list_text(missing);
  ASSERT_FALSE(none.has_value());
  EXPECT_TRUE(none.error().starts_with(missing.string() + ": "));
}

TEST(WatchJobs, ReloadKeepsTheFirstEightReadableInOrder) {
  korv_test::TempDir dir("opc-watch");
  std::vector<std::string> paths;
  for (int i = 0; i < 10; ++i) {
    const fs::path p = dir / ("w" + std::to_string(i) + ".uawatch.yaml");
    write_file(p, good_list);
    paths.push_back(p.string());
  }
  auto recent = reload_recent_watch(paths);
  EXPECT_EQ(recent.order, std::vector<std::string>(paths.begin(), paths.begin() + 8));
  auto entries = collect_known_entries(recent);
  ASSERT_EQ(entries.size(), 8u);
  EXPECT_EQ(entries[0].file_name, "w0.uawatch.yaml");
  EXPECT_EQ(entries[0].subscription, "Line 3");
  EXPECT_EQ(entries[0].item_count, 2u);

  write_file(dir / "bad.yaml", "version: 3\n");
  auto skipped = reload_recent_watch({(dir / "bad.yaml").string(), paths[3], (dir / "gone.yaml").string(), paths[1]});
  EXPECT_EQ(skipped.order, (std::vector<std::string>{paths[3], paths[1]}));
}

}  // namespace
}  // namespace opc::ui
