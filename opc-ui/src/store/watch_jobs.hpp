#pragma once
// The watch-list file jobs of an "opc-job" thread: saving through "<base>.yaml.tmp" and loading
// with the document checks into the form the page keeps, telling how far it has got; each sends
// one outcome, then asks for a repaint.
#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "module/channel.hpp"
#include "opc/watchlist/watch_list.hpp"
#include "watch/file_text.hpp"
#include "watch/kept_list.hpp"

namespace opc::ui {

using WatchSaveOutcome = std::expected<std::string, std::string>;  // the text written, or the error

// The target with its last extension replaced by "yaml.tmp": line-3.yml -> line-3.yaml.tmp.
std::filesystem::path watch_temporary_path(const std::filesystem::path& target);

// Writes the list's text through the temporary file; "PATH: <error>" on failure.
WatchSaveOutcome save_watch_list(const std::filesystem::path& target, const WatchList& list);

void save_watch_list_job(Sender<WatchSaveOutcome> sender, std::filesystem::path target, WatchList list,
                         std::function<void()> repaint);
// How far a loading job has got, read by the frame while the job writes it.
struct WatchLoadProgress {
  std::atomic<std::uint64_t> total_bytes{0};  // the file's size, once known
  std::atomic<std::uint64_t> done_bytes{0};   // how much of the text has been read into items
  std::atomic<std::uint64_t> items{0};        // the items read so far
};

// A watch-list file as read for its page: its text (as read_watch_list_file gives it) in the
// packed form the page keeps, the list in the form the page keeps (or the reading error), and
// the whole list when it was asked for (to subscribe it).
struct WatchLoadOutcome {
  WatchFileText text;
  std::expected<KeptWatchList, std::string> list;
  std::optional<WatchList> whole;
};

// Reads and checks the file and makes what its page keeps; the memory the reading used on the
// way is given back to the system before it returns.
WatchLoadOutcome load_watch_list(const std::filesystem::path& path, bool whole, WatchLoadProgress* progress = nullptr);

void load_watch_list_job(Sender<WatchLoadOutcome> sender, std::filesystem::path path, std::function<void()> repaint,
                         std::shared_ptr<WatchLoadProgress> progress = nullptr, bool whole = true);

}  // namespace opc::ui
