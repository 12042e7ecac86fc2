#pragma once
// How far the reading of a large YAML-subset text has come, told by the reading thread to a
// thread that shows it, and that other thread's request to stop the reading.
#include <atomic>
#include <cstdint>
#include <mutex>

namespace korv::yaml {

class ReadProgress {
 public:
  // The passes of a reading, in order: the line pass and the tree count bytes of the text, the
  // document layer on top counts its records (a project's tags).
  enum class Stage : std::uint8_t { lines, tree, records };
  struct Seen {
    Stage stage = Stage::lines;
    std::uint64_t done = 0, total = 0;
    friend bool operator==(const Seen&, const Seen&) = default;
  };

  // The reader, every few thousand lines or records.
  void reached(Stage stage, std::uint64_t done, std::uint64_t total);
  // The latest report, whole.
  Seen seen() const;

  // Asks the reader to stop: it gives up with an error at its next report.
  void cancel() { cancelled_.store(true, std::memory_order_relaxed); }
  bool cancelled() const { return cancelled_.load(std::memory_order_relaxed); }

 private:
  mutable std::mutex mutex_;
  Seen seen_;
  std::atomic<bool> cancelled_{false};
};

// The message of the error a stopped reading gives.
inline constexpr const char* reading_stopped = "the reading was stopped";

// How often, in lines or records, the readers report.
inline constexpr std::uint64_t progress_every = 4096;

}  // namespace korv::yaml
