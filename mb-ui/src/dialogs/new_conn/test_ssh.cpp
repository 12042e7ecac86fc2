// The SSH connection test: the secret, then the tunnel through the bastion on an io_context
// of this test's own, closed again at once. Kept apart as the one Asio file of the dialog.
#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/use_future.hpp>

#include <chrono>

#include <fmt/format.h>

#include "korv/secrets.hpp"
#include "mb/engine/ssh_test.hpp"
#include "dialogs/new_conn/test_workers.hpp"

namespace mb::ui {

TestOutcome ssh_test_outcome(SshTestJob job) {
  std::optional<std::string> secret;
  // A job without a secret matches neither branch and leaves the optional empty, which is how the
  // tunnel test is told there is none.
  if (auto* typed = std::get_if<TypedSecret>(&job.secret)) {
    secret = typed->text;
  } else if (auto* saved = std::get_if<SavedSecret>(&job.secret)) {
    // Both failures of the saved secret return before any connection is attempted, so the user
    // sees the store's problem rather than a rejected login.
    if (!job.secrets) return TestOutcome{"Could not read the saved secret", "the secret store is not open", false, false};
    auto read = job.secrets->ssh_secret(saved->connection, saved->kind);
    if (!read) return TestOutcome{"Could not read the saved secret", read.error(), false, false};
    secret = std::move(*read);
  }
  // Copied now because the profile is moved into the coroutine below, while the success text still
  // needs the host.
  const std::string bastion = job.profile.host;
  const auto started = std::chrono::steady_clock::now();
  std::expected<void, engine::TransportError> result;
  {
    // This context belongs to the call, so run() drives the test on the calling thread and the
    // context is destroyed before the time is taken.
    asio::io_context io(1);
    auto done = asio::co_spawn(io,
                               engine::test_ssh_tunnel(std::move(secret), std::move(job.profile), job.device_host,
                                                       job.device_port, std::move(job.known_hosts_path)),
                               asio::use_future);
    // Returns once the context has no work left. Only then is the future read, since nothing else
    // would drive the coroutine while get() waited.
    io.run();
    try {
      // The future rethrows what escaped the coroutine. Turning it into a TransportError gives
      // exceptions and ordinary failures the same path to the outcome, the exception without a
      // hint.
      result = done.get();
    } catch (const std::exception& e) {
      result = std::unexpected(engine::TransportError{e.what(), std::nullopt});
    }
  }
  const auto elapsed = std::chrono::steady_clock::now() - started;
  const auto ms = std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
  if (secret) korv::wipe_secret(*secret);
  if (!result) return TestOutcome{result.error().message, result.error().hint.value_or(""), false, false};
  return TestOutcome{"Connected",
                     fmt::format("through {} · {} ms · SSH tunnel to {}:{}", bastion, ms, job.device_host, job.device_port),
                     true, false};
}

void ssh_test_worker(OneShot<TestOutcome>::Sender result, SshTestJob job) {
  result.send(ssh_test_outcome(std::move(job)));
}

}  // namespace mb::ui
