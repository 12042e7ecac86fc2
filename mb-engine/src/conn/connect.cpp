// The connection task's loop: connecting and reconnecting, and the pass that picks the next job,
// scan step or due poll, or waits for a message.
#include <asio/experimental/as_tuple.hpp>
#include <cerrno>
#include <ctime>
#include <utility>

#include "conn/conn_parts.hpp"

namespace mb::engine {

using asio::experimental::as_tuple;

namespace {

asio::awaitable<void> connection_attempt(ConnectionTask& task) {
  task.connect_now = false;
  const std::uint64_t started = now_us();
  task.shared->publish([&](SharedModel& m) {
    if (auto* c = task_state(m, task)) {
      c->status = ConnectionStatus::connecting();
      c->last_try_us = started;
      if (!task.retry_on_failure) c->lost_us = 0;  // asked for by the user: no longer the lost link's retries
    }
  });
  std::expected<std::unique_ptr<ByteStream>, TransportError> opened =
      std::unexpected(TransportError{"a simulator connection serves, it does not dial", std::nullopt});
  const auto& tr = task.profile.transport;
  switch (tr.kind) {
    case TransportProfile::Kind::Rtu: opened = open_serial(task.io, tr.path, tr.line); break;
    case TransportProfile::Kind::Tcp:
    case TransportProfile::Kind::RtuOverTcp:
      if (tr.ssh)
        opened = co_await open_tunnel_transport(task, *tr.ssh, tr.host, tr.port);
      else
        opened = co_await open_tcp(task, tr.host, tr.port);
      break;
    case TransportProfile::Kind::Simulator: break;
  }
  if (task.cancelled) co_return;
  auto now = now_us();
  if (opened) {
    Link link;
    link.stream = std::move(*opened);
    link.received.reserve(260);
    link.last_activity_us = now;
    link.setup = task.setup;
    link.next_transaction = 1;
    task.link = std::move(link);
    ++task.link_serial;
    // The failures in a row end with the first good reply, not with the connect: a peer that
    // takes the connection and answers garbage backs off as a refusing one does.
    task.reconnect_at.reset();
    for (auto& p : task.polls) p.next_due_us = now;
    task.retry_on_failure = true;
    task.shared->publish([&](SharedModel& m) {
      if (auto* c = task_state(m, task)) {
        c->status = ConnectionStatus::connected();
        c->lost_us = 0;
      }
    });
    co_return;
  }
  if (task.retry_on_failure) {
    ++task.attempts;
    task.reconnect_at = now + reconnect_delay_us(task.attempts);
  } else {
    task.want_connected = false;
    task.reconnect_at.reset();
  }
  fail_pending_jobs(task, "not connected: " + opened.error().message);
  std::uint64_t at = now;
  task.shared->read([&](const SharedModel& m) {
    if (auto* c = task_state(m, task))
      if (c->status.kind == ConnectionStatus::Kind::Failed) at = c->status.at_us;
    return 0;
  });
  publish_status(task, ConnectionStatus::failed(opened.error().message, opened.error().hint, at, opened.error().kind));
}

// A wait this short is spun through: putting the thread to sleep and waking it again costs more
// CPU time than the wait.
constexpr std::uint64_t spin_wait_us = 4;
// The longest wait that a connection alone on its thread sleeps through on the thread itself
// rather than on the reactor's timer, which sets the system's timer twice a wait and takes a
// trip through the reactor. A message that comes meanwhile is taken when the sleep ends, at
// most this late.
constexpr std::uint64_t direct_sleep_us = 1000;

void cpu_relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

// Waits for a message or the deadline.
asio::awaitable<void> wait_for(ConnectionTask& task, std::optional<std::uint64_t> deadline_us) {
  if (task.messages->ready()) co_return;
  if (deadline_us) {
    const std::uint64_t now = now_us();
    if (*deadline_us <= now + spin_wait_us) {
      while (now_us() < *deadline_us) cpu_relax();
      co_return;
    }
    if (*deadline_us <= now + direct_sleep_us && alone_on_thread(task)) {
      const timespec at = monotonic_at(*deadline_us);
      while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
      }
      co_return;
    }
  }
  if (deadline_us)
    task.wake.expires_at(instant_of(*deadline_us));
  else
    task.wake.expires_at(std::chrono::steady_clock::time_point::max());
  task.messages->waiter = &task.wake;
  co_await task.wake.async_wait(as_tuple(asio::use_awaitable));
  task.messages->waiter = nullptr;
  task.queue_run_us = now_us();
}


}  // namespace

asio::awaitable<void> run_connection_task(std::shared_ptr<ConnectionTask> holder) {
  ConnectionTask& task = *holder;
  co_await asio::this_coro::throw_if_cancelled(false);
  struct Gone {
    ConnectionTask& t;
    ~Gone() {
      t.messages->close_receiver();
    }
  } gone{task};
  for (;;) {
    drain_messages(task);
    if (task.stop || task.cancelled || task.messages->senders_gone()) co_return;
    const bool hinted = task.clock_hint_us != 0;
    const std::uint64_t now = hinted ? std::exchange(task.clock_hint_us, 0) : now_us();
    if (task.link) {
      if (!task.jobs.empty()) {
        auto job = std::move(task.jobs.front());
        task.jobs.pop_front();
        co_await run_job(task, std::move(job));
        continue;
      }
      if (task.scan.mode != ScanParams::Mode::None) {
        co_await scan_step(task);
        continue;
      }
      std::optional<std::uint64_t> earliest;
      if (task.polling && !task.polls.empty()) {
        std::size_t n = task.polls.size();
        bool polled = false;
        for (std::size_t k = 0; k < n; ++k) {
          std::size_t i = (task.cursor + k) % n;
          auto& p = task.polls[i];
          if (!p.enabled || p.plan.empty()) continue;
          if (p.next_due_us <= now) {
            task.cursor = i + 1;
            // The cycle runs here rather than in a coroutine of its own, and over MBAP its
            // exchange too: a poll then waits in this coroutine's frame alone.
            PollCycle cycle(task, i, ExchangePurpose::Poll, now);
            for (auto step = cycle.next(); step != PollCycle::Step::Done; step = cycle.next()) {
              if (step == PollCycle::Step::Job)
                co_await run_job(task, cycle.take_job());
              else if (task.link && task.link->setup.framing == LinkFraming::Mbap) {
                // The exchange runs here too, so that a poll makes no coroutine frame at all.
                MbapExchange x(task, cycle.request(), cycle.unit(), cycle.purpose(), timeout_of(task), false,
                               task.profile.retries);
                MBAP_EXCHANGE_RUN(task, x);
                cycle.take(std::move(x.result()));
              } else {
                cycle.take(co_await exchange_with_retries(task, cycle.request(), cycle.unit(), cycle.purpose()));
              }
            }
            polled = true;
            break;
          }
          if (!earliest || p.next_due_us < *earliest) earliest = p.next_due_us;
        }
        if (polled) continue;
      }
      // The time was the last reply's: a device may have come due since. The pass is made
      // again with the clock read before the task waits.
      if (hinted) continue;
      co_await wait_for(task, earliest);
      continue;
    }
    if (!task.want_connected) {
      if (!task.jobs.empty() || task.scan.mode != ScanParams::Mode::None) fail_pending_jobs(task, "not connected");
      co_await wait_for(task, std::nullopt);
      continue;
    }
    bool connect = !task.jobs.empty() || task.scan.mode != ScanParams::Mode::None || task.connect_now ||
                   (task.polling && (!task.reconnect_at || *task.reconnect_at <= now));
    if (connect) {
      co_await connection_attempt(task);
      continue;
    }
    co_await wait_for(task, task.polling ? task.reconnect_at : std::nullopt);
  }
}

std::shared_ptr<TaskControl> spawn_connection_task(Placement place, std::shared_ptr<ConnectionTask> task) {
  auto control = std::make_shared<TaskControl>();
  control->task = task;
  control->io = &place.io;
  control->seat = std::move(place.seat);
  task->self = task;
  if (control->seat) {
    task->thread_tasks = &control->seat->thread->tasks;
    task->thread_wake = control->seat->thread->wake;
  }
  // The coroutine's cancellation state lives in the signal's slot: the completion handler
  // keeps the signal alive until the coroutine has ended, however early the engine lets go.
  asio::co_spawn(place.io, run_connection_task(task),
                 asio::bind_cancellation_slot(control->signal.slot(), [control](std::exception_ptr) {}));
  // A task of the thread that waits on the thread itself lets the new one start.
  if (control->seat) control->seat->thread->wake->ring();
  return control;
}

}  // namespace mb::engine
