// The client configuration, the working folder of each client and GetEndpoints with its deadline.
#include "stack/client_config.hpp"

#include <asio/experimental/as_tuple.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <cstdlib>
#include <string_view>

#include "korv/private_folder.hpp"
#include "opc/codec/status_codes.hpp"
#include "stack/services.hpp"
#include "ua/discovery.hpp"

namespace opc {

namespace {
// Prepares what the client stack needs before a session exists. client_work_dir makes a private
// folder owned by a guard, client_config fills the stack's configuration with that folder as its
// certificate store, and fetch_endpoints validates such a configuration and races the request
// against a timer. Problems come back as EngineError values.
constexpr std::uint32_t bad_configuration_error = 0x80890000;
constexpr std::uint32_t bad_timeout = 0x800A0000;
}  // namespace

// A moved-from guard has an empty path and removes nothing, so the folder is deleted once, by its
// last owner. The error_code overload keeps a failed removal from throwing out of the destructor.
WorkDirGuard::~WorkDirGuard() {
  if (path_.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::expected<WorkDirGuard, EngineError> client_work_dir() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::error_code ec;
  // An unset and an empty variable are treated alike. With the error code, temp_directory_path
  // returns an empty path on failure, which the next check turns into /tmp.
  std::filesystem::path base = runtime != nullptr && *runtime != '\0' ? std::filesystem::path(runtime)
                                                                        : std::filesystem::temp_directory_path(ec);
  if (base.empty()) base = "/tmp";
  constexpr std::string_view prefix = "opc-vantry-stack-";
  auto failed = [](const std::filesystem::path& folder, const std::string& why) {
    return std::unexpected(
        EngineError{"cannot create the client's working folder " + folder.string() + ": " + why, bad_configuration_error});
  };
  auto made = korv::make_private_folder(prefix, base);
  if (!made) return failed(base / (std::string(prefix) + "XXXXXX"), made.error());
  // The guard takes over before the subfolders are made, so a failure in the loop also removes the
  // folder.
  WorkDirGuard guard{*made};
  for (const char* sub : {"trusted", "rejected"}) {
    std::filesystem::create_directories(guard.path() / sub, ec);
    if (ec) return failed(guard.path(), ec.message());
  }
  return guard;
}

ua::ClientConfig client_config(const ClientIdentity& identity, const std::filesystem::path& working_folder) {
  ua::ClientConfig config;
  config.application_name = identity.application_name;
  config.session_name = identity.application_name;
  config.application_uri = identity.application_uri;
  config.product_uri = "urn:korvel:workbench";
  config.certificate_path = identity.certificate_path;
  config.private_key_path = identity.private_key_path;
  config.pki_folder = working_folder;
  return config;
}

EngineError invalid_client_config_error(const std::vector<std::string>& messages) {
  std::string joined;
  // The separator goes before each message except the first: "a" and "b" give "a; b".
  for (const auto& m : messages) joined += (joined.empty() ? "" : "; ") + m;
  return {"invalid client configuration: " + joined, bad_configuration_error};
}

// The arguments are taken by value because the coroutine may resume after the caller's own objects
// are gone.
asio::awaitable<std::expected<std::vector<ua::EndpointDescription>, EngineError>> fetch_endpoints(
    ClientIdentity identity, std::filesystem::path working_folder, std::string url,
    std::chrono::milliseconds deadline) {
  using namespace asio::experimental::awaitable_operators;
  const ua::ClientConfig config = client_config(identity, working_folder);
  if (auto problems = config.validate(); !problems.empty()) co_return std::unexpected(invalid_client_config_error(problems));
  asio::steady_timer timer(co_await asio::this_coro::executor, deadline);
  // The side that finishes first wins and the other is cancelled. as_tuple makes the timer deliver
  // its error code as a value, so cancelling it does not throw.
  auto outcome = co_await (ua::fetch_endpoints(config, std::move(url)) ||
                           timer.async_wait(asio::experimental::as_tuple(asio::use_awaitable)));
  // Index 1 means the timer finished first, so there is no answer to read.
  if (outcome.index() == 1)
    co_return std::unexpected(EngineError{"the server did not answer GetEndpoints in time", bad_timeout});
  auto& answer = std::get<0>(outcome);
  if (!answer) {
    // The status is kept as a number beside the text, and the side that failed is passed on, so
    // callers need not parse the message.
    const auto status = static_cast<std::uint32_t>(answer.error().status);
    co_return std::unexpected(
        EngineError{status_code_text(status) + ": " + answer.error().detail, status, failure_side(answer.error().side)});
  }
  co_return std::move(*answer);
}

}  // namespace opc
