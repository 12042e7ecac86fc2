// Recording commands: one connection's frames and readings written to a folder.
#include "handlers/handlers.hpp"

#include <asio/experimental/as_tuple.hpp>

#include "engine_state.hpp"

namespace mb::engine {

namespace {

// Writes the recording's buffers out every flush period while it stays open, so that a crash
// loses at most that much, however slowly the buffers fill. A recording whose write failed
// (here or in a task's append) is ended at the next look, with its failure.
asio::awaitable<void> flush_while_open(ModbusEngine& e, std::uint64_t serial) {
  const std::shared_ptr<RecordingSlot> slot = e.recording;
  asio::steady_timer timer(co_await asio::this_coro::executor);
  for (;;) {
    timer.expires_after(recorder_flush_period);
    auto [ec] = co_await timer.async_wait(asio::experimental::as_tuple(asio::use_awaitable));
    if (ec) co_return;
    bool failed = false;
    {
      std::lock_guard lock(slot->mutex);
      if (!slot->recorder || slot->opened != serial) co_return;
      flush_recording(*slot->recorder);
      failed = slot->recorder->first_error.has_value();
    }
    if (failed) {
      close_recording(e);
      co_return;
    }
  }
}

}  // namespace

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
    if (err) {
      m.status_message = "recording: " + *err;
      const std::uint64_t serial = m.recording_failure ? m.recording_failure->serial + 1 : 1;
      m.recording_failure = RecordingFailure{rec->connection_id, rec->base, *err, serial};
    } else {
      m.status_message.reset();
    }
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
  std::uint64_t serial = 0;
  {
    std::lock_guard lock(e.recording->mutex);
    e.recording->recorder = std::move(*rec);
    e.recording->open.store(true, std::memory_order_release);
    serial = ++e.recording->opened;
  }
  asio::co_spawn(e.io, flush_while_open(e, serial), asio::detached);
  e.shared->publish([&](SharedModel& m) {
    m.recording = info;
    m.status_message.reset();
  });
}

void handle(ModbusEngine& e, cmd::StopRecording&) { close_recording(e); }

}  // namespace mb::engine
