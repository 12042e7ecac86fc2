/*
 * Runs a real mosquitto broker for a test, on a loopback port and with a config file written once
 * by the constructor. Each start() waits for the broker's own listen line in its log.
 * kill_and_restart() reuses the folder and port, so clients find the broker at the same address,
 * and log() joins the output of all runs.
 */
#include "korv_test/mosquitto.hpp"

#include <pwd.h>
#include <signal.h>
#include <unistd.h>

#include <thread>

#include "korv_test/temp_dir.hpp"

namespace korv_test {

std::string current_user() {
  if (const passwd* pw = ::getpwuid(::geteuid())) return pw->pw_name;
  return "root";
}

Mosquitto::Mosquitto(std::filesystem::path folder, std::string extra, int port,
                     std::map<std::string, std::optional<std::string>> env)
    : folder_(std::move(folder)), port_(port ? port : free_port()), env_(std::move(env)) {
  write_file(folder_ / "mosquitto.conf", "listener " + std::to_string(port_) + " 127.0.0.1\npersistence false\nuser " +
                                             current_user() + "\n" + extra);
  ready_ = start();
}

Mosquitto::~Mosquitto() { stop(); }

bool Mosquitto::start() {
  const std::string listen = "Opening ipv4 listen socket on port " + std::to_string(port_);
  // A restart truncates the log: what the earlier runs wrote is kept in front of it.
  history_ += current_log();
  SpawnOptions options;
  options.env = env_;
  options.stdout_file = log_path();
  options.stderr_file = log_path();
  process_ = Process({"mosquitto", "-c", (folder_ / "mosquitto.conf").string(), "-v"}, options);
  // Only the current run's file is searched: after a restart history_ already holds this line from
  // the run before.
  return wait_until([&] { return current_log().find(listen) != std::string::npos; }, std::chrono::seconds(10));
}

std::string Mosquitto::current_log() const {
  std::error_code ec;
  if (!std::filesystem::exists(log_path(), ec)) return {};
  return read_file(log_path());
}

std::string Mosquitto::log() const { return history_ + current_log(); }

bool Mosquitto::wait_log(std::string_view text, std::chrono::milliseconds timeout) const {
  return wait_until([&] { return log().find(text) != std::string::npos; }, timeout);
}

bool Mosquitto::kill_and_restart() {
  if (process_.pid() > 0) ::kill(process_.pid(), SIGKILL);
  process_.stop(std::chrono::milliseconds(2000));
  ready_ = start();
  return ready_;
}

void Mosquitto::stop() {
  // A broker paused with SIGSTOP cannot act on SIGTERM until it is continued. Without this, stop()
  // would sit out its grace period and then kill it.
  if (process_.pid() > 0 && process_.running()) ::kill(process_.pid(), SIGCONT);
  process_.stop();
}

}  // namespace korv_test
