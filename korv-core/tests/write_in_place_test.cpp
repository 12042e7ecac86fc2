// A small file's last word on a full disk (a 64 KiB tmpfs in a mount namespace of the test's
// own child): the atomic write has no room for its temporary file, the in-place one writes
// over the old file's own blocks; bytes that need a new block are refused with the disk's error.
#include <gtest/gtest.h>

#include <fstream>

#include "korv/write_in_place.hpp"
#include "korv_test/mount_namespace.hpp"
#include "korv_test/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;

TEST(WriteInPlace, AFullDiskStillTakesTheFilesLastWord) {
  korv_test::TempDir dir;
  const fs::path disk = dir.path() / "disk";
  fs::create_directory(disk);
  auto got = korv_test::in_mount_namespace([&] { return korv_test::mount_small_tmpfs(disk, 64 * 1024); }, [&] {
    const fs::path target = disk / "recording.json";
    const std::string running = "{\"state\": \"recording\", \"error\": null}\n";
    if (!korv::write_text_file(target, running)) return std::string("the first write failed");
    {
      // What is left of the disk is taken.
      std::ofstream fill(disk / "fill", std::ios::binary);
      const std::string block(4096, 'x');
      while (fill.write(block.data(), static_cast<std::streamsize>(block.size()))) {
      }
    }
    std::string report;
    const std::string failed = "{\"state\": \"failed\", \"error\": \"No space left on device\", \"ended_ms\": 17}\n";
    auto atomic = korv::write_text_file(target, failed);
    report += atomic ? "atomic wrote; " : "atomic: " + atomic.error().message() + "; ";
    auto r = korv::write_text_file_or_in_place(target, failed);
    report += r ? "in place wrote; " : "in place: " + r.error().message() + "; ";
    report += korv_test::read_file(target) == failed ? "holds the last word; " : "holds " + korv_test::read_file(target) + "; ";
    auto big = korv::write_text_file_or_in_place(target, std::string(64 * 1024, 'b'));
    report += big ? "the large one wrote; " : "large: " + big.error().message() + "; ";
    report += korv_test::read_file(target) == failed ? "kept" : "changed";
    report += fs::exists(disk / "recording.json.tmp") ? ", temporary left" : "";
    return report;
  });
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ(*got,
            "atomic: No space left on device; in place wrote; holds the last word; large: No space left on device; kept");
}

}  // namespace
