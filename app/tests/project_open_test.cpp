// Opening a project file on its worker: the progress line, the hand-over of the project, a
// reading given up, and, in the headless application, what the user does meanwhile, at
// start-up and from the open dialog.
#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "korv_test/plant_project.hpp"
#include "korv_test/temp_dir.hpp"
#include "project/project_load.hpp"
#include "project/reader.hpp"
#include "shell_harness.hpp"

namespace {

using namespace std::chrono_literals;
using korv::yaml::ReadProgress;
using shell_test::Harness;

TEST(ProjectOpen, TheLineSaysTheFileAndHowFar) {
  struct Case {
    ReadProgress::Seen seen;
    const char* text;
  };
  const Case cases[] = {
      {{ReadProgress::Stage::lines, 0, 0}, "Opening plant.korv.yaml"},
      {{ReadProgress::Stage::lines, 4'096, 22'170}, "Opening plant.korv.yaml: 4,096 of 22,170 bytes read"},
      {{ReadProgress::Stage::lines, 12'345'678, 50'000'000}, "Opening plant.korv.yaml: 12.3 of 50.0 MB read"},
      {{ReadProgress::Stage::tree, 49'960'000, 50'000'000}, "Opening plant.korv.yaml: 50.0 of 50.0 MB parsed"},
      {{ReadProgress::Stage::records, 120'000, 548'000}, "Opening plant.korv.yaml: 120,000 of 548,000 tags read"},
  };
  for (const auto& c : cases) EXPECT_EQ(korvel::project_load_text("plant.korv.yaml", c.seen), c.text);
}

TEST(ProjectOpen, TheWorkerHandsTheProjectOverOnce) {
  korv_test::TempDir dir("korvel-project-open");
  const auto path = dir / "plant.korv.yaml";
  korv_test::write_file(path, korv_test::plant_project_text(10'000));
  std::promise<void> woken;
  korvel::ProjectLoad load(path, [&] { woken.set_value(); });
  ASSERT_EQ(woken.get_future().wait_for(120s), std::future_status::ready);
  auto answer = load.take();
  ASSERT_TRUE(answer);
  ASSERT_TRUE(*answer) << answer->error();
  EXPECT_EQ((*answer)->project.tags.size(), 10'000u);
  EXPECT_EQ((*answer)->project.tags[0].label, "Pump 0");
  EXPECT_EQ((*answer)->path, path);
  EXPECT_FALSE((*answer)->dirty);
  EXPECT_FALSE(load.take());
  // The last report came before the tag 8,192 was read.
  EXPECT_EQ(load.progress_text(), "Opening plant.korv.yaml: 8,192 of 10,000 tags read");

  // A file that is not there gives the reader's message.
  std::promise<void> failed;
  korvel::ProjectLoad missing(dir / "gone.korv.yaml", [&] { failed.set_value(); });
  ASSERT_EQ(failed.get_future().wait_for(120s), std::future_status::ready);
  auto refused = missing.take();
  ASSERT_TRUE(refused);
  ASSERT_FALSE(*refused);
  EXPECT_EQ(refused->error(), korvel::read_project_file(dir / "gone.korv.yaml").error());
}

TEST(ProjectOpen, AStoppedReadingGivesUpInEveryPass) {
  const std::string text = korv_test::plant_project_text(10'000);
  // Stopped before the first line, the line pass gives up on line 1.
  ReadProgress stopped;
  stopped.cancel();
  auto project = korvel::parse_project_text(text, &stopped);
  ASSERT_FALSE(project);
  EXPECT_EQ(project.error().render(), "line 1: the reading was stopped");
  // Unstopped, the reports end in the tags, and the project is the one read without them.
  ReadProgress seen;
  auto read = korvel::parse_project_text(text, &seen);
  ASSERT_TRUE(read);
  EXPECT_EQ(*read, *korvel::parse_project_text(text));
  EXPECT_EQ(seen.seen(), (ReadProgress::Seen{ReadProgress::Stage::records, 8'192, 10'000}));
}

std::filesystem::path plant_file(const korv_test::TempDir& dir, std::size_t tags) {
  const auto path = dir / "plant.korv.yaml";
  korv_test::write_file(path, korv_test::plant_project_text(tags));
  return path;
}

TEST(ProjectOpen, AtStartUpChangesWaitForTheLastProject) {
  korv_test::TempDir dir("korvel-project-open");
  const auto path = plant_file(dir, 50'000);
  Harness h;
  korvel::Settings s;
  s.last_project = path.string();
  h.create(s, h.env());
  // The window holds an empty project with the file's path until the file is in.
  ASSERT_TRUE(h.app->project_load);
  EXPECT_EQ(h.app->project.path, path);
  EXPECT_TRUE(h.app->project.project.tags.empty());
  // A change meanwhile is refused with a line that says why; the project stays.
  h.app->run_action(korvel::action::NewProject{});
  ASSERT_TRUE(h.app->toast_slot);
  EXPECT_EQ(h.app->toast_slot->title, "The project is still opening");
  EXPECT_TRUE(h.app->toast_slot->detail.starts_with("Opening plant.korv.yaml")) << h.app->toast_slot->detail;
  EXPECT_TRUE(h.app->toast_slot->detail.ends_with(" \xC2\xB7 try again once it is in")) << h.app->toast_slot->detail;
  EXPECT_EQ(h.app->project.path, path);
  // The progress line waits for a moment.
  EXPECT_FALSE(h.app->project_load_line());
  h.advance_ms(300);
  ASSERT_TRUE(h.app->project_load_line());
  EXPECT_TRUE(h.app->project_load_line()->starts_with("Opening plant.korv.yaml")) << *h.app->project_load_line();

  ASSERT_TRUE(h.frames_until_project_opened());
  EXPECT_EQ(h.app->project.project.tags.size(), 50'000u);
  EXPECT_EQ(h.app->project.path, path);
  EXPECT_FALSE(h.app->project_load_line());
  EXPECT_EQ(h.app->settings.last_project, path.string());
  // No toast of its own at start-up: the slot holds at most the refusal, if no frame has shown
  // it yet (a frame that shows a toast takes it out of the slot).
  if (h.app->toast_slot) {
    EXPECT_EQ(h.app->toast_slot->title, "The project is still opening");
  }
  // Now the change goes through.
  h.app->run_action(korvel::action::NewProject{});
  EXPECT_EQ(h.app->project.file_name, "untitled.korv.yaml");
}

TEST(ProjectOpen, AChosenFileReplacesTheProjectOnceItIsIn) {
  korv_test::TempDir dir("korvel-project-open");
  const auto path = plant_file(dir, 50'000);
  Harness h;
  h.create({}, h.env());
  const std::string demo_name = h.app->project.project.name;
  const std::size_t demo_tags = h.app->project.project.tags.size();
  h.app->finish_file_dialog(korvel::FileDialogKind::open_project, std::optional(path.string()));
  // The open project stays, and what would change it is refused meanwhile.
  ASSERT_TRUE(h.app->project_load);
  EXPECT_EQ(h.app->project.project.name, demo_name);
  h.app->run_action(korvel::action::AddPair{});
  ASSERT_TRUE(h.app->toast_slot);
  EXPECT_EQ(h.app->toast_slot->title, "The project is still opening");
  EXPECT_FALSE(h.app->pair_dialog);
  EXPECT_EQ(h.app->project.project.tags.size(), demo_tags);

  ASSERT_TRUE(h.frames_until_project_opened());
  EXPECT_EQ(h.app->project.project.name, "Generated plant");
  EXPECT_EQ(h.app->project.project.tags.size(), 50'000u);
  ASSERT_TRUE(h.app->toast_slot);
  EXPECT_EQ(h.app->toast_slot->title, "Project opened");
  EXPECT_EQ(h.app->toast_slot->detail, "plant.korv.yaml");
  EXPECT_EQ(h.app->settings.last_project, path.string());
  ASSERT_FALSE(h.app->settings.recent_projects.empty());
  EXPECT_EQ(h.app->settings.recent_projects.front(), path.string());

  // A refused file leaves the open project as it was.
  const auto newer = dir / "newer.korv.yaml";
  korv_test::write_file(newer, "version: 2\n");
  h.app->finish_file_dialog(korvel::FileDialogKind::open_project, std::optional(newer.string()));
  ASSERT_TRUE(h.frames_until_project_opened());
  EXPECT_EQ(h.app->toast_slot->title, "The project could not be opened");
  EXPECT_EQ(h.app->toast_slot->detail, "line 1: version 2 was made by a newer Korvel (this one reads version 1)");
  EXPECT_EQ(h.app->project.path, path);
  EXPECT_EQ(h.app->project.project.tags.size(), 50'000u);
}

}  // namespace
