#pragma once
// The watch-list file jobs of an "opc-job" thread: saving through "<base>.yaml.tmp" and loading
// with the document checks; each sends one outcome, then asks for a repaint.
#include <expected>
#include <filesystem>
#include <functional>
#include <string>

#include "store/channel.hpp"
#include "opc/watchlist/watch_list.hpp"

namespace opc::ui {

using WatchSaveOutcome = std::expected<std::string, std::string>;  // the text written, or the error
using WatchLoadOutcome = WatchListFile;  // the text read and the list, or the reading error

// The target with its last extension replaced by "yaml.tmp": line-3.yml -> line-3.yaml.tmp.
std::filesystem::path watch_temporary_path(const std::filesystem::path& target);

// Writes the list's text through the temporary file; "PATH: <error>" on failure.
WatchSaveOutcome save_watch_list(const std::filesystem::path& target, const WatchList& list);

void save_watch_list_job(Sender<WatchSaveOutcome> sender, std::filesystem::path target, WatchList list,
                         std::function<void()> repaint);
void load_watch_list_job(Sender<WatchLoadOutcome> sender, std::filesystem::path path, std::function<void()> repaint);

}  // namespace opc::ui
