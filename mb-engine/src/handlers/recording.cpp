// Recording commands: one connection's frames and readings written to a folder.
#include "handlers/handlers.hpp"

#include "engine_state.hpp"

namespace mb::engine {

void close_recording(ModbusEngine& e) {
  std::optional<Recorder> rec;
  {
    std::lock_guard lock(e.recording->mutex);
    if (!e.recording->recorder) return;
    rec = std::move(e.recording->recorder);
    e.recording->recorder.reset();
    e.recording->open.store(false, std::memory_order_release);
  }
  auto err = finish_recording(*rec);
  e.shared->publish([&](SharedModel& m) {
    m.recording.reset();
    if (err)
      m.status_message = "recording: " + *err;
    else
      m.status_message.reset();
  });
}

void handle(ModbusEngine& e, cmd::StartRecording& c) {
  close_recording(e);
  if (!slot_of(e, c.id)) return;
  auto rec = open_recording(c.id, c.folder, now_us());
  if (!rec) {
    e.shared->publish([&](SharedModel& m) {
      m.recording.reset();
      m.status_message = "cannot record in " + c.folder + ": " + rec.error();
    });
    return;
  }
  RecordingInfo info{c.id, c.folder, rec->started_us, 0, 0};
  {
    std::lock_guard lock(e.recording->mutex);
    e.recording->recorder = std::move(*rec);
    e.recording->open.store(true, std::memory_order_release);
  }
  e.shared->publish([&](SharedModel& m) {
    m.recording = info;
    m.status_message.reset();
  });
}

void handle(ModbusEngine& e, cmd::StopRecording&) { close_recording(e); }

}  // namespace mb::engine
