#pragma once
// A project file written on a worker thread: the text is made and written atomically there
// while the window draws on; the frame takes the outcome once it is in. The stamp handed back
// is that of the text written, so an outside edit made later is still noticed.
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "korv/file_stamp.hpp"
#include "project/project.hpp"

namespace korvel {

// The file's stamp once written (none when it could not be looked at afterwards), or the
// write's error text.
using ProjectSaveAnswer = std::expected<std::optional<korv::FileStamp>, std::string>;

class ProjectSave {
 public:
  // Starts the worker "korv-project-save", which writes `project` to `path` and calls `wake`
  // once its answer is there. When no thread can be started the file is written here.
  ProjectSave(Project project, std::filesystem::path path, std::function<void()> wake);
  // Waits for the write: a save once begun is never cut short.
  ~ProjectSave();
  ProjectSave(const ProjectSave&) = delete;
  ProjectSave& operator=(const ProjectSave&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The worker's answer, handed over once; nothing while it writes.
  std::optional<ProjectSaveAnswer> take();
  // Waits for the worker's answer and hands it over.
  ProjectSaveAnswer wait();

 private:
  struct Shared {
    std::mutex mutex;
    std::optional<ProjectSaveAnswer> answer;
  };
  std::filesystem::path path_;
  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
  std::thread thread_;
};

}  // namespace korvel
