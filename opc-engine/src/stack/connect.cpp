// connect_session: from a plan to a session of the stack, not yet connected.
#include "stack/connect.hpp"

#include <asio/io_context.hpp>
#include <asio/this_coro.hpp>

#include "opc/codec/status_codes.hpp"
#include "opc/pki/pki_store.hpp"
#include "stack/reachability.hpp"
#include "ua/pki/certificate.hpp"

namespace opc {

namespace {
// Turns a connect plan into a session handle. The steps run from cheap to costly: probe the
// server, place its certificate in the client's folder if the plan is secured, validate the
// configuration, then create the session and attach the message tap. The first failing step ends
// the connect with its error, so nothing later runs.
constexpr std::uint32_t bad_configuration_error_status = 0x80890000;
}

// Extends the base configuration, which fetch_endpoints uses as it is, with the user's session
// settings.
ua::ClientConfig session_client_config(const ClientIdentity& client, const std::filesystem::path& folder,
                                       const AdvancedSettings& s) {
  ua::ClientConfig config = client_config(client, folder);
  config.session_timeout_ms = s.session_timeout_ms;
  config.request_timeout_ms = s.request_timeout_ms;
  config.max_message_size = s.max_message_size;
  // Derived from the message size, so the two limits cannot drift apart when the setting changes.
  config.max_chunk_count = ua::chunk_count_for(s.max_message_size);
  config.channel_lifetime_ms = s.channel_lifetime_ms;
  config.reconnect_initial_ms = s.reconnect_initial_ms;
  config.reconnect_max_ms = s.reconnect_max_ms;
  config.locale_ids = s.locale_ids;
  return config;
}

asio::awaitable<std::expected<std::shared_ptr<SessionHandle>, EngineError>> connect_session(ConnectPlan plan) {
  const std::string url = plan.endpoint.endpoint_url.str();
  if (auto reached = co_await reachability_probe(url, plan.settings.request_timeout_ms); !reached)
    co_return std::unexpected(reached.error());

  if (plan.secured) {
    const auto& der = plan.endpoint.server_certificate;
    if (der.size() == 0)
      co_return std::unexpected(EngineError{"the endpoint carries no server certificate", bad_certificate_invalid});
    // The field may hold a whole chain; only the leaf, the server's own certificate, is stored.
    auto chain = ua::split_chain(der.bytes());
    if (!chain) co_return std::unexpected(EngineError{chain.error().detail, bad_certificate_invalid});
    const auto& leaf = chain->leaf.der();
    // The file goes into this client's own working folder, so it adds no trust for other clients.
    // It is written before the session is created from a configuration that points at that folder.
    const auto path = ua::trusted_certificate_path(plan.folder.path(), leaf);
    if (auto written = write_file_atomically(path, leaf); !written)
      co_return std::unexpected(EngineError{write_error_text(path, written.error()), bad_configuration_error_status});
  }

  ua::ClientConfig config = session_client_config(plan.client, plan.folder.path(), plan.settings);
  if (auto problems = config.validate(); !problems.empty())
    co_return std::unexpected(invalid_client_config_error(problems));

  auto executor = co_await asio::this_coro::executor;
  // The cast is unchecked: this coroutine must run on an executor of an io_context.
  auto& io = static_cast<asio::io_context&>(asio::query(executor, asio::execution::context));
  auto made = ua::Session::create(io, std::move(config), plan.endpoint, plan.identity);
  if (!made) {
    const auto status = static_cast<std::uint32_t>(made.error().status);
    co_return std::unexpected(EngineError{made.error().detail, status});
  }
  auto session = std::make_shared<ua::Session>(std::move(*made));
  auto tap = std::make_shared<MessageTap>(plan.chunk_sink);
  // Attached before the session is handed out, so the tap is in place by the time a caller can
  // connect.
  session->set_tap(MessageTap::callback(tap));
  // The folder is moved only here, after the configuration and the certificate path have been
  // built from it.
  co_return std::make_shared<SessionHandle>(std::move(plan.folder), std::move(session), std::move(tap));
}

}  // namespace opc
