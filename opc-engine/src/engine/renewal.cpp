// renew_own_certificate: the renewal job on the blocking pool, then the new summary or the error.
#include <asio/experimental/as_tuple.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "engine/engine.hpp"
#include "opc/pki/own_certificate.hpp"

namespace opc {

// The certificate is replaced on the blocking pool, and the result is posted back to the engine's
// executor, so the shared job is touched on the engine thread only. The coroutine sleeps on a
// timer that does not expire by itself; the posted handler stores the result first and then
// cancels the timer. A result that comes before the wait is seen by the loop's test. A cancelled
// coroutine leaves without reporting, while the pool job runs on and its result lands in the job
// that the handlers keep alive.
asio::awaitable<void> renew_own_certificate(asio::thread_pool& blocking, std::shared_ptr<EngineShared> shared,
                                            std::shared_ptr<PkiStore> pki) {
  struct Job {
    // Empty until the pool has answered; the expected inside then tells a new certificate from an
    // error text.
    std::optional<std::expected<OwnCertificate, std::string>> result;
    asio::steady_timer* timer = nullptr;  // engine thread only
  };
  auto job = std::make_shared<Job>();
  auto executor = co_await asio::this_coro::executor;
  asio::post(blocking, [job, pki, executor] {
    auto result = replace_own_certificate(*pki);
    asio::post(executor, [job, result = std::move(result)]() mutable {
      job->result = std::move(result);
      if (job->timer) job->timer->cancel();
    });
  });
  asio::steady_timer timer(executor);
  while (!job->result) {
    timer.expires_at(std::chrono::steady_clock::time_point::max());
    // Set only around the wait, so the handler does not cancel a timer that nobody waits on or
    // that has gone with the coroutine.
    job->timer = &timer;
    (void)co_await timer.async_wait(asio::experimental::as_tuple(asio::use_awaitable));
    job->timer = nullptr;
    auto state = co_await asio::this_coro::cancellation_state;
    if (state.cancelled() != asio::cancellation_type::none) co_return;
  }
  if (!*job->result) {
    report_engine_error(*shared, std::nullopt, {"the own certificate was not renewed: " + job->result->error(), std::nullopt});
    co_return;
  }
  // If the new certificate cannot be read back, the summary is cleared, so the model does not go
  // on showing the replaced one.
  auto inspected = inspect_certificate((*job->result)->der);
  shared->write([&](EngineModel& m, std::uint64_t) {
    if (inspected) m.own_certificate = inspected->summary();
    else m.own_certificate.reset();
  });
}

}  // namespace opc
