/*
 * Fixes how crash reports are named, dated, written and pruned in a folder. Small helpers turn the
 * library's buffers and descriptors into strings and sets, so that a test can compare whole
 * values. The write and prune tests fill a temporary folder, act on it through a directory
 * descriptor and then compare the full list of names. The foreign files in the prune test follow
 * the table of refused names, so the two should change together.
 */
#include <platform/report_file.hpp>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <korv_test/temp_dir.hpp>

namespace fs = std::filesystem;

namespace {

// The returned count sets the string's length, so no terminator is relied on. The longest text in
// the table below is 43 characters, well inside the 64.
std::string time_text(std::int64_t seconds) {
  char buffer[64];
  std::size_t n = platform::format_report_time(seconds, buffer, sizeof buffer);
  return std::string(buffer, n);
}

// A set, because a directory is listed in no fixed order.
std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

// Holds -1 when the folder can't be opened. The tests declare it after the TempDir, so it closes
// before that is destroyed.
struct DirFd {
  int fd;
  explicit DirFd(const fs::path& path) : fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY)) {}
  ~DirFd() { ::close(fd); }
};

TEST(ReportTime, CivilDatesInUtc) {
  struct Case {
    std::int64_t seconds;
    const char* text;
  };
  // Times before 1970 come out as 0 in both the date and the unix number. The two leap days check
  // a century year divisible by 400 and the last second of 29 February.
  const Case cases[] = {
      {0, "1970-01-01 00:00:00 UTC (unix 0)"},
      {-1, "1970-01-01 00:00:00 UTC (unix 0)"},
      {-86400 * 400, "1970-01-01 00:00:00 UTC (unix 0)"},
      {1700000000, "2023-11-14 22:13:20 UTC (unix 1700000000)"},
      {951782400, "2000-02-29 00:00:00 UTC (unix 951782400)"},
      {1709251199, "2024-02-29 23:59:59 UTC (unix 1709251199)"},
      {253402300799, "9999-12-31 23:59:59 UTC (unix 253402300799)"},
  };
  for (const auto& c : cases) EXPECT_EQ(time_text(c.seconds), c.text) << c.seconds;
}

TEST(ReportName, OnlyCrashNumberTxt) {
  struct Case {
    const char* name;
    bool report;
    std::uint64_t number;
  };
  // A plus sign and leading zeros are accepted. The number must fit 64 bits: 2^64 - 1 passes, and
  // one more is refused instead of wrapping to 0.
  const Case cases[] = {
      {"crash-12.txt", true, 12},
      {"crash-+12.txt", true, 12},
      {"crash-0007.txt", true, 7},
      {"crash-18446744073709551615.txt", true, 18446744073709551615ull},
      {"crash-18446744073709551616.txt", false, 0},
      {"crash-x1.txt", false, 0},
      {"crash-.txt", false, 0},
      {"crash-+.txt", false, 0},
      {"crash--.txt", false, 0},
      {"crash--3.txt", false, 0},
      {"crash-1.log", false, 0},
      {"crash-1.txt.tmp", false, 0},
      {"Crash-1.txt", false, 0},
      {"seen", false, 0},
  };
  for (const auto& c : cases) {
    std::uint64_t number = 0;
    std::string name = c.name;
    EXPECT_EQ(platform::parse_report_name(name.data(), name.size(), &number), c.report) << c.name;
    if (c.report) {
      EXPECT_EQ(number, c.number) << c.name;
    }
  }
}

TEST(WriteReportNoReplace, SameNumberTakesTheNextFreeName) {
  korv_test::TempDir dir;
  DirFd folder(dir.path());
  korv_test::write_file(dir / "crash-100.txt", "older");
  std::uint64_t used = 0;
  ASSERT_EQ(platform::write_report_noreplace(folder.fd, "first", 5, 100, &used), 0);
  EXPECT_EQ(used, 101u);
  // Asked for 100 again: 100 and 101 are taken by now, so the search goes on to 102.
  ASSERT_EQ(platform::write_report_noreplace(folder.fd, "second", 6, 100, &used), 0);
  EXPECT_EQ(used, 102u);
  EXPECT_EQ(korv_test::read_file(dir / "crash-100.txt"), "older");
  EXPECT_EQ(korv_test::read_file(dir / "crash-101.txt"), "first");
  EXPECT_EQ(korv_test::read_file(dir / "crash-102.txt"), "second");
  // No temporary file is left behind.
  EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"crash-100.txt", "crash-101.txt", "crash-102.txt"}));
}

TEST(WriteReportNoReplace, FailsOnAMissingFolder) {
  EXPECT_NE(platform::write_report_noreplace(-1, "x", 1, 1), 0);
}

TEST(PruneReports, KeepsTheNewestAndNothingElseIsTouched) {
  korv_test::TempDir dir;
  // Twelve files, so that order by number differs from order by name, where crash-10 comes before
  // crash-2.
  for (int i = 1; i <= 12; ++i) korv_test::write_file(dir / ("crash-" + std::to_string(i) + ".txt"), "r");
  const std::vector<std::string> foreign = {"seen", "notes.txt", "crash-x1.txt", "crash-.txt", "crash-+.txt", "crash-1.log"};
  for (const auto& name : foreign) korv_test::write_file(dir / name, "f");
  // "crash-+12.txt" is report 12 too; between equal numbers the greater name stays.
  korv_test::write_file(dir / "crash-+12.txt", "r");
  DirFd folder(dir.path());
  platform::prune_reports(folder.fd, 10);
  std::set<std::string> expected(foreign.begin(), foreign.end());
  // Nine names here and crash-+12.txt make the ten that are kept.
  for (int i = 4; i <= 12; ++i) expected.insert("crash-" + std::to_string(i) + ".txt");
  // Of 13 reports the three least go: 1, 2 and 3.
  expected.insert("crash-+12.txt");
  EXPECT_EQ(names_in(dir.path()), expected);
}

TEST(PruneReports, TiesBetweenEqualNumbersGoByName) {
  korv_test::TempDir dir;
  korv_test::write_file(dir / "crash-5.txt", "r");
  korv_test::write_file(dir / "crash-+5.txt", "r");
  korv_test::write_file(dir / "crash-6.txt", "r");
  DirFd folder(dir.path());
  platform::prune_reports(folder.fd, 2);
  // "+" sorts before "5": "crash-+5.txt" is the older of the two number-5 reports.
  EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"crash-5.txt", "crash-6.txt"}));
}

TEST(ReplaceAll, EveryOccurrenceWithinCapacity) {
  // The last path is one character short of the pattern and must stay as it is.
  const std::string in = "/home/al/x and /home/al/y /home/a";
  char out[128];
  std::size_t n = platform::replace_all(in.data(), in.size(), "/home/al", 8, "~", 1, out, sizeof out);
  EXPECT_EQ(std::string(out, n), "~/x and ~/y /home/a");
  // With room for 4 bytes the result is cut to the first four of the full text, and the count is
  // what was written.
  n = platform::replace_all(in.data(), in.size(), "/home/al", 8, "~", 1, out, 4);
  EXPECT_EQ(std::string(out, n), "~/x ");
}

}  // namespace
