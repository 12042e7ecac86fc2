/*
 * Turns the shell's wanted connection into one engine recording at a time and reports its outcome
 * as notices. run_recording_control is called once per frame: it starts a recording or posts a
 * stop, then polls the engine's status until the recording has ended. RecordingControl carries the
 * state between frames, while RecordingFrame supplies the engine, model, clocks and request list.
 * Commands to the engine are only posted, so success or failure is learned from a later status. An
 * ended or refused recording is marked settled, so that a selection still in place does not start
 * it again.
 */
#include "actions/recording_control.hpp"

#include <fmt/format.h>

#include "opc/codec/value_csv.hpp"

namespace opc::ui {
namespace {

constexpr std::int64_t unix_epoch_ticks = 116444736000000000;

// Microseconds since the Unix epoch become 100-ns ticks, ten to each, moved to the 1601 base: one
// second after the Unix epoch gives 116444736010000000.
std::int64_t wall_ticks(std::chrono::system_clock::time_point t) {
  const auto us = std::chrono::duration_cast<std::chrono::microseconds>(t.time_since_epoch()).count();
  return us * 10 + unix_epoch_ticks;
}

void notice(RecordingFrame& frame, std::string title, std::string text, std::string_view icon, std::uint8_t kind) {
  if (frame.requests == nullptr) return;
  korv::request::Notice n;
  n.title = std::move(title);
  n.detail = std::move(text);
  n.glyph = std::string(icon);
  n.kind = static_cast<korv::ToastKind>(kind);
  frame.requests->emplace_back(std::move(n));
}

const LiveConnection* live_connection(const RecordingFrame& frame, const std::string& id) {
  if (frame.model == nullptr) return nullptr;
  for (const LiveConnection& c : frame.model->connections) {
    if (c.id == id) return &c;
  }
  return nullptr;
}

// The engine connection's state; `no_connection` when the engine has no such record.
constexpr std::uint32_t no_connection = 0xFFFFFFFFu;
// The state is copied out inside the read callback, so no pointer to a record is used after the
// read ends.
std::uint32_t engine_state(const FlowEngine& engine, ConnId conn) {
  std::uint32_t state = no_connection;
  engine.read([&](const EngineModel& model) {
    if (const ConnectionRecord* record = model.find(conn)) state = record->state;
  });
  return state;
}

void settle(RecordingControl& control, const std::string& connection, RecordingFrame& frame) {
  if (frame.requests != nullptr) recording_request_done(control, connection, *frame.requests);
}

// The checks run in order, since the later ones dereference the engine and need its session
// number. Each refusal also settles the connection; otherwise the next frame would try again and
// repeat the notice.
void start(RecordingControl& control, RecordingFrame& frame, const std::string& connection,
           const LiveConnection& live) {
  const auto wall = frame.wall_clock ? frame.wall_clock() : std::chrono::system_clock::now();
  const std::string folder = recording_folder_name(connection, wall);
  const auto started = frame.wall_clock ? frame.wall_clock() : std::chrono::system_clock::now();
  auto refuse = [&](std::string text) {
    notice(frame, "Cannot record", std::move(text), "alert-triangle", 255);
    settle(control, connection, frame);
  };
  if (frame.engine == nullptr) return refuse("The fixture has no session to record. Run without OPC_UI_FIXTURE.");
  if (frame.root.empty()) return refuse("No folder for recordings could be made: " + frame.root_unavailable + ".");
  if (!frame.engine->running()) return refuse("The engine is not running.");
  const auto conn = frame.engine->session(connection);
  if (!conn) return refuse(connection + " has no session to record.");
  if (engine_state(*frame.engine, *conn) != state_connected)
    return refuse("Connect to the server first: a recording needs a live session.");
  cmd::StartRecording command;
  command.conn = *conn;
  command.root = frame.root;
  command.name = folder;
  command.server = connection;
  command.units = item_unit_pairs(live.subscriptions);
  frame.engine->post(std::move(command));
  // Set as soon as the command is posted, before the engine has confirmed it. From here
  // run_recording_control only follows this recording and starts no other until it is reset.
  control.recording = ActiveRecording{connection, folder, *conn, frame.gui_now, wall_ticks(started), 0, 0, 0, 0};
  control.stop_sent = false;
  control.losing_data_warned = false;
  notice(frame, "Recording " + (live.name.empty() ? connection : live.name), "Every notification and every service call",
         "circle-dot", 255);
}

void follow(RecordingControl& control, RecordingFrame& frame) {
  ActiveRecording& r = *control.recording;
  std::optional<RecordingStatusCopy> status;
  if (frame.engine != nullptr && frame.engine->running()) status = frame.engine->recording_status(r.conn);
  // A status that began before this start belongs to an earlier recording on the same session
  // number, so it counts as no status yet.
  if (!status || status->started < r.started_wall) {
    if (frame.gui_now - r.started_gui > recording_start_limit_s) {
      // Copied first because r refers into control.recording, which the next line resets.
      const std::string connection = r.connection;
      control.recording.reset();
      settle(control, connection, frame);
      notice(frame, "The recording did not start", "The engine did not take it: the session may have ended.",
             "alert-triangle", 255);
    }
    return;
  }
  r.values = status->values;
  r.messages = status->messages;
  r.bytes = status->bytes;
  // Values and chunks are added together here, so the sum only shows that something was lost; the
  // closing notice gives them separately.
  r.dropped = status->dropped_values + status->dropped_chunks;
  if (still_recording(status->state)) {
    if (!control.stop_sent) {
      // The engine pointer is not null here, because a status was obtained through it. Only a
      // missing, failed or closed connection asks for a stop; in any other state the recording
      // goes on.
      const std::uint32_t connection_state = frame.engine->running() ? engine_state(*frame.engine, r.conn) : no_connection;
      if (connection_state == no_connection || connection_state == state_failed || connection_state == state_closed) {
        control.stop_sent = true;
        if (frame.engine->running()) frame.engine->post(cmd::StopRecording{r.conn});
      }
    }
    if (r.dropped != 0 && !control.losing_data_warned) {
      control.losing_data_warned = true;
      notice(frame, "The recording is losing data", "The writer cannot keep up: what does not fit in its queue is dropped.",
             "alert-triangle", 255);
    }
    return;
  }
  const std::string connection = r.connection;
  control.recording.reset();
  settle(control, connection, frame);
  if (frame.scan) frame.scan();
  // Failure is tested before gaps, so a failed recording that also dropped data is reported as
  // failed.
  if (status->state == RecordingProgress::Failed) {
    notice(frame, "The recording failed", status->error.value_or(std::string()), "alert-triangle", 2);
  } else if (status->dropped_values != 0 || status->dropped_chunks != 0) {
    notice(frame, "Recording saved with gaps",
           fmt::format("{} values and {} chunks did not fit in the writer's queue.", status->dropped_values,
                       status->dropped_chunks),
           "alert-triangle", 2);
  } else {
    notice(frame, "Recording saved", "Values to CSV, service calls to .pcapng", "circle-dot", 1);
  }
}

}  // namespace

// Dashes inside the name are kept, even in runs. In UTF-8, "Füll 1" gives "f-ll-1": the first byte
// of "ü" becomes the dash and its continuation byte is skipped.
std::string recording_slug(std::string_view connection) {
  std::string slug;
  for (std::size_t i = 0; i < connection.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(connection[i]);
    if ((c & 0xC0) == 0x80) continue;  // one "-" per character, not per byte
    if (c >= 'A' && c <= 'Z') slug.push_back(static_cast<char>(c - 'A' + 'a'));
    else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) slug.push_back(static_cast<char>(c));
    else slug.push_back('-');
  }
  const auto first = slug.find_first_not_of('-');
  if (first == std::string::npos) return "server";
  return slug.substr(first, slug.find_last_not_of('-') - first + 1);
}

std::string recording_folder_name(std::string_view connection, std::chrono::system_clock::time_point wall) {
  // Clamped to zero before the unsigned cast, as a time before 1601 would otherwise wrap to a huge
  // value. If no fields come back, the date part is ten zeros.
  const auto fields = datetime_fields(static_cast<std::uint64_t>(std::max<std::int64_t>(0, wall_ticks(wall))));
  unsigned yy = 0, mo = 0, d = 0, h = 0, mi = 0;
  if (fields) {
    yy = static_cast<unsigned>(fields->year % 100);
    mo = fields->month;
    d = fields->day;
    h = fields->hour;
    mi = fields->minute;
  }
  return fmt::format("{}-{:02}{:02}{:02}{:02}{:02}", recording_slug(connection), yy, mo, d, h, mi);
}

// Pairs keep the order of subscriptions and rows, and a node present in two subscriptions appears
// twice.
std::vector<std::pair<NodeId, std::string>> item_unit_pairs(const std::vector<SubscriptionModel>& first,
                                                            const std::vector<SubscriptionModel>* second) {
  std::vector<std::pair<NodeId, std::string>> pairs;
  auto add = [&](const std::vector<SubscriptionModel>& subs) {
    for (const SubscriptionModel& sub : subs) {
      for (const SubscriptionRow& row : sub.rows) {
        if (!row.unit.empty()) pairs.emplace_back(row.node, row.unit);
      }
    }
  };
  add(first);
  if (second != nullptr) add(*second);
  return pairs;
}

// Settled is set along with the toggle request, so frames that still show the old selection do not
// start the recording again. If another connection is wanted by now, nothing is toggled and the
// new selection stands.
void recording_request_done(RecordingControl& control, const std::optional<std::string>& connection,
                            std::vector<korv::WorkbenchRequest>& requests) {
  if (!connection || !control.wanted || *control.wanted != *connection) return;
  control.settled = *connection;
  requests.emplace_back(korv::request::ToggleRecording{*connection});
}

void stop_recording_for_disconnect(RecordingControl& control, std::string_view connection, FlowEngine& engine) {
  // The recording stays in place after the stop is posted; follow clears it once the engine
  // reports the end.
  if (!control.recording || control.recording->connection != connection || control.stop_sent) return;
  control.stop_sent = true;
  engine.post(cmd::StopRecording{control.recording->conn});
}

void run_recording_control(RecordingControl& control, RecordingFrame& frame) {
  // Dropping the selection forgets the settled mark, so choosing the same connection again starts
  // a new recording.
  if (!control.wanted) control.settled.reset();
  if (control.recording) {
    // Switching from A to B first stops A. B starts in a later frame, once A has ended and
    // control.recording is empty.
    if (!control.wanted || *control.wanted != control.recording->connection) {
      if (!control.stop_sent) {
        control.stop_sent = true;
        if (frame.engine != nullptr && frame.engine->running()) frame.engine->post(cmd::StopRecording{control.recording->conn});
      }
    }
  } else if (control.wanted && control.settled != control.wanted) {
    // A wanted connection the model lacks is not settled, so it is looked for again each frame.
    if (const LiveConnection* live = live_connection(frame, *control.wanted)) start(control, frame, *control.wanted, *live);
  }
  if (control.recording) follow(control, frame);
}

}  // namespace opc::ui
