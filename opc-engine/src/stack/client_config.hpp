#pragma once
// The engine's side of the client stack before a session exists: the configuration it hands the
// stack, the private working folder of each client, and GetEndpoints within its deadline.
// Includes Asio: engine sources only.
#include <asio/awaitable.hpp>

#include <chrono>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "opc/engine/engine_tasks.hpp"
#include "opc/engine/failure.hpp"
#include "ua/client_config.hpp"
#include "ua/types/generated.hpp"

namespace opc {

// Owns a client's working folder and removes it, with all it holds, when dropped.
class WorkDirGuard {
 public:
  explicit WorkDirGuard(std::filesystem::path path) : path_(std::move(path)) {}
  WorkDirGuard(WorkDirGuard&& other) noexcept : path_(std::exchange(other.path_, {})) {}
  WorkDirGuard& operator=(WorkDirGuard&&) = delete;
  WorkDirGuard(const WorkDirGuard&) = delete;
  ~WorkDirGuard();
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A new folder "opc-vantry-stack-XXXXXX" (mode 0700) under $XDG_RUNTIME_DIR, else the temporary
// folder, with its trusted/ and rejected/ made.
std::expected<WorkDirGuard, EngineError> client_work_dir();

ua::ClientConfig client_config(const ClientIdentity& identity, const std::filesystem::path& working_folder);

// "invalid client configuration: " and the messages joined by "; ", Bad_ConfigurationError.
EngineError invalid_client_config_error(const std::vector<std::string>& messages);

inline constexpr std::chrono::seconds get_endpoints_deadline{15};

// The server's endpoint descriptions over an unsecured channel, within `deadline`.
asio::awaitable<std::expected<std::vector<ua::EndpointDescription>, EngineError>> fetch_endpoints(
    ClientIdentity identity, std::filesystem::path working_folder, std::string url,
    std::chrono::milliseconds deadline = get_endpoints_deadline);

}  // namespace opc
