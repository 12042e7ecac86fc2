/*
 * Builds the bodies of the background threads and hands them to a ThreadStarter, so the caller
 * decides how a thread is made. Password work arrives as SecretJob closures that one loop runs in
 * turn; each closure carries its own result sender and posts a JobResult once its read is over.
 * The two recording functions instead make a new channel per call, give the sending end to the
 * thread and return the receiving end.
 */
#include "module/workers.hpp"

#include <fmt/format.h>

#include "korv/log.hpp"
#include "korv/thread.hpp"
#include "store/session_config.hpp"

namespace mqtt::ui {

ThreadStarter detached_threads() {
  return [](std::string name, std::function<void()> body) {
    // The handle tests false when no thread came up. After the detach nobody can join the thread,
    // so a body has to own what it uses or borrow things that outlive it.
    auto thread = korv::spawn_thread(std::move(name), std::move(body));
    if (!thread) return false;
    thread->detach();
    return true;
  };
}

std::string password_key(std::string_view connection) { return fmt::format("mqtt/{}/password", connection); }

bool start_secret_worker(const ThreadStarter& start, Channel<SecretJob>::Receiver jobs, korv::SecretBackend& secrets) {
  // std::function needs a copyable callable, so the receiver sits behind a shared_ptr that copies
  // of the body share.
  auto receiver = std::make_shared<Channel<SecretJob>::Receiver>(std::move(jobs));
  return start("mqtt-secrets", [receiver, &secrets] {
    while (auto job = receiver->receive()) (*job)(secrets);
  });
}

namespace {

// The read of a connection's password: the text, none, or the store's error.
std::expected<std::optional<mqtt::engine::SecretBytes>, std::string> read_password(korv::SecretBackend& secrets,
                                                                                   std::string_view connection) {
  auto value = secrets.read(password_key(connection));
  if (!value) return std::unexpected(std::move(value.error()));
  if (!*value) return std::optional<mqtt::engine::SecretBytes>();
  mqtt::engine::SecretBytes secret(std::move(**value));
  korv::wipe_secret(**value);
  return std::optional<mqtt::engine::SecretBytes>(std::move(secret));
}

JobResult read_result(std::string connection, std::expected<std::optional<mqtt::engine::SecretBytes>, std::string> read) {
  if (!read) return SecretReadFailed{std::move(connection), std::move(read.error())};
  return SecretRead{std::move(connection), std::move(*read)};
}

}  // namespace

SecretJob read_password_job(Channel<JobResult>::Sender results, std::string connection) {
  return [results = std::move(results), connection = std::move(connection)](korv::SecretBackend& secrets) {
    results.send(read_result(connection, read_password(secrets, connection)));
  };
}

SecretJob connect_job(Channel<JobResult>::Sender results, std::string connection, MqttProfile profile,
                      std::shared_ptr<EngineLink> engine) {
  // Copies of the job share this one holder, and the const call operator can still empty the link
  // inside it. Once a run has emptied it, running the job again would read the password but send
  // no Connect.
  auto shared_engine = std::make_shared<std::shared_ptr<EngineLink>>(std::move(engine));
  return [results = std::move(results), connection = std::move(connection), profile = std::move(profile),
          shared_engine](korv::SecretBackend& secrets) {
    auto read = read_password(secrets, connection);
    std::optional<mqtt::engine::SecretBytes> password;
    // Copied rather than moved, because the same password goes out again in the SecretRead below.
    if (read && *read) password = **read;
    auto config = session_config_from_profile(profile, std::move(password));
    if (*shared_engine && config) (*shared_engine)->send(mqtt::engine::cmd::Connect{connection, std::move(*config)});
    // The link is let go before the result is sent, so whoever receives the result finds this
    // job's hold on it already gone.
    shared_engine->reset();
    results.send(read_result(connection, std::move(read)));
  };
}

std::optional<Channel<std::vector<mqtt::engine::MqttRecordingSummary>>::Receiver> start_recordings_scan(
    const ThreadStarter& start, std::filesystem::path folder) {
  auto [tx, rx] = Channel<std::vector<mqtt::engine::MqttRecordingSummary>>::make();
  auto sender = std::make_shared<decltype(tx)>(std::move(tx));
  if (!start("mqtt-rec-scan", [sender, folder = std::move(folder)]() mutable {
        sender->send(mqtt::engine::scan_recordings(folder));
        sender.reset();
      }))
    return std::nullopt;
  // rx is a structured binding, which a return statement does not move from by itself, so the move
  // is spelled out.
  return std::move(rx);
}

std::optional<Channel<std::expected<mqtt::engine::LoadedMqttRecording, std::string>>::Receiver> start_recording_load(
    const ThreadStarter& start, std::filesystem::path folder) {
  auto [tx, rx] = Channel<std::expected<mqtt::engine::LoadedMqttRecording, std::string>>::make();
  auto sender = std::make_shared<decltype(tx)>(std::move(tx));
  if (!start("mqtt-rec-load", [sender, folder = std::move(folder)]() mutable {
        sender->send(mqtt::engine::read_mqtt_recording(folder));
        sender.reset();
      }))
    return std::nullopt;
  return std::move(rx);
}

}  // namespace mqtt::ui
