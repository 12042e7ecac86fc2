/*
 * Checks, within the test process and without a real crash, the functions behind crash reports.
 * One group builds report text from fixed inputs and compares lines, clamped times, shortened home
 * paths and cut messages. The other works on temporary folders: report files are found by the
 * number in their name, old ones are pruned, and the newest is offered to the user once. The
 * "seen" file links one start to the next, as an offer stores the report's number there and later
 * calls compare against it.
 */
#include "app/crash.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include <korv_test/temp_dir.hpp>

namespace fs = std::filesystem;
using korv_test::read_file;
using korv_test::write_file;

namespace {

// Uses the throwing iterator, so a missing folder fails the test instead of looking empty.
std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

// The newline inside the message passes through unchanged, and the backtrace, given without a
// final newline, gets one.
TEST(CrashReportText, LinesInOrder) {
  std::string text = korvel::crash_report_text("index 7 out of range\nsecond line", "src/a.cpp:12:5",
                                               "opc-recordings-scan", "   0: f()\n             at a.cpp:3",
                                               1700000000, std::nullopt);
  EXPECT_EQ(text,
            "Korvel crash report\n"
            "version: 0.2.0\n"
            "time: 2023-11-14 22:13:20 UTC (unix 1700000000)\n"
            "os: linux x86_64\n"
            "thread: opc-recordings-scan\n"
            "location: src/a.cpp:12:5\n"
            "message: index 7 out of range\nsecond line\n"
            "\n"
            "backtrace:\n"
            "   0: f()\n             at a.cpp:3\n");
}

TEST(CrashReportText, ClockBefore1970) {
  using namespace std::chrono;
  EXPECT_EQ(korvel::crash_seconds(system_clock::time_point(-seconds(5))), 0);
  // One millisecond before 1970 must give 0 whichever way the division rounds, never -1.
  EXPECT_EQ(korvel::crash_seconds(system_clock::time_point(-milliseconds(1))), 0);
  // Fractions are dropped, not rounded: 1700000000.999 stays 1700000000.
  EXPECT_EQ(korvel::crash_seconds(system_clock::time_point(seconds(1700000000) + milliseconds(999))), 1700000000);
  // The text function has to clamp negative seconds by itself, since it can be called without
  // crash_seconds.
  for (std::int64_t seconds : {std::int64_t{0}, std::int64_t{-1}, std::int64_t{-123456789}}) {
    std::string text = korvel::crash_report_text("m", "l", "main", "b", seconds, std::nullopt);
    EXPECT_NE(text.find("\ntime: 1970-01-01 00:00:00 UTC (unix 0)\n"), std::string::npos) << text;
  }
}

// The home folder is replaced in the message, the location and the backtrace, at every place it
// occurs. An empty home or "/" must change nothing: with "/" as home, every slash in a path would
// match.
TEST(CrashReportText, HomeReplacedEverywhere) {
  struct Case {
    std::optional<std::string> home;
    const char* message_line;
  };
  const Case cases[] = {
      {"/home/alice", "message: cannot read ~/plant.yaml (also ~/b)\n"},
      {"/", "message: cannot read /home/alice/plant.yaml (also /home/alice/b)\n"},
      {"", "message: cannot read /home/alice/plant.yaml (also /home/alice/b)\n"},
      {std::nullopt, "message: cannot read /home/alice/plant.yaml (also /home/alice/b)\n"},
  };
  for (const auto& c : cases) {
    std::string text = korvel::crash_report_text("cannot read /home/alice/plant.yaml (also /home/alice/b)",
                                                 "/home/alice/src/x.cpp:1:1", "main",
                                                 "   0: f\n             at /home/alice/src/x.cpp:1", 0, c.home);
    EXPECT_NE(text.find(c.message_line), std::string::npos) << text;
    if (c.home && c.home->size() > 1) {
      EXPECT_EQ(text.find(*c.home), std::string::npos) << text;
      EXPECT_NE(text.find("location: ~/src/x.cpp:1:1\n"), std::string::npos) << text;
      EXPECT_NE(text.find("at ~/src/x.cpp:1\n"), std::string::npos) << text;
    }
  }
}

// The limit counts characters, not bytes. 2000 characters of three bytes make 6000 bytes, while a
// cut at byte 2000 would fall inside character 667 and leave broken UTF-8.
TEST(CrashReportText, MessageCutToTwoThousandCharacters) {
  std::string long_message;
  for (int i = 0; i < 3000; ++i) long_message += "\xE2\x82\xAC";  // three bytes each
  std::string text = korvel::crash_report_text(long_message, "l", "main", "b", 0, std::nullopt);
  std::string expected_line = "message: ";
  for (int i = 0; i < 2000; ++i) expected_line += "\xE2\x82\xAC";
  // The blank line straight after the cut shows that nothing of the remaining 1000 characters
  // follows.
  expected_line += "\n\nbacktrace:";
  EXPECT_NE(text.find(expected_line), std::string::npos);

  EXPECT_EQ(korvel::cut_to_chars("abc", 2000), "abc");
  // The literal is split because "b" is a hex digit and would otherwise be read as part of the
  // \xA4 escape. Two characters keep three bytes here.
  EXPECT_EQ(korvel::cut_to_chars("a\xC3\xA4" "b", 2), "a\xC3\xA4");
  EXPECT_EQ(korvel::cut_to_chars(std::string(2001, 'x'), 2000).size(), 2000u);
}

// A report name needs digits between "crash-" and ".txt", with a plus sign allowed in front.
// Leading zeros do not matter, so 007 is 7, while a sign alone, letters or another ending rule the
// name out.
TEST(ScanCrashReports, OnlyReportNamesCount) {
  korv_test::TempDir dir;
  for (const char* name : {"crash-3.txt", "crash-+12.txt", "crash-007.txt", "crash-x1.txt", "crash-.txt",
                           "crash-+.txt", "crash--.txt", "crash-1.log", "seen", "crash-\xFF.txt", "notes.txt"}) {
    write_file(dir / name, "x");
  }
  fs::create_directory(dir / "crash-40.txt");  // the entry's type plays no part
  auto reports = korvel::scan_crash_reports(dir.path());
  std::vector<std::pair<std::uint64_t, std::string>> found;
  for (const auto& r : reports) found.emplace_back(r.number, r.path.filename().string());
  // Sorted here so that the test does not depend on the order in which the folder is listed.
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<std::pair<std::uint64_t, std::string>>{
                       {3, "crash-3.txt"}, {7, "crash-007.txt"}, {12, "crash-+12.txt"}, {40, "crash-40.txt"}}));
  for (const auto& r : reports) EXPECT_EQ(r.path.parent_path(), dir.path());
  EXPECT_TRUE(korvel::scan_crash_reports(dir / "missing").empty());
}

// Of the numbers 101 to 112 only 101 and 102 go. crash-1.log has the lowest number of all but is
// not a report, so it neither takes one of the ten places nor gets deleted.
TEST(PruneCrashReports, TenNewestStayAndForeignFilesToo) {
  korv_test::TempDir dir;
  for (int i = 1; i <= 12; ++i) write_file(dir / ("crash-" + std::to_string(100 + i) + ".txt"), "r");
  for (const char* name : {"seen", "crash-x1.txt", "crash-1.log", "notes.txt"}) write_file(dir / name, "f");
  korvel::prune_crash_reports(dir.path());
  std::set<std::string> expected = {"seen", "crash-x1.txt", "crash-1.log", "notes.txt"};
  for (int i = 3; i <= 12; ++i) expected.insert("crash-" + std::to_string(100 + i) + ".txt");
  EXPECT_EQ(names_in(dir.path()), expected);
}

// Outer white space and one plus sign are accepted; anything else gives 0, which counts as nothing
// seen. 18446744073709551615 is the largest 64-bit value, and one more must give 0 rather than
// wrap or stop at the limit.
TEST(SeenMarker, ParsesDecimalOrZero) {
  struct Case {
    std::string text;
    std::uint64_t value;
  };
  const Case cases[] = {
      {" 12\n", 12}, {"+12", 12}, {"12", 12}, {"007", 7}, {"\t9 ", 9},
      {"18446744073709551615", 18446744073709551615ull},
      {"18446744073709551616", 0}, {"-3", 0}, {"1.5", 0}, {"abc", 0}, {"", 0}, {"+", 0}, {"-", 0},
      {"1 2", 0}, {"++1", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(korvel::parse_seen_marker(c.text), c.value) << "[" << c.text << "]";
}

// With the marker at 7, report 9 is new and 5 is not. The offer moves the marker to 9, so the
// second call finds nothing. The home given does not contain the folder, so the detail shows the
// full path.
TEST(OfferCrashReport, NewestUnseenOnceThenNothing) {
  korv_test::TempDir dir;
  const fs::path crash = dir / "crash";
  fs::create_directories(crash);
  write_file(crash / "crash-5.txt", "r");
  write_file(crash / "crash-9.txt", "r");
  write_file(crash / "seen", "7");

  auto offer = korvel::offer_crash_report(dir.path(), 12.5, fs::path("/nowhere"));
  ASSERT_TRUE(offer.has_value());
  EXPECT_EQ(offer->title, "Korvel closed unexpectedly");
  EXPECT_EQ(offer->detail, (crash / "crash-9.txt").string());
  EXPECT_EQ(offer->glyph, "bug");
  EXPECT_EQ(offer->time, 12.5);
  EXPECT_EQ(read_file(crash / "seen"), "9");

  EXPECT_FALSE(korvel::offer_crash_report(dir.path(), 13.0, std::nullopt).has_value());
  EXPECT_EQ(read_file(crash / "seen"), "9");
}

// The only report has number 12. Markers that read as 0, a missing marker and 11 all lie below it
// and lead to an offer; 12 in either spelling does not.
TEST(OfferCrashReport, MarkerStatesAndHomeDetail) {
  struct Case {
    std::optional<std::string> marker;  // nullopt: no file
    bool offered;
  };
  const Case cases[] = {
      {std::nullopt, true}, {"", true}, {"abc", true}, {"-3", true}, {"1.5", true},
      {" 12\n", false}, {"+12", false}, {"11", true},
  };
  for (const auto& c : cases) {
    korv_test::TempDir dir;
    const fs::path crash = dir / "crash";
    fs::create_directories(crash);
    write_file(crash / "crash-+12.txt", "r");
    write_file(crash / "crash-x1.txt", "not a report");
    if (c.marker) write_file(crash / "seen", *c.marker);
    auto offer = korvel::offer_crash_report(dir.path(), 1.0, dir.path());
    EXPECT_EQ(offer.has_value(), c.offered) << c.marker.value_or("(none)");
    if (offer) {
      EXPECT_EQ(offer->detail, "~/crash/crash-+12.txt");
      EXPECT_EQ(read_file(crash / "seen"), "12");
    } else if (c.marker) {
      // Without an offer the marker is not rewritten, so " 12\n" keeps its white space.
      EXPECT_EQ(read_file(crash / "seen"), *c.marker);
    }
  }
}

// A start without any crash must not leave a marker behind.
TEST(OfferCrashReport, NoFolderNoOffer) {
  korv_test::TempDir dir;
  EXPECT_FALSE(korvel::offer_crash_report(dir.path(), 0.0, std::nullopt).has_value());
  EXPECT_FALSE(fs::exists(dir / "crash" / "seen"));
}

// Home is matched by whole path parts: /home/al is not a prefix of /home/alice/x, though the text
// is. A trailing slash on either side makes no difference. The byte FF is not valid UTF-8 and
// comes out as the replacement character U+FFFD, the bytes EF BF BD.
TEST(TildePath, WholeComponentsOnly) {
  struct Case {
    const char* path;
    std::optional<fs::path> home;
    const char* text;
  };
  const Case cases[] = {
      {"/home/al", fs::path("/home/al"), "~"},
      {"/home/al/", fs::path("/home/al"), "~"},
      {"/home/al", fs::path("/home/al/"), "~"},
      {"/home/al/plant.yaml", fs::path("/home/al"), "~/plant.yaml"},
      {"/home/al/a/b/c.yaml", fs::path("/home/al/"), "~/a/b/c.yaml"},
      {"/home/alice/x", fs::path("/home/al"), "/home/alice/x"},
      {"/srv/data/x", fs::path("/home/al"), "/srv/data/x"},
      {"/home/al/x", std::nullopt, "/home/al/x"},
      {"relative/x", fs::path("/home/al"), "relative/x"},
      {"/home/al/bad\xFF.txt", fs::path("/home/al"), "~/bad\xEF\xBF\xBD.txt"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(korvel::tilde_path(c.path, c.home), c.text) << c.path;
  }
}

}  // namespace
