#pragma once
// The OPC UA front end as construction leaves it: settings, saved connections, the engine with
// its own certificate, the workspace's start values, the decoder's sample, the recordings
// folder and its first scan, and the recent watch lists. Construction never fails: every
// problem becomes a state and a text.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "korv/config_dir.hpp"
#include "opc/codec/paste_decode.hpp"
#include "opc/ui/live/live_link.hpp"
#include "opc/ui/live/refresh.hpp"
#include "opc/ui/module/recent_watch_lists.hpp"
#include "opc/ui/module/recordings_scan.hpp"
#include "opc/ui/module/repaint_cell.hpp"
#include "opc/ui/module/workspace_pages.hpp"
#include "opc/ui/store/folders.hpp"
#include "opc/ui/store/settings_file.hpp"

namespace opc::ui {

inline constexpr std::uint16_t default_bench_port = 4841;

// OPC_UI_SIM_PORT: decimal digits with one optional leading "+", 0 to 65535; else 4841.
std::uint16_t bench_port_from(const std::optional<std::string>& value);
// OPC_UI_BENCH_SECURITY: only the exact value "encrypted" secures the bench connection.
bool bench_security_from(const std::optional<std::string>& value);

// The recordings folder: OPC_UI_RECORDINGS_DIR, else data_dir/recordings, else
// $XDG_RUNTIME_DIR/korvel/opc-ui-recordings (0700) or a new temporary folder.
std::filesystem::path choose_recordings_folder(const korv::EnvLookup& env, const std::optional<OpcFolders>& folders);

class OpcModule {
 public:
  // `folders` is the program's folder pair (none without a configuration folder); `env` gives
  // the OPC_UI_* variables.
  OpcModule(const korv::EnvLookup& env, std::optional<OpcFolders> folders);
  // From the process's own environment and folders.
  static std::unique_ptr<OpcModule> create();
  ~OpcModule();
  OpcModule(const OpcModule&) = delete;
  OpcModule& operator=(const OpcModule&) = delete;

  const std::shared_ptr<RepaintCell>& repaint_cell() const { return repaint_cell_; }
  const Settings& settings() const { return settings_; }
  // A kept-aside settings file, for the front end's problems; none when the read went well.
  const std::optional<std::string>& settings_notice() const { return settings_notice_; }
  LiveLink& link() { return link_; }
  const LiveLink& link() const { return link_; }
  std::uint16_t bench_port() const { return bench_port_; }
  const WorkspaceTabs& tabs() const { return tabs_; }
  WorkspaceTabs& tabs() { return tabs_; }
  const std::string& selected_connection() const { return selected_; }
  const std::set<std::string>& expanded_nodes() const { return expanded_; }
  const RecentWatchLists& recent_watch() const { return recent_; }
  const DecoderState& decoder() const { return decoder_; }
  RecordingsState& recordings() { return recordings_; }
  // The live model the views draw from, as the last refresh left it.
  const LiveModel& live_model() const { return live_.model; }
  const LiveModelCache& live_cache() const { return live_; }
  // Rebuilds the live model when something it shows has changed; cheap when nothing has.
  void refresh_live_model() { opc::ui::refresh_live_model(live_, link_); }
  // The inspector width the first frame applies to the window.
  float inspector_width() const { return settings_.inspector_width; }

 private:
  std::shared_ptr<RepaintCell> repaint_cell_;
  Settings settings_;
  std::optional<std::string> settings_notice_;
  std::uint16_t bench_port_ = default_bench_port;
  LiveLink link_;
  WorkspaceTabs tabs_;
  std::string selected_;
  std::set<std::string> expanded_;
  RecentWatchLists recent_;
  DecoderState decoder_;
  RecordingsState recordings_;
  LiveModelCache live_;
};

}  // namespace opc::ui
