#pragma once
// Recording control: the shell's record selection starts, follows and stops a recording of one
// connection through the engine, with the notices that tell the user what became of it.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "korv/records.hpp"
#include "model/flow_engine.hpp"
#include "model/model.hpp"

namespace opc::ui {

// The connection id as a folder name: ASCII letters lower-cased, digits kept, "-" for every
// other character, "-" trimmed at both ends; "server" when nothing is left.
std::string recording_slug(std::string_view connection);
// The slug, "-", and the UTC start as yymmddHHMM ("wtp-backwash-2610091402").
std::string recording_folder_name(std::string_view connection, std::chrono::system_clock::time_point wall);

// The recording's unit table: every item of the subscriptions (the second list after the
// first) whose unit text is not empty.
std::vector<std::pair<NodeId, std::string>> item_unit_pairs(const std::vector<SubscriptionModel>& first,
                                                            const std::vector<SubscriptionModel>* second = nullptr);

struct ActiveRecording {
  std::string connection;
  std::string folder_name;
  ConnId conn;  // the session it records; followed by this number even once the session is gone
  double started_gui = 0;
  std::int64_t started_wall = 0;  // 100-ns ticks since 1601
  std::uint64_t values = 0, messages = 0, bytes = 0, dropped = 0;
};

struct RecordingControl {
  std::optional<std::string> wanted;   // from the shell, every frame
  std::optional<std::string> settled;  // ended or refused while still wanted
  std::optional<ActiveRecording> recording;
  bool stop_sent = false;
  bool losing_data_warned = false;
};

// What the control needs of the front end in one frame.
struct RecordingFrame {
  FlowEngine* engine = nullptr;  // none when the fixture runs
  const LiveModel* model = nullptr;
  std::filesystem::path root;
  std::string root_unavailable;  // why there is no root this run, when it is empty
  double gui_now = 0;  // seconds
  std::function<std::chrono::system_clock::time_point()> wall_clock;
  std::function<void()> scan;  // lists the recordings folder again
  std::vector<korv::WorkbenchRequest>* requests = nullptr;
};

// When the wanted recording is `connection`, marks it settled and hands the selection back to
// the shell; otherwise nothing.
void recording_request_done(RecordingControl& control, const std::optional<std::string>& connection,
                            std::vector<korv::WorkbenchRequest>& requests);

// Decide, then follow: at most one start or stop per frame.
void run_recording_control(RecordingControl& control, RecordingFrame& frame);

// Before a recorded connection's session is dropped: asks the engine to finish the recording.
void stop_recording_for_disconnect(RecordingControl& control, std::string_view connection, FlowEngine& engine);

inline constexpr double recording_start_limit_s = 5.0;

}  // namespace opc::ui
