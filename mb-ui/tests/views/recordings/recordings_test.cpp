// The Recordings list entries: which recordings are listed, their detail and time texts.
#include <gtest/gtest.h>

#include <cstdlib>

#include "views/recordings/recordings.hpp"
#include "module_probe.hpp"

using mb::ui::RecordingFile;
using mb::ui::RecordingSummary;

namespace {

TEST(MbRecordings, EntryTexts) {
  mb_probe::FakeEngine fake;
  // The engine is declared before the probe, so it is destroyed after it and outlives the module
  // that was started with it.
  mb_probe::ModuleProbe probe([&](mb::ui::ModuleEnv& env) { env.start_engine = fake.starter(); });
  const auto& store = probe.module->store();
  auto summary = [](std::optional<RecordingFile> readings, std::optional<RecordingFile> frames) {
    return RecordingSummary{"rec-1", std::string("linea"), readings, frames, std::nullopt};
  };
  // The line count of a readings file includes its header, so 6913 lines are 6,912 reads. Sizes of
  // both files are added: 600 + 500 bytes show as 1 KB. With a header only there are no reads, and
  // the text falls back to the frame lines.
  const struct {
    RecordingSummary summary;
    const char* detail;
  } cases[] = {
      {summary(RecordingFile{1234567, 6913, {}}, std::nullopt), "6,912 reads · 1.2 MB"},
      {summary(RecordingFile{999, 3, {}}, std::nullopt), "2 reads · 999 B"},
      {summary(RecordingFile{1000, 3, {}}, std::nullopt), "2 reads · 1 KB"},
      {summary(RecordingFile{600, 3, {}}, RecordingFile{500, 9, {}}), "2 reads · 1 KB"},
      {summary(RecordingFile{40, 1, {}}, RecordingFile{2000, 40, {}}), "40 frame lines · 2 KB"},
      {summary(std::nullopt, std::nullopt), "0 frame lines · 0 B"},
  };
  for (const auto& c : cases) {
    const auto e = mb::ui::recording_entry(c.summary, store);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->summary, c.detail);
    EXPECT_EQ(e->connection, "linea");
    EXPECT_EQ(e->extra, "recording:rec-1");
  }
  // A recording gets an entry only when the store knows its connection. Both an unknown ID and no
  // ID at all give none.
  auto orphan = summary(std::nullopt, std::nullopt);
  orphan.connection = "gone";
  EXPECT_FALSE(mb::ui::recording_entry(orphan, store));
  orphan.connection.reset();
  EXPECT_FALSE(mb::ui::recording_entry(orphan, store));

  EXPECT_EQ(mb::ui::format_thousands(0), "0");
  EXPECT_EQ(mb::ui::format_thousands(999), "999");
  EXPECT_EQ(mb::ui::format_thousands(1000), "1,000");
  EXPECT_EQ(mb::ui::format_thousands(1234567), "1,234,567");
}

TEST(MbRecordings, FileNameTimesIgnoreTheTimeZone) {
  const char* old = std::getenv("TZ");
  // Copied because setenv may invalidate the pointer that getenv returned. After this the pointer
  // only tells whether TZ was set at all.
  const std::string saved = old ? old : "";
  RecordingSummary s;
  s.started = 1791901385;  // 2026-10-13 14:23:05
  // A time taken from the file name is shown as written, so both zones must give 14:23.
  for (const char* zone : {"UTC", "Asia/Tokyo"}) {
    ::setenv("TZ", zone, 1);
    ::tzset();
    const auto time = mb::ui::format_recording_time(s);
    ASSERT_TRUE(time);
    EXPECT_EQ(time->first, "Oct 13, 14:23") << zone;
    EXPECT_EQ(time->second, "file name");
  }
  // With no start time from the name, the file times are used and shown in local time. The earlier
  // of the two wins: 14:23 UTC is 23:23 in Tokyo, whereas the frame log's time would fall on the
  // next day.
  RecordingSummary file;
  file.readings = RecordingFile{10, 2, 1791901385};
  file.frames = RecordingFile{10, 2, 1791901385 + 3600};
  ::setenv("TZ", "Asia/Tokyo", 1);
  ::tzset();
  const auto local = mb::ui::format_recording_time(file);
  ASSERT_TRUE(local);
  EXPECT_EQ(local->first, "Oct 13, 23:23");  // the earlier file, at UTC+9
  EXPECT_EQ(local->second, "file time");
  EXPECT_FALSE(mb::ui::format_recording_time(RecordingSummary{}));
  // The zone is shared by the whole process, so it is put back for later tests. An unset TZ is not
  // the same as an empty one, hence the two branches.
  if (old) ::setenv("TZ", saved.c_str(), 1);
  else ::unsetenv("TZ");
  ::tzset();
}

}  // namespace
