#pragma once
// The front end's worker threads: "mqtt-secrets" runs the secret-store jobs in order,
// "mqtt-rec-scan" lists the recordings folder, "mqtt-rec-load" reads one recording. Each owns
// what it was given and answers over a channel; none touches the module or asks for a frame.
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "korv/secrets.hpp"
#include "korv/channel.hpp"
#include "module/engine_link.hpp"
#include "mqtt/engine/recording/library.hpp"
#include "store/profile.hpp"

namespace mqtt::ui {

using korv::Channel;

struct SecretRead {
  std::string connection;
  std::optional<mqtt::engine::SecretBytes> password;  // none: nothing is saved
};
struct SecretReadFailed {
  std::string connection;
  std::string error;
};
struct JobNotice {
  std::string title;
  std::string detail;
};
using JobResult = std::variant<SecretRead, SecretReadFailed, JobNotice>;

// One job of the secret worker, run with the secret store.
using SecretJob = std::function<void(korv::SecretBackend&)>;

// Starts a detached thread named `name`; false when it could not be started.
using ThreadStarter = std::function<bool(std::string name, std::function<void()> body)>;
ThreadStarter detached_threads();

// "mqtt/<id>/password".
std::string password_key(std::string_view connection);

// The secret worker: runs the jobs in the order they come until every sender is gone. The
// store must outlive the worker.
bool start_secret_worker(const ThreadStarter& start, Channel<SecretJob>::Receiver jobs, korv::SecretBackend& secrets);

// Reads the connection's password and reports it.
SecretJob read_password_job(Channel<JobResult>::Sender results, std::string connection);
// Reads the password, opens the session with it (or without, when none is saved or the read
// failed) through the job's own engine link, releases the link and reports the read.
SecretJob connect_job(Channel<JobResult>::Sender results, std::string connection, MqttProfile profile,
                      std::shared_ptr<EngineLink> engine);

// Lists the recordings folder, newest first, on "mqtt-rec-scan"; none when no thread started.
std::optional<Channel<std::vector<mqtt::engine::MqttRecordingSummary>>::Receiver> start_recordings_scan(
    const ThreadStarter& start, std::filesystem::path folder);
// Reads one recording on "mqtt-rec-load"; none when no thread started.
std::optional<Channel<std::expected<mqtt::engine::LoadedMqttRecording, std::string>>::Receiver> start_recording_load(
    const ThreadStarter& start, std::filesystem::path folder);

}  // namespace mqtt::ui
