/*
 * Writes a copy of the project on a worker and keeps the outcome until take() or wait() moves it
 * out. Destroying the object joins the worker, so it blocks until the write has ended.
 */
#include "project/project_save.hpp"

#include <utility>

#include "korv/thread.hpp"
#include "korv/write_file.hpp"
#include "project/writer.hpp"

namespace korvel {

ProjectSave::ProjectSave(Project project, std::filesystem::path path, std::function<void()> wake)
    : path_(std::move(path)) {
  // The copy shares the stored tags: a change made to them meanwhile is made to a copy.
  auto body = [shared = shared_, path = path_, project = std::move(project), wake = std::move(wake)] {
    ProjectSaveAnswer answer;
    {
      const std::string text = write_project_text(project);
      auto written = korv::write_text_file(path, text);
      // The stamp is made from the text in memory together with the path, and only after the write
      // succeeded; a failed write answers with its error text instead.
      if (written) answer = korv::file_stamp(path, text);
      else answer = std::unexpected(written.error().message());
    }
    {
      std::lock_guard lock(shared->mutex);
      shared->answer = std::move(answer);
    }
    if (wake) wake();
  };
  auto thread = korv::spawn_thread("korv-project-save", body);
  if (thread) thread_ = std::move(*thread);
  else body();
}

ProjectSave::~ProjectSave() {
  if (thread_.joinable()) thread_.join();
}

std::optional<ProjectSaveAnswer> ProjectSave::take() {
  std::lock_guard lock(shared_->mutex);
  // The exchange empties the slot; a plain move would leave the optional engaged and hand out a
  // moved-from answer next time.
  return std::exchange(shared_->answer, std::nullopt);
}

ProjectSaveAnswer ProjectSave::wait() {
  // After the join the answer is stored, so take() comes back empty only if an earlier call had
  // it.
  if (thread_.joinable()) thread_.join();
  auto answer = take();
  return answer ? std::move(*answer) : ProjectSaveAnswer(std::unexpected(std::string("the save was already taken")));
}

}  // namespace korvel
