// Spawned simulator tasks, their waits and aborts, and the wake-up tasks sleep on.
#include <asio/bind_cancellation_slot.hpp>
#include <asio/co_spawn.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/post.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <exception>
#include <system_error>

#include "korv/engine/cross_wake.hpp"
#include "opc/engine/sim/tasks.hpp"
#include "ua/server/server.hpp"

namespace opc::sim {

namespace {

constexpr auto use_tuple = asio::experimental::as_tuple(asio::use_awaitable);

void finish(const TaskRef& task) {
  task->done = true;
  auto callbacks = std::move(task->on_done);
  task->on_done.clear();
  for (auto& f : callbacks) f();
}

std::string failure_text(std::exception_ptr e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::system_error& error) {
    if (error.code() == asio::error::operation_aborted) return "task was cancelled";
    return error.what();
  } catch (const std::exception& error) {
    return error.what();
  } catch (...) {
    return "task panicked";
  }
}

asio::awaitable<std::string> no_error(asio::awaitable<void> body) {
  co_await std::move(body);
  co_return std::string();
}

// The body, and what is left of it when its runtime is dropped while it waits (a stop that
// was abandoned at its deadline): the frames then go in any order, so the task is marked done
// and its cancellation handler, which points into a wait of the frame, is dropped, and a later
// abort (a simulator's release from another frame) touches nothing that is gone.
asio::awaitable<std::string> until_dropped(TaskRef task, asio::awaitable<std::string> body) {
  struct Dropped {
    SimTask& task;
    bool ran_out = true;
    ~Dropped() {
      if (!ran_out) return;
      task.cancel.slot().clear();
      task.done = true;
      if (!task.failure) task.failure = "task was dropped with its runtime";
    }
  } dropped{*task};
  try {
    std::string error = co_await std::move(body);
    dropped.ran_out = false;
    co_return error;
  } catch (...) {
    dropped.ran_out = false;
    throw;
  }
}

}  // namespace

TaskRef spawn_sim_task(asio::any_io_executor executor, asio::awaitable<std::string> body) {
  auto task = std::make_shared<SimTask>();
  asio::co_spawn(executor, until_dropped(task, std::move(body)),
                 asio::bind_cancellation_slot(task->cancel.slot(), [task](std::exception_ptr e, std::string error) {
                   if (e) task->failure = failure_text(e);
                   else if (!error.empty()) task->error = std::move(error);
                   finish(task);
                 }));
  return task;
}

TaskRef spawn_sim_task(asio::any_io_executor executor, asio::awaitable<void> body) {
  return spawn_sim_task(executor, no_error(std::move(body)));
}

void abort_task(const TaskRef& task) {
  if (task && !task->done) task->cancel.emit(asio::cancellation_type::terminal);
}

asio::awaitable<TaskEnd> wait_task(TaskRef task, std::chrono::milliseconds limit) {
  if (!task) co_return TaskEnd::ended;
  if (!task->done) {
    auto executor = co_await asio::this_coro::executor;
    auto wake = std::make_shared<Wakeup>(executor);
    task->on_done.push_back(wake->signaller());
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!task->done && std::chrono::steady_clock::now() < deadline) co_await wake->wait_until(deadline);
    if (!task->done) co_return TaskEnd::timed_out;
  }
  co_return task->failure ? TaskEnd::failed : TaskEnd::ended;
}

void Wakeup::signal() {
  pending_ = true;
  timer_.cancel();
}

std::function<void()> Wakeup::signaller() {
  return korv::cross_wake(executor_, [weak = weak_from_this()] {
    if (auto w = weak.lock()) w->signal();
  });
}

asio::awaitable<void> Wakeup::wait_until(std::chrono::steady_clock::time_point deadline) {
  if (!pending_) {
    timer_.expires_at(deadline);
    co_await timer_.async_wait(use_tuple);
    auto state = co_await asio::this_coro::cancellation_state;
    if (state.cancelled() != asio::cancellation_type::none) throw std::system_error(asio::error::operation_aborted);
  }
  pending_ = false;
}

void wake_on_stop(ua::server::StopSource& stop, const std::shared_ptr<Wakeup>& w) {
  stop.on_stop(w->signaller());
}

}  // namespace opc::sim
