#pragma once
// The project's file text as the Tags view's File mode shows it, with where each of its lines
// starts. It is made once for each change of the open project (told by the project's revision
// and its tags' revision, never by comparing the project), on a worker when the project is
// large, so a frame only draws the lines in view.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "project/project.hpp"

namespace korvel {

// A text and the offsets its lines start at; the last line has no newline after it.
struct TextLines {
  std::string text;
  std::vector<std::size_t> starts;

  static TextLines of(std::string text);
  std::size_t size() const { return starts.size(); }
  std::string_view line(std::size_t i) const;
};

// Which project a text was made from: equal stamps mean equal projects.
struct ProjectTextStamp {
  std::uint64_t project = 0;
  std::uint64_t tags = 0;
  friend bool operator==(const ProjectTextStamp&, const ProjectTextStamp&) = default;
};
ProjectTextStamp project_text_stamp(const ProjectDoc& doc);

class ProjectText {
 public:
  // A project of more records than this has its text made on the worker "korv-project-text".
  static constexpr std::size_t worker_records = 20'000;

  ProjectText() = default;
  // Waits for a worker still making a text.
  ~ProjectText();
  ProjectText(const ProjectText&) = delete;
  ProjectText& operator=(const ProjectText&) = delete;

  // The text of `doc` as it stands, or the last one made while the new one is being made (none
  // before the first is in). A change since the last text starts a new one; `wake` is called
  // from the worker once it is in.
  std::shared_ptr<const TextLines> text(const ProjectDoc& doc, const std::function<void()>& wake);
  // Whether the text shown is not yet that of the project as it stands.
  bool making() const { return making_.has_value(); }
  // Drops the texts, once the project they were made from is gone: they are given to the caller
  // to free where it likes (a plant-sized project's text is tens of megabytes).
  std::vector<std::shared_ptr<const TextLines>> clear();

 private:
  struct Shared {
    std::mutex mutex;
    std::shared_ptr<const TextLines> done;
  };
  void take_done();

  std::shared_ptr<const TextLines> shown_;
  std::optional<ProjectTextStamp> shown_stamp_;
  std::optional<ProjectTextStamp> making_;  // the stamp the worker makes a text for
  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
  std::thread worker_;
};

}  // namespace korvel
