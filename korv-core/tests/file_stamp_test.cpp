// Noticing a file changed on disk since it was read or written: an outside edit in place or by
// rename is a change, the same text written again is not, and a removed file is gone.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fcntl.h>
#include <functional>

#include "korv/file_stamp.hpp"
#include "korv/write_file.hpp"
#include "korv_test/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;

// Writes `text` over the file's bytes in place, keeping its inode, and moves its time on.
void write_in_place(const fs::path& path, std::string_view text, long later_ns) {
  // Without O_CREAT the file must already exist; O_TRUNC empties it but keeps the inode, unlike a
  // write by rename.
  const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(korv::write_all_fd(fd, text));
  struct stat st {};
  ASSERT_EQ(::fstat(fd, &st), 0);
  // The access time is handed back as it was; only the second entry, the modification time, is
  // moved.
  timespec times[2] = {st.st_atim, st.st_mtim};
  // The nanoseconds must stay below one second, so they wrap: 999,999,999 plus 1 becomes 0. The
  // whole second added next keeps the time later even then, here by 1 ns.
  times[1].tv_nsec = (times[1].tv_nsec + later_ns) % 1'000'000'000;
  times[1].tv_sec += 1;
  // Setting the time explicitly makes it differ even when both writes fall within one tick of the
  // file system's clock.
  ASSERT_EQ(::futimens(fd, times), 0);
  ::close(fd);
}

TEST(KorvFileStamp, TellsAnOutsideEditFromTheSameText) {
  korv_test::TempDir dir("korv-file-stamp");
  const std::string text = "name: Plant\nsites: []\n";
  // Neither a new time nor a new inode alone is a change. "Plank" for "Plant" keeps all 22 bytes
  // of length, so only the content can tell that edit.
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> outside;
    korv::DiskChange seen;
  } cases[] = {
      {"nothing done", [](const fs::path&) {}, korv::DiskChange::unchanged},
      {"the same text written again by rename",
       [&](const fs::path& p) { ASSERT_TRUE(korv::write_text_file(p, text)); }, korv::DiskChange::unchanged},
      {"the same text written in place later", [&](const fs::path& p) { write_in_place(p, text, 1); },
       korv::DiskChange::unchanged},
      {"another text of the same size in place",
       [&](const fs::path& p) { write_in_place(p, "name: Plank\nsites: []\n", 1); }, korv::DiskChange::changed},
      {"a longer text by rename",
       [&](const fs::path& p) { ASSERT_TRUE(korv::write_text_file(p, text + "tags: []\n")); },
       korv::DiskChange::changed},
      {"removed", [](const fs::path& p) { fs::remove(p); }, korv::DiskChange::gone},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path path = dir.path() / "plant.korv.yaml";
    // Each case starts from a fresh file with the same text, whatever the case before did to it.
    ASSERT_TRUE(korv::write_text_file(path, text));
    const auto written = korv::file_stamp(path, text);
    ASSERT_TRUE(written);
    auto read = korv::read_stamped_file(path);
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read->text, text);
    EXPECT_EQ(read->stamp, *written) << "the stamp of what was read is the stamp of what was written";
    c.outside(path);
    // Compared with the stamp taken before the outside step, as a program holding an older read
    // would do.
    EXPECT_EQ(korv::disk_change(path, *written), c.seen);
  }
}

TEST(KorvFileStamp, AFileThatCannotBeReadGivesTheReadError) {
  korv_test::TempDir dir("korv-file-stamp");
  auto read = korv::read_stamped_file(dir.path() / "missing.yaml");
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error(), (dir.path() / "missing.yaml").string() + ": No such file or directory");
}

TEST(KorvFileStamp, AFileReadInPiecesHasTheStampOfItsWholeRead) {
  korv_test::TempDir dir("korv-file-stamp");
  std::string text;
  // Whole lines are added until the text reaches 200,000 bytes. The numbers make each line
  // different, so a lost, repeated or swapped piece would show in `joined`.
  for (int i = 0; text.size() < 200'000; ++i) text += "line " + std::to_string(i) + "\n";
  korv_test::write_file(dir / "a.txt", text);
  std::string joined;
  const auto stamp = korv::read_stamped_file_in_pieces(dir / "a.txt", [&](std::string_view piece, std::uint64_t) {
    joined.append(piece);
    return true;
  });
  ASSERT_TRUE(stamp.has_value()) << stamp.error();
  const auto whole = korv::read_stamped_file(dir / "a.txt");
  ASSERT_TRUE(whole.has_value());
  EXPECT_EQ(*stamp, whole->stamp);
  EXPECT_EQ(joined, whole->text);
  EXPECT_EQ(korv::disk_change(dir / "a.txt", *stamp), korv::DiskChange::unchanged);
  const auto take_all = [](std::string_view, std::uint64_t) { return true; };
  // Both ways of reading must report a missing file with the same error text.
  EXPECT_EQ(korv::read_stamped_file_in_pieces(dir / "none.txt", take_all).error(),
            korv::read_stamped_file(dir / "none.txt").error());
}

}  // namespace
