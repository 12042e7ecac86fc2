/*
 * Checks that a file is replaced as a whole or not at all: the content goes to a temporary file
 * beside the target, which is then renamed over it. The tests make one step after another fail,
 * using folders, a link or a full disk in the way, and then look at the returned error, the old
 * content and what is left under the temporary name. The last tests take the lower-level write to
 * a descriptor on its own. Process-wide state that a test changes, the umask or the working
 * folder, is put back before the test ends.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <thread>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "korv/write_file.hpp"
#include "korv_test/mount_namespace.hpp"
#include "korv_test/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using korv::write_text_file;
using korv::WriteOptions;
using korv_test::read_file;
using korv_test::TempDir;
using korv_test::write_file;

// The mask drops the file type and keeps the permissions with the setuid, setgid and sticky bits.
// If stat fails, the zeroed struct makes the result 0.
mode_t mode_of(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

// Error codes are equal only if value and category both match, so the comparisons below also
// require errors in the generic category.
std::error_code errc(int e) { return {e, std::generic_category()}; }

class UmaskGuard {
 public:
  // umask returns the mask it replaces, which is the only value needed to undo the change. The
  // destructor does so even when a failed assertion leaves the scope early.
  explicit UmaskGuard(mode_t m) : old_(::umask(m)) {}
  ~UmaskGuard() { ::umask(old_); }

 private:
  mode_t old_;
};

TEST(WriteTextFile, WritesAndReplacesWithNoTemporaryLeft) {
  TempDir dir;
  const fs::path target = dir / "settings.json";
  // New file, longer content, shorter content, empty content: each read back exactly.
  for (const std::string& bytes : {std::string("{\n  \"dark\": true\n}"), std::string(100000, 'z'),
                                   std::string("short"), std::string()}) {
    // From the second round on this replaces an existing file. Going from 100000 bytes to 5 and
    // then to 0 would expose any old content left behind.
    ASSERT_TRUE(write_text_file(target, bytes).has_value());
    EXPECT_EQ(read_file(target), bytes);
    EXPECT_FALSE(fs::exists(dir / "settings.json.tmp"));
  }
}

TEST(WriteTextFile, StaleTemporaryIsEmptiedAndReused) {
  TempDir dir;
  const fs::path target = dir / "settings.json";
  // The stale file is longer than the new text. Written over without being emptied, it would leave
  // 4997 old bytes after "new".
  write_file(dir / "settings.json.tmp", std::string(5000, 's'));
  ASSERT_TRUE(write_text_file(target, "new").has_value());
  EXPECT_EQ(read_file(target), "new");
  EXPECT_FALSE(fs::exists(dir / "settings.json.tmp"));
}

struct ModeCase {
  const char* name;
  // Without a value the umask decides: 0666 with 022 taken off gives 0644. With a value the file
  // gets exactly that mode, whatever the umask.
  std::optional<mode_t> mode;
  mode_t umask;
  bool stale_temp;  // a temporary file with another mode already exists
  mode_t expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name instead of the raw
// bytes of the struct.
void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.name; }

class ModeTable : public ::testing::TestWithParam<ModeCase> {};

TEST_P(ModeTable, FileGetsItsMode) {
  const ModeCase& c = GetParam();
  TempDir dir;
  const fs::path target = dir / "secret.key";
  if (c.stale_temp) {
    write_file(dir / "secret.key.tmp", "stale");
    // Set explicitly, because the mode at creation depends on the umask. Reusing this file without
    // changing its mode would leave the secret readable and writable by everyone.
    fs::permissions(dir / "secret.key.tmp", fs::perms(0666));
  }
  {
    // The mask applies to the write alone; the stale file above is created under the normal one.
    UmaskGuard guard(c.umask);
    WriteOptions options;
    options.mode = c.mode;
    ASSERT_TRUE(write_text_file(target, "k", options).has_value());
  }
  // Creation alone cannot give the 0640 case its mode: under umask 077 it would end up as 0600.
  // The mode therefore has to be set on the file as a separate step.
  EXPECT_EQ(mode_of(target), c.expected);
}

// The generator uses the case name as test name suffix, so names must be unique and contain only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, ModeTable,
                         ::testing::Values(ModeCase{"default", std::nullopt, 022, false, 0644},
                                           ModeCase{"secret", 0600, 022, false, 0600},
                                           ModeCase{"secret_open_umask", 0600, 0, false, 0600},
                                           ModeCase{"exact_despite_strict_umask", 0640, 077, false, 0640},
                                           ModeCase{"secret_over_stale_temp", 0600, 0, true, 0600}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WriteTextFile, CreatesParentsOrRefusesWhenAsked) {
  TempDir dir;
  const fs::path nested = dir / "a" / "b" / "settings.json";
  ASSERT_TRUE(write_text_file(nested, "x").has_value());
  EXPECT_EQ(read_file(nested), "x");

  const fs::path missing = dir / "missing" / "settings.json";
  WriteOptions options;
  options.create_parents = false;
  auto r = write_text_file(missing, "x", options);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), errc(ENOENT));
  // The refusal must come before anything is created, so the folder is still missing afterwards.
  EXPECT_FALSE(fs::exists(dir / "missing"));
}

TEST(WriteTextFile, ParentThatIsAFileFails) {
  TempDir dir;
  write_file(dir / "blocker", "file");
  auto r = write_text_file(dir / "blocker" / "settings.json", "x");
  EXPECT_FALSE(r.has_value());
  EXPECT_EQ(read_file(dir / "blocker"), "file");
}

// A rename that fails (the target is a non-empty folder, which stops root too) leaves the
// target as it was and removes the temporary file.
TEST(WriteTextFile, FailedRenameKeepsTargetAndRemovesTheTemporary) {
  TempDir dir;
  const fs::path target = dir / "settings.json";
  // The target itself is a folder here, and the file inside it keeps a rename from replacing it.
  write_file(target / "inside", "old");
  auto r = write_text_file(target, "new content");
  ASSERT_FALSE(r.has_value());
  // Systems differ in the reason they give: the target is a folder, or it is a folder that is not
  // empty, for which POSIX allows two codes.
  EXPECT_TRUE(r.error() == errc(EISDIR) || r.error() == errc(ENOTEMPTY) || r.error() == errc(EEXIST)) << r.error().message();
  EXPECT_TRUE(fs::is_directory(target));
  EXPECT_EQ(read_file(target / "inside"), "old");
  EXPECT_FALSE(fs::exists(dir / "settings.json.tmp"));
}

// A full disk (a 64 KiB tmpfs in a mount namespace of the test's own child): a write that
// does not fit fails with ENOSPC, keeps the old file as it was and leaves no partial
// temporary file; a stale temporary file is removed too. One that fits still works.
TEST(WriteTextFile, AFullDiskLeavesTheOldFileAndNoTemporary) {
  TempDir dir;
  const fs::path disk = dir / "disk";
  fs::create_directory(disk);
  // The first function prepares the disk and the second runs the cases. Its result comes back as a
  // string, since a failed expectation inside a child process would not be counted by the parent.
  auto got = korv_test::in_mount_namespace([&] { return korv_test::mount_small_tmpfs(disk, 64 * 1024); }, [&] {
    struct Case {
      const char* name;
      // The old file is still there while the new one is written, so both must fit. 16 KiB plus 60
      // KiB is too much for 64 KiB although 60 alone is below it; 16 plus 8 fits. 479 KiB exceeds
      // the whole disk.
      std::size_t size;
      bool old_file;
      bool stale_temporary;
      bool fits;
    };
    const Case cases[] = {
        {"a new file too large", 479 * 1024, false, false, false},
        {"a replacement too large", 479 * 1024, true, false, false},
        {"just over what is left", 60 * 1024, true, false, false},
        {"too large over a stale temporary", 479 * 1024, true, true, false},
        {"one that fits", 8 * 1024, true, false, true},
    };
    std::string report;
    for (const auto& c : cases) {
      const fs::path target = disk / "workspace.json";
      const fs::path temp = disk / "workspace.json.tmp";
      std::error_code ec;
      // Each case starts without either file, so the space taken by the one before does not count.
      // The error code overload keeps a missing file from throwing.
      fs::remove(target, ec);
      fs::remove(temp, ec);
      const std::string old_bytes(16 * 1024, 'o');
      if (c.old_file) write_file(target, old_bytes);
      if (c.stale_temporary) write_file(temp, "stale");
      auto r = write_text_file(target, std::string(c.size, 'n'));
      const bool left = fs::exists(temp);
      std::string now;
      if (fs::exists(target)) now = read_file(target);
      // A write that does not fit must leave the old bytes if there was an old file. Otherwise the
      // expected text is empty, which is also what now holds when there is no target.
      const std::string expected = c.fits ? std::string(c.size, 'n') : c.old_file ? old_bytes : std::string();
      if (r.has_value() != c.fits) report += std::string(c.name) + ": the write " + (c.fits ? "failed; " : "worked; ");
      // The error may be read only when the write failed, so a write that wrongly worked is
      // reported above and skipped here.
      if (!c.fits && !r.has_value() && r.error() != errc(ENOSPC))
        report += std::string(c.name) + ": " + r.error().message() + "; ";
      if (left) report += std::string(c.name) + ": the temporary file is left; ";
      if (now != expected) report += std::string(c.name) + ": the file holds " + std::to_string(now.size()) + " bytes; ";
    }
    return report.empty() ? std::string("ok") : report;
  });
  // This fails when the namespace or the mount could not be set up; a failed case shows up in the
  // text compared next.
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ(*got, "ok");
}

// A failure before the rename (the temporary name is taken by a folder) leaves the old file.
TEST(WriteTextFile, FailedTemporaryKeepsOldContent) {
  TempDir dir;
  const fs::path target = dir / "settings.json";
  write_file(target, "old");
  // Opening a folder for writing fails with EISDIR, so the target is never touched.
  fs::create_directory(dir / "settings.json.tmp");
  auto r = write_text_file(target, "new");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), errc(EISDIR));
  EXPECT_EQ(read_file(target), "old");
}

// Each failure names its step for callers whose message names the path concerned; a success
// leaves the step untouched.
TEST(WriteTextFile, FailedStepIsNamed) {
  TempDir dir;
  using korv::WriteStep;
  struct Case {
    const char* what;
    fs::path target;
    WriteStep step;
  };
  write_file(dir / "blocker", "file");
  // A folder under the temporary name blocks the second step, while its parent exists and the
  // first step passes.
  fs::create_directories(dir / "tmp-taken" / "a.json.tmp");
  write_file(dir / "rename-refused" / "a.json" / "inside", "old");
  const std::vector<Case> cases = {
      {"folder", dir / "blocker" / "a.json", WriteStep::folder},
      {"temporary", dir / "tmp-taken" / "a.json", WriteStep::temporary},
      {"rename", dir / "rename-refused" / "a.json", WriteStep::rename},
  };
  for (const Case& c : cases) {
    // Starts from a step other than the expected one, so a value that was never written cannot
    // pass: the folder case starts at rename, the other two at folder.
    WriteStep step = c.step == WriteStep::folder ? WriteStep::rename : WriteStep::folder;
    WriteOptions options;
    options.failed_step = &step;
    EXPECT_FALSE(write_text_file(c.target, "x", options).has_value()) << c.what;
    EXPECT_EQ(step, c.step) << c.what;
  }
  WriteStep untouched = WriteStep::rename;
  WriteOptions options;
  options.failed_step = &untouched;
  ASSERT_TRUE(write_text_file(dir / "fine" / "a.json", "x", options).has_value());
  EXPECT_EQ(untouched, WriteStep::rename);
  // The suffix is added to the whole name and does not replace the extension.
  EXPECT_EQ(korv::temporary_path_for(dir / "a.json"), dir / "a.json.tmp");
}

// A link planted at the temporary name is not followed.
TEST(WriteTextFile, TemporaryLinkIsNotFollowed) {
  TempDir dir;
  const fs::path target = dir / "secrets.enc.json";
  write_file(dir / "elsewhere", "untouched");
  fs::create_symlink(dir / "elsewhere", dir / "secrets.enc.json.tmp");
  auto r = write_text_file(target, "secret");
  ASSERT_FALSE(r.has_value());
  // ELOOP is what open gives for a symbolic link when told not to follow it. The write stops
  // there, with neither the link's destination nor the target written.
  EXPECT_EQ(r.error(), errc(ELOOP));
  EXPECT_EQ(read_file(dir / "elsewhere"), "untouched");
  EXPECT_FALSE(fs::exists(target));
}

// A bare file name lives in the working folder; its folder to flush is ".".
TEST(WriteTextFile, NameWithoutFolderUsesTheWorkingFolder) {
  TempDir dir;
  const fs::path before = fs::current_path();
  fs::current_path(dir.path());
  auto r = write_text_file("settings.json", "here");
  // The working folder belongs to the whole process, so it is restored before the assertions,
  // which may return early, and before the temporary folder is removed.
  fs::current_path(before);
  ASSERT_TRUE(r.has_value()) << r.error().message();
  EXPECT_EQ(read_file(dir / "settings.json"), "here");
  EXPECT_FALSE(fs::exists(dir / "settings.json.tmp"));
}

TEST(WriteAllFd, ReportsTheDevicesError) {
  // On Linux this device opens normally and then refuses each write with ENOSPC, which gives a
  // real device error without filling a disk.
  int fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  if (fd < 0) GTEST_SKIP() << "no /dev/full";
  auto r = korv::write_all_fd(fd, "bytes");
  ::close(fd);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), errc(ENOSPC));
  // The descriptor is already closed, so a system call on it would fail with EBADF. Success shows
  // that an empty buffer returns before making one.
  EXPECT_TRUE(korv::write_all_fd(fd, "").has_value());  // nothing to write touches nothing
  EXPECT_NE(korv::write_zero_error(), std::error_code());
  EXPECT_NE(korv::write_zero_error().message().find("write zero"), std::string::npos);
}

TEST(WriteAllFd, LargeBufferThroughAPipeArrivesWhole) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const std::string big(1 << 20, 'q');  // far beyond the pipe's buffer: many partial writes
  std::string got;
  // The reader has to run alongside the write. With nobody emptying the pipe, the writer would
  // block for good once its buffer is full.
  std::thread reader([&] {
    char buf[8192];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0) got.append(buf, static_cast<std::size_t>(n));
  });
  auto r = korv::write_all_fd(fds[1], big);
  ::close(fds[1]);
  // The write end is closed before this join, because the reader's loop ends only when read
  // returns 0, and that needs the last write end closed.
  reader.join();
  ::close(fds[0]);
  // Checked only after the join: returning early with the thread still joinable would end the
  // process in its destructor.
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(got, big);
}

}  // namespace
