// The recordings folder scan (pairing, connections, start times, order, the line cache), the
// frame search of a frame log, size texts and the delete of a session's files.
#include <fstream>

#include <gtest/gtest.h>

#include "korv_test/temp_dir.hpp"
#include "views/recordings/recordings.hpp"
#include "views/recordings/recordings_model.hpp"

namespace mb::ui {
namespace {

namespace fs = std::filesystem;

// Creates the parent folders first, so a test can write straight into nested paths. Binary mode
// keeps each "\n" a single byte on all platforms, and the temporary stream closes at the end of
// the statement, so the file is complete before a scan reads it. An existing file is replaced.
void write(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

TEST(RecordingsScan, PairsFilesByNameAndFolder) {
  korv_test::TempDir dir;
  write(dir / "a-readings.csv", "h\n1\n2\n");
  write(dir / "a-frames.txt", "x\ny");
  // The same name in a subfolder must become a session of its own, not the missing half of the
  // pair above it.
  write(dir / "sub" / "a-frames.txt", "z\n");
  // Two folders down is deeper than the scan looks, so no session "x" is expected below.
  write(dir / "sub" / "deeper" / "x-readings.csv", "h\n");
  write(dir / "notes.txt", "");
  // The suffix match is case-sensitive: this file yields no session "b".
  write(dir / "b-readings.CSV", "");
  // A bare suffix still counts. These two files pair up as a session with an empty name, which is
  // the "+r+f" entry below.
  write(dir / "-readings.csv", "");
  write(dir / "-frames.txt", "");
  RecordingsViewState state;
  scan_recordings_folder(state, dir.path(), {});
  ASSERT_FALSE(state.scan_error);
  EXPECT_TRUE(state.scanned);
  std::vector<std::string> names;
  for (const auto& s : state.sessions) names.push_back(s.name + (s.readings ? "+r" : "") + (s.frames ? "+f" : ""));
  // The scan orders by file time, which is nearly equal for files written together, so the names
  // are sorted before the comparison.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"+r+f", "a+f", "a+r+f"}));
  for (const auto& s : state.sessions) {
    if (s.name == "a" && s.readings) {
      // Three lines with the header give two reads. The frame log has no header, and its
      // unterminated last line counts, so "x\ny" is two frames.
      EXPECT_EQ(s.readings->lines, 3u);
      EXPECT_EQ(s.frames->lines, 2u);
      EXPECT_EQ(session_reads(s), 2u);
      EXPECT_EQ(session_frames(s), 2u);
    }
  }
}

TEST(RecordingsScan, ConnectionsAndStartTimes) {
  // The empty ID is there to prove that it matches nothing. As a plain prefix it would claim
  // "other-…" and "plantx-1".
  const std::vector<std::string> ids{"plant", "plant-2", ""};
  struct Case {
    std::string name;
    std::optional<std::string> connection;
  };
  // An ID matches the whole name or a prefix that a separator ends: "plant_x" belongs to plant,
  // "plantx-1" does not. "plant-2-…" starts with both IDs, and the longer one must win.
  const std::vector<Case> cases = {{"plant-2-20240307-090512", "plant-2"}, {"plant_x", "plant"},
                                   {"plantx-1", std::nullopt},            {"plant", "plant"},
                                   {"other-20240307-090512", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(session_connection(c.name, ids), c.connection) << c.name;
  EXPECT_EQ(session_connection("ab-1", {"ab", "ab"}), "ab");

  EXPECT_EQ(session_name_time("plant-20240307-090512"), 1709802312);  // 7 March 2024, 09:05:12
  EXPECT_EQ(session_name_time("20240307-090512"), 1709802312);
  // The stamp has to start the name or follow a dash. Month 13 and 29 February of a year that is
  // not a leap year are refused below, not rolled over to a later date.
  EXPECT_EQ(session_name_time("plant20240307-090512"), std::nullopt);
  EXPECT_EQ(session_name_time("plant-20241307-090512"), std::nullopt);
  EXPECT_EQ(session_name_time("plant-20230229-000000"), std::nullopt);
  EXPECT_EQ(session_name_time("x-20240229-235959"), 1709251199);
}

TEST(RecordingsScan, NewestFirstThenByNameAndSelectionKept) {
  korv_test::TempDir dir;
  const auto at = [&](const std::string& name, int secs) {
    write(dir / name, "h\n");
    fs::last_write_time(dir / name, fs::file_time_type::clock::now() - std::chrono::seconds(secs));
  };
  at("old-readings.csv", 500);
  at("new-readings.csv", 10);
  at("b-frames.txt", 100);
  at("a-frames.txt", 100);
  // Each file gets its time from its own clock reading, so a and b differ slightly. Copying the
  // time read back from a makes a true tie, which only the name can settle.
  const auto same = fs::last_write_time(dir / "a-frames.txt");
  fs::last_write_time(dir / "b-frames.txt", same);
  at("e-frames.txt", 600);
  RecordingsViewState state;
  // An index, not a name: 4 is the last of the five sessions, so the first scan leaves it alone.
  // After two files go, three sessions remain and the index is pulled back to 2.
  state.selected = 4;
  scan_recordings_folder(state, dir.path(), {});
  std::vector<std::string> names;
  for (const auto& s : state.sessions) names.push_back(s.name);
  EXPECT_EQ(names, (std::vector<std::string>{"new", "a", "b", "old", "e"}));
  EXPECT_EQ(state.selected, 4u);
  fs::remove(dir / "e-frames.txt");
  fs::remove(dir / "old-readings.csv");
  scan_recordings_folder(state, dir.path(), {});
  EXPECT_EQ(state.sessions.size(), 3u);
  EXPECT_EQ(state.selected, 2u);
}

TEST(RecordingsScan, ARescanReadsOnlyChangedFiles) {
  korv_test::TempDir dir;
  write(dir / "plant-20240307-090512-readings.csv", "h\n1\n");
  write(dir / "plant-20240307-090512-frames.txt", "f\n");
  write(dir / "plant-2-20240308-100000-frames.txt", "f\n");
  int reads = 0;
  // Wraps the real counter, so the scan gets true line counts while the test sees how many files
  // were opened for counting.
  const LineCounter counting = [&](const fs::path& p) {
    ++reads;
    return count_file_lines(p);
  };
  RecordingsViewState state;
  scan_recordings_folder(state, dir.path(), {"plant", "plant-2"}, counting);
  EXPECT_EQ(reads, 3);
  for (const auto& s : state.sessions) {
    EXPECT_EQ(s.connection, s.name.starts_with("plant-2-") ? "plant-2" : "plant") << s.name;
  }
  scan_recordings_folder(state, dir.path(), {"plant", "plant-2"}, counting);
  EXPECT_EQ(reads, 3) << "nothing changed";
  // The file grows from 2 to 6 bytes, so it differs in size even where file times are too coarse
  // to show the rewrite. The other two counts must come from the earlier scan held in the state.
  write(dir / "plant-20240307-090512-frames.txt", "f\ng\nh\n");
  scan_recordings_folder(state, dir.path(), {"plant", "plant-2"}, counting);
  EXPECT_EQ(reads, 4) << "only the grown file";
}

TEST(RecordingsScan, AMissingFolderIsAnError) {
  korv_test::TempDir dir;
  RecordingsViewState state;
  scan_recordings_folder(state, dir / "missing", {});
  EXPECT_TRUE(state.sessions.empty());
  // Stops the test here if no error is set, as the next line dereferences the optional.
  ASSERT_TRUE(state.scan_error);
  EXPECT_FALSE(state.scan_error->empty());
}

TEST(RecordingsText, LineCountsAndSizes) {
  korv_test::TempDir dir;
  write(dir / "empty", "");
  write(dir / "two", "a\nb");
  write(dir / "one", "a\n");
  EXPECT_EQ(count_file_lines(dir / "empty"), 0u);
  EXPECT_EQ(count_file_lines(dir / "two"), 2u);
  EXPECT_EQ(count_file_lines(dir / "one"), 1u);
  // A file that can't be opened counts as zero lines and raises no error.
  EXPECT_EQ(count_file_lines(dir / "none"), 0u);
  EXPECT_EQ(size_text(999), "999 B");
  EXPECT_EQ(size_text(1000), "1 KB");
  // The unit is chosen before rounding: 999,999 is still below a million, so it stays in KB and
  // 999.999 rounds to 1000.
  EXPECT_EQ(size_text(999'999), "1000 KB");
  EXPECT_EQ(size_text(1'000'000), "1.0 MB");
}

TEST(RecordingsText, FrameSearch) {
  struct Case {
    std::string text;
    std::optional<std::string> want;
  };
  // A frame is a run of at least four two-digit hex bytes, split by spaces or commas. Any other
  // token, such as "zz", "0x01" or a single digit, ends the run, so "01 03 1 00 00 0a" leaves runs
  // of two and three and no frame. Digits keep their case, while commas come back as single
  // spaces.
  const std::vector<Case> cases = {
      {"12:00 TX 01 03 00 00\n12:01 RX unit=1 < 01 03 00 00 00 0A C5 CD\n", "01 03 00 00 00 0A C5 CD"},
      {"< 01 03 zz 00 00 0A C5 CD", "00 00 0A C5 CD"},
      {"01 03 00", std::nullopt},
      {"01,03,,00,00", "01 03 00 00"},
      {"0x01 0x03 0x00 0x00", std::nullopt},
      {"01 03 1 00 00 0a", std::nullopt},
      {"a b\r\nTX 0a 0B 0c 0D\r\n", "0a 0B 0c 0D"},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(find_hex_frame(c.text), c.want) << c.text;
}

TEST(RecordingsDelete, RemovesThePendingFilesAndReportsFailures) {
  korv_test::TempDir dir;
  write(dir / "a-readings.csv", "h\n");
  write(dir / "a-frames.txt", "f\n");
  write(dir / "b-readings.csv", "h\n");
  PendingDelete pending{"a", dir / "a-readings.csv", dir / "a-frames.txt", 4};
  EXPECT_EQ(delete_session_files(pending), std::nullopt);
  EXPECT_FALSE(fs::exists(dir / "a-readings.csv"));
  EXPECT_FALSE(fs::exists(dir / "a-frames.txt"));
  EXPECT_TRUE(fs::exists(dir / "b-readings.csv"));
  // The same request again finds neither file, and that must come back as a message. An empty
  // result means that the delete succeeded.
  EXPECT_TRUE(delete_session_files(pending).has_value()) << "files already gone";
}

}  // namespace
}  // namespace mb::ui
