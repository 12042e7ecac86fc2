// Recording commands: one connection's frames and readings written to a folder.
#include "handlers/handlers.hpp"

#include <asio/experimental/as_tuple.hpp>

#include "engine_state.hpp"

namespace mb::engine {

namespace {

// Writes the recording's buffers out every flush period while it stays open, so that a crash
// loses at most that much, however slowly the buffers fill.
asio::awaitable<void> flush_while_open(std::shared_ptr<RecordingSlot> slot, std::uint64_t serial) {
  asio::steady_timer timer(co_await asio::this_coro::executor);
  for (;;) {
    timer.expires_after(recorder_flush_period);
    auto [ec] = co_await timer.async_wait(asio::experimental::as_tuple(asio::use_awaitable));
    if (ec) co_return;
    std::lock_guard lock(slot->mutex);
    if (!slot->recorder || slot->opened != serial) co_return;
    flush_recording(*slot->recorder);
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
  std::uint64_t serial = 0;
  {
    std::lock_guard lock(e.recording->mutex);
    e.recording->recorder = std::move(*rec);
    e.recording->open.store(true, std::memory_order_release);
    serial = ++e.recording->opened;
  }
  asio::co_spawn(e.io, flush_while_open(e.recording, serial), asio::detached);
  e.shared->publish([&](SharedModel& m) {
    m.recording = info;
    m.status_message.reset();
  });
}

void handle(ModbusEngine& e, cmd::StopRecording&) { close_recording(e); }

}  // namespace mb::engine
