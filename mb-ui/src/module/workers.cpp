/*
 * Gives the front end a starter for threads nobody joins, a scanner that finds nothing, and the
 * body of the recordings scan.
 */
#include "module/workers.hpp"

#include "korv/thread.hpp"

namespace mb::ui {

ThreadStarter detached_threads() {
  return [](std::string name, std::function<void()> body) -> std::expected<void, std::error_code> {
    auto thread = korv::spawn_thread(std::move(name), std::move(body));
    if (!thread) return std::unexpected(thread.error());
    thread->detach();
    return {};
  };
}

RecordingsScanner no_recordings_scanner() {
  return [](const std::filesystem::path&, const std::vector<std::string>&) { return std::vector<RecordingSummary>{}; };
}

void recordings_scan_worker(RecordingsScanJob job) {
  // Sent before the repaint, so the frame it causes can find the result. Without a scanner an
  // empty list is sent.
  job.result.send(job.scan ? job.scan(job.folder, job.ids) : std::vector<RecordingSummary>{});
  if (job.repaint) job.repaint();
}

}  // namespace mb::ui
