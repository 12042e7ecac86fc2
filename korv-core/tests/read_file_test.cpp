// Reading a file whole: what is not a regular file, or is too large, is refused with a sentence
// that names the file, and nothing waits on a named pipe.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <string_view>

#include "korv/read_file.hpp"
#include "korv_test/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;

// Each row makes one path that must be refused. The pipes have no writer, so an ordinary blocking
// open for reading would hang the test instead of failing it.
TEST(KorvReadFile, RefusesWhatIsNotARegularFileOrTooLarge) {
  korv_test::TempDir dir("korv-read-file");
  struct Case {
    const char* name;
    // Creates the entry at the given path; for the missing file it does nothing.
    std::function<void(const fs::path&)> make;
    const char* why;
  } cases[] = {
      {"pipe.json", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
       "it is a named pipe, not a regular file"},
      {"zero.json", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); },
       "it is a character device, not a regular file"},
      {"folder.json", [](const fs::path& p) { fs::create_directory(p); }, "Is a directory"},
      {"pipe-link.json",
       [&](const fs::path& p) {
         // The link's target is what counts, but the error names the path that was asked for,
         // which is the link.
         ASSERT_EQ(::mkfifo((dir / "target-pipe").c_str(), 0600), 0);
         fs::create_symlink(dir / "target-pipe", p);
       },
       "it is a named pipe, not a regular file"},
      {"huge.json",
       [](const fs::path& p) {
         korv_test::write_file(p, "{}");
         // 64 << 20 is 67108864, so this is one byte over the limit.
         fs::resize_file(p, (std::uintmax_t{64} << 20) + 1);  // sparse: nothing is written
       },
       "it is 67108865 bytes, over the limit of 64 MiB"},
      {"missing.json", [](const fs::path&) {}, "No such file or directory"},
  };
  for (const auto& c : cases) {
    const fs::path path = dir / c.name;
    c.make(path);
    const auto read = korv::read_whole_file(path);
    ASSERT_FALSE(read.has_value()) << c.name;
    // The whole text is compared: the path, a colon and the reason, whether that comes from the
    // system or from the reader.
    EXPECT_EQ(read.error(), path.string() + ": " + c.why) << c.name;
  }
}

TEST(KorvReadFile, ReadsRegularFilesThroughLinksAndUpToTheLimit) {
  korv_test::TempDir dir("korv-read-file");
  korv_test::write_file(dir / "a.json", "[1, 2]");
  fs::create_symlink(dir / "a.json", dir / "link.json");
  // An error turns into "?", which matches none of the expected texts, so a failed read fails the
  // comparison.
  EXPECT_EQ(korv::read_whole_file(dir / "a.json").value_or("?"), "[1, 2]");
  EXPECT_EQ(korv::read_whole_file(dir / "link.json").value_or("?"), "[1, 2]");

  korv_test::write_file(dir / "empty.json", "");
  // An empty file is a successful read of no bytes, not an error.
  EXPECT_EQ(korv::read_whole_file(dir / "empty.json").value_or("?"), "");

  korv_test::write_file(dir / "edge.json", "x");
  // Exactly 64 MiB is still accepted; the limit is the largest size allowed. The bytes after the x
  // read as zeros.
  fs::resize_file(dir / "edge.json", std::uintmax_t{64} << 20);
  const auto edge = korv::read_whole_file(dir / "edge.json");
  ASSERT_TRUE(edge.has_value()) << edge.error();
  EXPECT_EQ(edge->size(), std::size_t{64} << 20);
  EXPECT_EQ(edge->front(), 'x');
}

// The size limit guards reads of a whole file. A head takes only the bytes asked for, so a file
// over the limit is fine, while a pipe is refused as before.
TEST(KorvReadFile, HeadIsRefusedOnAPipeButNotOnALargeFile) {
  korv_test::TempDir dir("korv-read-file");
  ASSERT_EQ(::mkfifo((dir / "frames.log").c_str(), 0600), 0);
  const auto pipe = korv::read_file_head(dir / "frames.log", 16);
  ASSERT_FALSE(pipe.has_value());
  EXPECT_EQ(pipe.error(), (dir / "frames.log").string() + ": it is a named pipe, not a regular file");

  korv_test::write_file(dir / "big.log", "0123456789");
  fs::resize_file(dir / "big.log", (std::uintmax_t{64} << 20) + 10);
  EXPECT_EQ(korv::read_file_head(dir / "big.log", 4).value_or("?"), "0123");
}

TEST(KorvReadFile, InPiecesHandsOnTheSameBytesOrTheSameError) {
  korv_test::TempDir dir("korv-read-file");
  std::string text;
  // Over 300,000 bytes, so that the text arrives in more than one piece, which is checked below.
  // The numbered lines make a lost or swapped piece visible.
  for (int i = 0; text.size() < 300'000; ++i) text += "line " + std::to_string(i) + "\n";
  korv_test::write_file(dir / "a.txt", text);
  std::string joined;
  std::size_t pieces = 0;
  const auto read = korv::read_whole_file_in_pieces(dir / "a.txt", [&](std::string_view piece, std::uint64_t size) {
    // Each call is given the size of the whole file, not that of the piece.
    EXPECT_EQ(size, text.size());
    joined.append(piece);
    ++pieces;
    return true;
  });
  ASSERT_TRUE(read.has_value()) << read.error();
  EXPECT_EQ(joined, text);
  EXPECT_GT(pieces, 1u);

  // A stop ends the read without an error.
  pieces = 0;
  // Returning false after the first piece must prevent a second call. The result looks like that
  // of a full read, so a caller who needs to know has to remember that it stopped.
  const auto stopped = korv::read_whole_file_in_pieces(dir / "a.txt", [&](std::string_view, std::uint64_t) {
    ++pieces;
    return false;
  });
  EXPECT_TRUE(stopped.has_value());
  EXPECT_EQ(pieces, 1u);

  // What read_whole_file refuses is refused alike, before any piece.
  korv_test::write_file(dir / "huge.txt", "x");
  fs::resize_file(dir / "huge.txt", (std::uintmax_t{64} << 20) + 1);
  // Too large, missing and a directory: three different reasons, and for each both functions must
  // give the same sentence.
  for (const fs::path& path : {dir / "huge.txt", dir / "missing.txt", dir.path()}) {
    const auto whole = korv::read_whole_file(path);
    const auto in_pieces = korv::read_whole_file_in_pieces(path, [](std::string_view, std::uint64_t) {
      // The callback must not run at all, since a caller could already have used a piece of a file
      // that is then refused.
      ADD_FAILURE() << "a piece of a refused file";
      return true;
    });
    ASSERT_FALSE(whole.has_value());
    ASSERT_FALSE(in_pieces.has_value()) << path;
    EXPECT_EQ(in_pieces.error(), whole.error());
  }
}

}  // namespace
