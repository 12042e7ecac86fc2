/*
 * Runs korv::LogFile against temporary folders and pins down when a log moves to its ".1" name,
 * what a failed step leaves behind, and how gathered lines reach the disk. The parameterised table
 * covers the decision for one first line, and the tests after it cover running counts, lazy
 * opening, returned errors and eight threads sharing one object. The last group checks that
 * append, which holds lines in memory, rotates at the same places as write_all. Each test builds
 * its own TempDir, so no state passes between tests, and results are judged by reading the files
 * back.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <cerrno>
#include <filesystem>
#include <map>
#include <optional>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "korv/log.hpp"
#include "korv_test/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using korv::LogFile;
using korv_test::read_file;
using korv_test::TempDir;
using korv_test::write_file;

constexpr std::uint64_t MiB = 1048576;

// A line of `size` bytes ending in a line end.
std::string line_of(std::size_t size, char fill = 'x') {
  std::string s(size - 1, fill);
  s.push_back('\n');
  return s;
}

// A missing file and an empty one both give 0, so tests that must tell them apart ask fs::exists
// as well.
std::uint64_t size_or_zero(const fs::path& p) {
  std::error_code ec;
  auto n = fs::file_size(p, ec);
  return ec ? 0 : n;
}

// One starting state on disk, one line written to it, and whether that line must push the old
// content aside.
struct RotationCase {
  const char* name;
  std::uint64_t existing;                  // bytes already in korvel.log (0: no file)
  std::optional<std::string> older;        // an existing korvel.log.1
  std::uint64_t line;                      // the new line's length
  bool rotates;
};

void PrintTo(const RotationCase& c, std::ostream* os) { *os << c.name; }

class RotationTable : public ::testing::TestWithParam<RotationCase> {};

TEST_P(RotationTable, FirstLine) {
  const RotationCase& c = GetParam();
  TempDir dir;
  const fs::path log = dir / "logs" / "korvel.log";
  const fs::path old = dir / "logs" / "korvel.log.1";
  // With 0 no file is made at all, so those rows also start without an existing log to measure.
  if (c.existing > 0) write_file(log, std::string(c.existing, 'o'));
  if (c.older) write_file(old, *c.older);

  LogFile file(log);
  // The new line is filled with 'n' and the old content with 'o', so the comparisons show which
  // bytes ended up in which file.
  const std::string line = line_of(c.line, 'n');
  ASSERT_TRUE(file.write_all(line).has_value());

  const std::string now = read_file(log);
  if (c.rotates) {
    EXPECT_EQ(now, line);
    ASSERT_TRUE(fs::exists(old));
    // The full old content has to be there, which also proves that an earlier ".1" was replaced
    // and not appended to.
    EXPECT_EQ(read_file(old), std::string(c.existing, 'o'));
  } else {
    EXPECT_EQ(now.size(), c.existing + c.line);
    EXPECT_TRUE(now.ends_with(line));
    if (c.older)
      EXPECT_EQ(read_file(old), *c.older);
    else
      EXPECT_FALSE(fs::exists(old));
  }
}

// A line rotates when the log already holds something and old size plus line exceeds 1048576.
// 1048000 + 1000 = 1049000 rotates; 1047576 + 1000 is exactly 1048576 and stays; 1047577 + 1000 is
// one byte over and rotates. An empty log never rotates, even for a 2 MiB line, since that would
// only leave an empty older file; a single existing byte is enough to change that.
INSTANTIATE_TEST_SUITE_P(
    Cases, RotationTable,
    ::testing::Values(
        RotationCase{"short_of_limit_by_576_long_line", MiB - 576, "older generation\n", 1000, true},
        RotationCase{"short_of_limit_no_older_file", MiB - 576, std::nullopt, 1000, true},
        RotationCase{"lands_exactly_on_limit", MiB - 1000, "older\n", 1000, false},
        RotationCase{"one_byte_past_limit", MiB - 999, std::nullopt, 1000, true},
        RotationCase{"empty_log_long_line", 0, std::nullopt, 1000, false},
        RotationCase{"two_mib_first_line", 0, std::nullopt, 2 * MiB, false},
        RotationCase{"two_mib_line_after_one_byte", 1, std::nullopt, 2 * MiB, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The limit cannot be kept for a line longer than itself. It is written unsplit, and because the
// log is then already past the limit, even the five bytes of "next\n" start a new file.
TEST(LogFile, OverlongFirstLineIsWrittenWholeAndTheNextRotates) {
  TempDir dir;
  const fs::path log = dir / "korvel.log";
  LogFile file(log);
  const std::string big = line_of(2 * MiB, 'b');
  ASSERT_TRUE(file.write_all(big).has_value());
  EXPECT_EQ(size_or_zero(log), 2 * MiB);
  EXPECT_FALSE(fs::exists(dir / "korvel.log.1"));

  ASSERT_TRUE(file.write_all("next\n").has_value());
  EXPECT_EQ(read_file(log), "next\n");
  EXPECT_EQ(size_or_zero(dir / "korvel.log.1"), 2 * MiB);
}

// The count must begin at the size found on disk. Counted from zero, 127 lines would be only
// 127000 bytes and no rotation would happen.
TEST(LogFile, ExistingLogIsCountedFromItsSize) {
  TempDir dir;
  const fs::path log = dir / "korvel.log";
  const std::uint64_t existing = 900 * 1024;
  write_file(log, std::string(existing, 'o'));
  LogFile file(log);
  const std::string line = line_of(1000);
  // 1048576 - 921600 = 126976 bytes of room: 126 lines fit, the 127th rotates.
  for (int i = 0; i < 126; ++i) ASSERT_TRUE(file.write_all(line).has_value());
  EXPECT_FALSE(fs::exists(dir / "korvel.log.1"));
  EXPECT_EQ(size_or_zero(log), existing + 126 * 1000);
  // 921600 + 126000 = 1047600, and another 1000 gives 1048600, which is 24 bytes over the limit.
  ASSERT_TRUE(file.write_all(line).has_value());
  EXPECT_EQ(size_or_zero(dir / "korvel.log.1"), existing + 126 * 1000);
  EXPECT_EQ(read_file(log), line);
}

TEST(LogFile, KeepsCountingAcrossGenerations) {
  TempDir dir;
  const fs::path log = dir / "korvel.log";
  LogFile file(log, 100);
  const std::string line = line_of(30);
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(file.write_all(line).has_value());
  // 3 lines (90 bytes) per generation: 10 lines leave one in the newest file.
  EXPECT_EQ(size_or_zero(log), 30u);
  EXPECT_EQ(size_or_zero(dir / "korvel.log.1"), 90u);
}

TEST(LogFile, OpensLazilyAndCreatesEveryFolder) {
  TempDir dir;
  const fs::path log = dir / "a" / "b" / "logs" / "korvel.log";
  LogFile file(log);
  // The constructor alone must leave the disk untouched; folders appear with the first line that
  // has bytes in it.
  EXPECT_FALSE(fs::exists(dir / "a"));
  ASSERT_TRUE(file.write_all("").has_value());  // a zero-byte line touches nothing
  EXPECT_FALSE(fs::exists(dir / "a"));
  ASSERT_TRUE(file.write_all("first\n").has_value());
  EXPECT_EQ(read_file(log), "first\n");
  EXPECT_EQ(file.path(), log);
}

TEST(LogFile, FailedRenameIsRetriedWithTheNextLine) {
  TempDir dir;
  const fs::path log = dir / "korvel.log";
  const fs::path old = dir / "korvel.log.1";
  // A non-empty folder under the older name makes the rename fail, even for root.
  write_file(old / "keep", "x");
  write_file(log, std::string(90, 'o'));
  LogFile file(log, 100);

  // 90 + 20 exceeds 100, so a rotation is due, but the rename cannot succeed. The call still
  // reports success, because the line was kept: it lands in the current file, which grows past its
  // limit.
  ASSERT_TRUE(file.write_all(line_of(20, 'a')).has_value());
  EXPECT_EQ(size_or_zero(log), 110u);  // appended to the old file
  EXPECT_TRUE(fs::is_directory(old));

  // Clearing the obstacle lets the next attempt work. The log stands at 110 bytes, so another 20
  // again calls for a rotation, and this time all 110 bytes move to the older name.
  fs::remove_all(old);
  ASSERT_TRUE(file.write_all(line_of(20, 'b')).has_value());
  EXPECT_EQ(read_file(log), line_of(20, 'b'));
  EXPECT_EQ(size_or_zero(old), 110u);
}

TEST(LogFile, ErrorsAreReturned) {
  TempDir dir;
  // The folder cannot be made: a file stands where it should be.
  write_file(dir / "logs", "not a folder");
  LogFile blocked(dir / "logs" / "korvel.log");
  EXPECT_FALSE(blocked.write_all("line\n").has_value());

  // A device that refuses every byte.
  if (fs::exists("/dev/full")) {
    LogFile full("/dev/full");
    auto r = full.write_all("line\n");
    ASSERT_FALSE(r.has_value());
    // Error codes compare equal only if value and category both match, so the same number under
    // the system category would fail here.
    EXPECT_EQ(r.error(), std::error_code(ENOSPC, std::generic_category()));
  }
}

// Each line can be rebuilt from its thread and line number, so a byte from another thread, or a
// missing one, shows up as a mismatch.
TEST(LogFile, LinesFromManyThreadsNeverInterleave) {
  // The 12000 lines come to 705120 bytes, so under the default limit nothing rotates and every
  // line can be counted. The limit of 20000 forces many rotations while the threads are still
  // writing.
  for (std::uint64_t limit : {LogFile::default_limit, std::uint64_t{20000}}) {
    TempDir dir;
    const fs::path log = dir / "korvel.log";
    LogFile file(log, limit);
    constexpr int threads = 8;
    constexpr int lines = 1500;
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
      // The thread number is captured by value because the loop changes it while earlier threads
      // run; the file is shared by reference and outlives them through the joins below.
      pool.emplace_back([&file, t] {
        for (int i = 0; i < lines; ++i) {
          std::string line = "thread " + std::to_string(t) + " line " + std::to_string(i) + " " +
                             std::string(static_cast<std::size_t>(10 + (i * 7 + t) % 60), 'a' + t) + "\n";
          (void)file.write_all(line);
        }
      });
    }
    for (auto& th : pool) th.join();

    std::map<int, int> next;  // per thread, the next line number expected
    int total = 0;
    // The older file is read first so that the order check for each thread carries on from it into
    // the newer one.
    for (const fs::path& p : {dir / "korvel.log.1", log}) {
      if (!fs::exists(p)) continue;
      const std::string text = read_file(p);
      if (limit < LogFile::default_limit) {
        EXPECT_LE(text.size(), limit);
      }
      std::size_t start = 0;
      while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // Each file must end with a line end, so no line may be split between two generations.
        ASSERT_NE(end, std::string::npos);
        const std::string one = text.substr(start, end - start);
        int t = -1;
        int i = -1;
        ASSERT_EQ(std::sscanf(one.c_str(), "thread %d line %d ", &t, &i), 2) << one;
        ASSERT_TRUE(t >= 0 && t < threads) << one;
        EXPECT_EQ(one, "thread " + std::to_string(t) + " line " + std::to_string(i) + " " +
                           std::string(static_cast<std::size_t>(10 + (i * 7 + t) % 60), 'a' + t));
        // The first number seen from a thread is accepted as it is, because rotation may already
        // have dropped its earlier lines.
        if (next.contains(t)) {
          EXPECT_GE(i, next[t]);  // each thread's lines in order
        }
        next[t] = i + 1;
        ++total;
        start = end + 1;
      }
    }
    // Only this limit allows a full count; under the small one, older generations have been
    // replaced.
    if (limit == LogFile::default_limit) {
      EXPECT_EQ(total, threads * lines);
      EXPECT_FALSE(fs::exists(dir / "korvel.log.1"));
    }
  }
}

}  // namespace

namespace {

// append gathers lines in memory; what reaches the file, and when, as write_all would have it.
TEST(LogFileAppend, GatheredLinesReachTheFileInOrderAndRotateWhereWriteAllWould) {
  TempDir dir;
  const fs::path log = dir / "korvel.log";
  {
    // The inner scope ends the object's life before the final read, which depends on the
    // destructor having written the last line.
    LogFile file(log, 100);
    const std::string line = line_of(30);
    ASSERT_TRUE(file.append(line).has_value());
    EXPECT_EQ(size_or_zero(log), 0u);  // gathered, not yet written
    ASSERT_TRUE(file.flush().has_value());
    EXPECT_EQ(read_file(log), line);
    // Three lines a generation, counting the gathered ones: ten leave one in the newest file.
    for (int i = 1; i < 10; ++i) ASSERT_TRUE(file.append(line).has_value());
    // These 90 bytes are on disk without a flush, so gathered lines must be written to the old
    // file before it is renamed. The tenth line is still in memory.
    EXPECT_EQ(size_or_zero(dir / "korvel.log.1"), 90u);
    // A line through write_all follows the gathered ones.
    ASSERT_TRUE(file.write_all(line_of(20, 'w')).has_value());
    EXPECT_EQ(read_file(log), line + line_of(20, 'w'));
    ASSERT_TRUE(file.append(line_of(10, 'z')).has_value());
  }
  // Destruction writes what is gathered.
  EXPECT_EQ(read_file(log), line_of(30) + line_of(20, 'w') + line_of(10, 'z'));
}

TEST(LogFileAppend, AFullBufferIsWrittenAndALongLineGoesStraightThrough) {
  TempDir dir;
  const fs::path log = dir / "korvel.log";
  // The limit is set high so that only the buffer size decides when bytes are written.
  LogFile file(log, 4 * MiB);
  const std::string line = line_of(1000);
  const std::size_t fit = LogFile::buffer_bytes / line.size();
  for (std::size_t i = 0; i < fit; ++i) ASSERT_TRUE(file.append(line).has_value());
  EXPECT_EQ(size_or_zero(log), 0u);
  ASSERT_TRUE(file.append(line).has_value());  // no room left: the gathered lines are written
  // Just the earlier lines are on disk; the one that did not fit is now gathered in its turn.
  EXPECT_EQ(size_or_zero(log), fit * line.size());
  // One byte more than the buffer can hold, so this line cannot be gathered. The waiting line must
  // go out before it, or the order would be lost.
  const std::string big = line_of(LogFile::buffer_bytes + 1, 'b');
  ASSERT_TRUE(file.append(big).has_value());
  EXPECT_EQ(size_or_zero(log), (fit + 1) * line.size() + big.size());
  EXPECT_TRUE(read_file(log).ends_with(big));
}

TEST(LogFileAppend, AFailedWriteIsReturned) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  LogFile full("/dev/full");
  // Gathering succeeds even on a full device, as nothing is written yet; the error surfaces at the
  // flush.
  ASSERT_TRUE(full.append("line\n").has_value());
  auto r = full.flush();
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), std::error_code(ENOSPC, std::generic_category()));
}

}  // namespace
