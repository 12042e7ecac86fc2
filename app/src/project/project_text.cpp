/*
 * Splits a text into lines by offset and keeps the project text on show in step with the document.
 * Each call of text() first collects a finished worker's text, then compares stamps and starts a
 * new text if they differ. A small project is written at once on the calling thread, a larger one
 * by a single worker that hands its result over through the mutex-guarded Shared.
 */
#include "project/project_text.hpp"

#include <utility>

#include "korv/thread.hpp"
#include "project/writer.hpp"

namespace korvel {

TextLines TextLines::of(std::string text) {
  TextLines out;
  out.text = std::move(text);
  const std::string_view t = out.text;
  std::size_t start = 0;
  while (start < t.size()) {
    out.starts.push_back(start);
    const std::size_t end = t.find('\n', start);
    if (end == std::string_view::npos) break;
    // A newline that ends the text adds no line: "a\nb\n" gives starts 0 and 2, and an empty text
    // gives none.
    start = end + 1;
  }
  return out;
}

std::string_view TextLines::line(std::size_t i) const {
  const std::string_view t = text;
  const std::size_t start = starts[i];
  std::size_t end = i + 1 < starts.size() ? starts[i + 1] - 1 : t.size();
  if (end > start && end == t.size() && t.back() == '\n') --end;
  return t.substr(start, end - start);
}

ProjectTextStamp project_text_stamp(const ProjectDoc& doc) { return {doc.revision, doc.project.tags.revision()}; }

ProjectText::~ProjectText() {
  if (worker_.joinable()) worker_.join();
}

std::vector<std::shared_ptr<const TextLines>> ProjectText::clear() {
  if (worker_.joinable()) worker_.join();
  std::vector<std::shared_ptr<const TextLines>> texts;
  making_.reset();
  if (shown_) texts.push_back(std::exchange(shown_, nullptr));
  shown_stamp_.reset();
  std::lock_guard lock(shared_->mutex);
  if (shared_->done) texts.push_back(std::exchange(shared_->done, nullptr));
  return texts;
}

void ProjectText::take_done() {
  std::shared_ptr<const TextLines> done;
  {
    std::lock_guard lock(shared_->mutex);
    done = std::exchange(shared_->done, nullptr);
  }
  if (!done) return;
  // The result is already in, so only the wake call can remain; worker_ must be joined before
  // another thread is assigned to it.
  if (worker_.joinable()) worker_.join();
  shown_ = std::move(done);
  shown_stamp_ = std::exchange(making_, std::nullopt);
}

std::shared_ptr<const TextLines> ProjectText::text(const ProjectDoc& doc, const std::function<void()>& wake) {
  if (making_) take_done();
  const ProjectTextStamp stamp = project_text_stamp(doc);
  // While a worker runs, further changes start nothing; the first call after it is collected
  // compares stamps again.
  if (shown_stamp_ == stamp || making_) return shown_;
  const Project& project = doc.project;
  if (project.tags.size() + project.pairs.size() + project.sites.size() <= worker_records) {
    shown_ = std::make_shared<const TextLines>(TextLines::of(write_project_text(project)));
    shown_stamp_ = stamp;
    return shown_;
  }
  // The worker's copy shares the stored tags: a change to them meanwhile is made to a copy.
  auto body = [shared = shared_, copy = project, wake] {
    auto made = std::make_shared<const TextLines>(TextLines::of(write_project_text(copy)));
    {
      std::lock_guard lock(shared->mutex);
      shared->done = std::move(made);
    }
    if (wake) wake();
  };
  making_ = stamp;
  auto thread = korv::spawn_thread("korv-project-text", body);
  if (thread) worker_ = std::move(*thread);
  else body();
  // With no thread, body has just run here, so its result is taken at once.
  if (!thread) take_done();
  return shown_;
}

}  // namespace korvel
