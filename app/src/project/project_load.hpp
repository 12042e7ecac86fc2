#pragma once
// A project file opened on a worker thread: the file is read and parsed there while the window
// draws on; the frame asks how far it has come and takes the project once it is in.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "korv/yaml/progress.hpp"
#include "project/project.hpp"

namespace korvel {

using ProjectLoadAnswer = std::expected<ProjectDoc, std::string>;

// The line shown while `file` opens: "Opening {file}", then "…: 12.3 of 50.0 MB read" (the pass
// over the file), "…: 12.3 of 50.0 MB parsed" (a tree read apart from it) and "…: 120,000 of
// 548,000 tags read" (the tags' ids checked); a file
// under a megabyte counts its bytes ("…: 4,096 of 22,170 bytes read").
std::string project_load_text(std::string_view file, const korv::yaml::ReadProgress::Seen& seen);

class ProjectLoad {
 public:
  // Starts the worker "korv-project-open", which reads `path` as read_project_file does and
  // calls `wake` once its answer is there. When no thread can be started the file is read here.
  ProjectLoad(std::filesystem::path path, std::function<void()> wake);
  // Asks the worker to stop and waits for it.
  ~ProjectLoad();
  ProjectLoad(const ProjectLoad&) = delete;
  ProjectLoad& operator=(const ProjectLoad&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The file's name and how far the worker has come.
  std::string progress_text() const;
  // The worker's answer, handed over once; nothing while it reads.
  std::optional<ProjectLoadAnswer> take();

 private:
  // What the worker and the frame share; the answer is the worker's until it is stored here.
  struct Shared {
    korv::yaml::ReadProgress progress;
    std::mutex mutex;
    std::optional<ProjectLoadAnswer> answer;
  };
  std::filesystem::path path_;
  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
  std::thread thread_;
};

}  // namespace korvel
