/*
 * Reads a project on a worker and words its progress. The worker and the frame meet only in the
 * shared block: the progress is read while the file is, and the answer passes once under the
 * mutex, stored before the wake so that the woken frame finds it.
 */
#include "project/project_load.hpp"

#include <utility>

#include <fmt/format.h>

#include "korv/text/durations.hpp"
#include "korv/thread.hpp"
#include "project/reader.hpp"

namespace korvel {

std::string project_load_text(std::string_view file, const korv::yaml::ReadProgress::Seen& seen) {
  using Stage = korv::yaml::ReadProgress::Stage;
  // No total is known yet, so there is nothing to count against.
  if (seen.total == 0) return fmt::format("Opening {}", file);
  if (seen.stage == Stage::records) {
    return fmt::format("Opening {}: {} of {} tags read", file, korv::group_digits(seen.done),
                       korv::group_digits(seen.total));
  }
  const char* pass = seen.stage == Stage::lines ? "read" : "parsed";
  // The total alone picks the unit, so both numbers share it: 12,345,678 of 50,000,000 bytes shows
  // as "12.3 of 50.0 MB".
  if (seen.total < 1'000'000) {
    return fmt::format("Opening {}: {} of {} bytes {}", file, korv::group_digits(seen.done),
                       korv::group_digits(seen.total), pass);
  }
  const auto mb = [](std::uint64_t bytes) { return static_cast<double>(bytes) / 1e6; };
  return fmt::format("Opening {}: {:.1f} of {:.1f} MB {}", file, mb(seen.done), mb(seen.total), pass);
}

ProjectLoad::ProjectLoad(std::filesystem::path path, std::function<void()> wake) : path_(std::move(path)) {
  auto body = [shared = shared_, path = path_, wake = std::move(wake)] {
    ProjectLoadAnswer answer = read_project_file(path, &shared->progress);
    // The frame that takes the project in finds its tags' places made.
    if (answer) answer->project.tags.make_places();
    {
      std::lock_guard lock(shared->mutex);
      shared->answer = std::move(answer);
    }
    if (wake) wake();
  };
  // Passed as an lvalue, so the body is still there to run directly when no thread starts; `wake`
  // is then called inside this constructor.
  auto thread = korv::spawn_thread("korv-project-open", body);
  if (thread) thread_ = std::move(*thread);
  else body();
}

ProjectLoad::~ProjectLoad() {
  // Cancelling must come before the join, which would otherwise last as long as the whole read.
  shared_->progress.cancel();
  if (thread_.joinable()) thread_.join();
}

std::string ProjectLoad::progress_text() const {
  return project_load_text(path_.filename().string(), shared_->progress.seen());
}

std::optional<ProjectLoadAnswer> ProjectLoad::take() {
  std::lock_guard lock(shared_->mutex);
  return std::exchange(shared_->answer, std::nullopt);
}

}  // namespace korvel
