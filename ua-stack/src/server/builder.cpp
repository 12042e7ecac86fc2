/*
 * Collects the settings, users, endpoints and node manager factories of a server and assembles the
 * running parts from them. The setters only store values; they are checked together in build(), so
 * they can be called in any order. build() then prepares the PKI folder, certificate and
 * authenticator, fills a shared ServerCore, and runs the factories last, when the context they
 * receive is complete. The ServerFacts object is shared from the constructor on, which lets
 * factories hold it before it has any content.
 */
#include "ua/server/builder.hpp"

#include "channel/policy_table.hpp"
#include "server/certificates.hpp"
#include "server/endpoints.hpp"
#include "server/routing.hpp"
#include "server/server_core.hpp"
#include "ua/server/core_namespace.hpp"
#include "ua/server/status_codes.hpp"

namespace ua::server {

// The build info is copied from the default settings at this point, so a later application() call
// does not alter it; build_info() replaces it. The two standard node managers are registered first
// and therefore come ahead of those the caller adds.
ServerBuilder::ServerBuilder() : facts_(std::make_shared<ServerFacts>()) {
  settings_.build_info.product_uri = String(settings_.product_uri);
  settings_.build_info.manufacturer_name = String("Korvel");
  settings_.build_info.product_name = String(settings_.application_name);
  settings_.build_info.software_version = String("0.2.0");
  settings_.build_info.build_number = String("0.2.0");
  settings_.build_info.build_date = now_as_date_time();
  add_core_node_manager();
  add_diagnostics_node_manager();
}

ServerBuilder& ServerBuilder::application(std::string name, std::string application_uri, std::string product_uri) {
  settings_.application_name = std::move(name);
  settings_.application_uri = std::move(application_uri);
  settings_.product_uri = std::move(product_uri);
  return *this;
}
ServerBuilder& ServerBuilder::build_info(BuildInfo info) {
  settings_.build_info = std::move(info);
  return *this;
}
ServerBuilder& ServerBuilder::host(std::string host) {
  settings_.host = std::move(host);
  return *this;
}
ServerBuilder& ServerBuilder::port(std::uint16_t port) {
  settings_.port = port;
  return *this;
}
ServerBuilder& ServerBuilder::discovery_urls(std::vector<std::string> urls) {
  settings_.discovery_urls = std::move(urls);
  return *this;
}
ServerBuilder& ServerBuilder::pki_folder(std::filesystem::path folder) {
  settings_.pki_folder = std::move(folder);
  return *this;
}
ServerBuilder& ServerBuilder::create_own_certificate(bool on) {
  settings_.create_own_certificate = on;
  return *this;
}
ServerBuilder& ServerBuilder::trust_unknown_client_certificates(bool on) {
  settings_.trust_unknown_client_certificates = on;
  return *this;
}
ServerBuilder& ServerBuilder::certificate_files(std::filesystem::path certificate, std::filesystem::path private_key) {
  settings_.certificate_path = std::move(certificate);
  settings_.private_key_path = std::move(private_key);
  return *this;
}
ServerBuilder& ServerBuilder::subscription_timer_ms(std::uint32_t ms) {
  settings_.subscription_timer_ms = ms;
  return *this;
}
ServerBuilder& ServerBuilder::sampling_and_publishing_floors(double sampling_ms, double publishing_ms) {
  settings_.min_sampling_interval_ms = sampling_ms;
  settings_.min_publishing_interval_ms = publishing_ms;
  return *this;
}
ServerBuilder& ServerBuilder::monitored_item_limits(std::uint32_t per_subscription, std::uint32_t per_call) {
  settings_.max_monitored_items_per_subscription = per_subscription;
  settings_.max_monitored_items_per_call = per_call;
  return *this;
}
ServerBuilder& ServerBuilder::max_token_lifetime_ms(std::uint32_t ms) {
  settings_.max_token_lifetime_ms = ms;
  return *this;
}
ServerBuilder& ServerBuilder::hello_timeout_ms(std::uint32_t ms) {
  settings_.hello_timeout_ms = ms;
  return *this;
}
ServerBuilder& ServerBuilder::add_user_token(UserToken token) {
  settings_.user_tokens.push_back(std::move(token));
  return *this;
}
ServerBuilder& ServerBuilder::add_endpoint(EndpointConfig endpoint) {
  settings_.endpoints.push_back(std::move(endpoint));
  return *this;
}
ServerBuilder& ServerBuilder::authenticator(std::shared_ptr<Authenticator> authenticator) {
  authenticator_ = std::move(authenticator);
  return *this;
}
// Drops the two node managers from the constructor as well; add_core_node_manager() and
// add_diagnostics_node_manager() put them back.
ServerBuilder& ServerBuilder::clear_node_managers() {
  managers_.clear();
  return *this;
}
ServerBuilder& ServerBuilder::add_node_manager(NodeManagerBuilder builder) {
  managers_.push_back(std::move(builder));
  return *this;
}
ServerBuilder& ServerBuilder::add_core_node_manager() {
  // The factory captures the shared facts and not the builder, so it does not depend on the
  // builder's lifetime. build() fills in the facts before it runs the factory.
  managers_.push_back([facts = facts_](const ServerContext& context) -> std::shared_ptr<NodeManager> {
    return std::make_shared<CoreNodeManager>(context, facts);
  });
  return *this;
}
ServerBuilder& ServerBuilder::add_diagnostics_node_manager() {
  managers_.push_back([facts = facts_](const ServerContext&) -> std::shared_ptr<NodeManager> {
    return std::make_shared<DiagnosticsNodeManager>(facts);
  });
  return *this;
}

namespace {

// Returns the first problem as text for the caller, or no value when the settings can be used
// together.
std::optional<std::string> check_settings(const ServerSettings& s) {
  if (s.pki_folder.empty()) return "the server needs a PKI folder";
  if (s.endpoints.empty()) return "the server has no endpoint";
  for (const auto& e : s.endpoints) {
    const bool none = e.security_policy_uri == security_policy_none_uri;
    if (!none && !find_policy_row(e.security_policy_uri))
      return "the endpoint " + e.key + " names the security policy " + e.security_policy_uri +
             ", which the stack does not speak";
    // Policy None and mode None must come as a pair. Policy None with mode Sign gives true !=
    // false and is refused, as is a real policy with mode None.
    if (none != (e.mode == MessageSecurityMode::None))
      return "the endpoint " + e.key + " pairs its security policy with a security mode it cannot have";
    if (!e.path.empty() && !e.path.starts_with("/")) return "the endpoint " + e.key + " has a path without a leading /";
    for (const auto& id : e.user_token_ids) {
      // The anonymous id is built in and needs no entry among the user tokens.
      if (id == anonymous_token_id) continue;
      bool defined = false;
      for (const auto& u : s.user_tokens) defined = defined || u.key == id;
      if (!defined)
        return "the endpoint " + e.key + " names user token " + id + ", which no user token defines";
    }
    if (e.password_security_policy) {
      const auto uri = security_policy_uri_of(*e.password_security_policy);
      // None is allowed here although it may have no table row: it is how an endpoint chooses to
      // take passwords in clear.
      if (uri != security_policy_none_uri && !find_policy_row(uri))
        return "the endpoint " + e.key + " names the password security policy " + *e.password_security_policy +
               ", which the stack does not speak";
    }
  }
  for (const auto& u : s.user_tokens)
    if (!u.password && !u.certificate) return "the user token " + u.key + " has neither a password nor a certificate";
  if (s.min_session_timeout_ms > s.max_session_timeout_ms) return "the session timeouts are the wrong way round";
  return std::nullopt;
}

}  // namespace

// Turns the settings into a server, or returns the first error as text. Settings are checked
// before the PKI folder is prepared, so a wrong configuration is reported before that step runs.
std::expected<BuiltServer, std::string> ServerBuilder::build(asio::any_io_executor executor) {
  if (auto problem = check_settings(settings_)) return std::unexpected(*problem);
  if (auto prepared = prepare_pki_folder(settings_.pki_folder); !prepared) return std::unexpected(prepared.error());
  auto own = load_own_certificate(settings_, advertised_host(settings_));
  if (!own) return std::unexpected(own.error());
  auto authenticator = authenticator_;
  // The configured user tokens feed only the default authenticator; one supplied by the caller is
  // used as it is.
  if (!authenticator) {
    auto made = DefaultAuthenticator::make(settings_.user_tokens, settings_.pki_folder);
    if (!made) return std::unexpected(made.error());
    authenticator = *made;
  }
  auto core = std::make_shared<ServerCore>(settings_, std::move(*own));
  core->executor = executor;
  core->port = settings_.port;
  core->authenticator = authenticator;
  core->namespaces = std::make_shared<NamespaceTable>(settings_.application_uri);
  core->types = std::make_shared<TypeTree>();
  // The same object the standard factories captured, so filling it here is what gives their node
  // managers real settings. It has to happen before the factories run.
  auto& facts = *facts_;
  facts.settings = settings_;
  facts.start_time = now_as_date_time();
  // The callbacks below are stored in objects the core itself holds. A strong pointer in them
  // would form a cycle and the core would never be freed.
  std::weak_ptr<ServerCore> weak = core;
  // Once the core is gone the count reads as 0 instead of failing.
  facts.session_count = [weak] {
    auto c = weak.lock();
    return c ? static_cast<std::uint32_t>(c->sessions.size()) : 0u;
  };
  facts.cumulated_session_count = [weak] {
    auto c = weak.lock();
    return c ? c->sessions.cumulated() : 0u;
  };
  core->facts = facts_;
  core->context.namespaces = core->namespaces;
  core->context.types = core->types;
  core->context.authenticator = authenticator;
  // Finds the node manager that owns the id and asks it. No owner, or a core already gone, gives
  // no description.
  core->context.describe = [weak](const NodeId& id) -> std::optional<ReferenceDescription> {
    auto c = weak.lock();
    if (!c) return std::nullopt;
    auto* owner = c->owner(id);
    return owner ? owner->describe_node(id) : std::nullopt;
  };
  core->context.references = [weak](const RequestContext& ctx, const NodeId& id)
      -> asio::awaitable<std::expected<std::vector<ReferenceDescription>, StatusCode>> {
    // The locked pointer stays in the coroutine frame and keeps the core alive while the browse is
    // suspended.
    auto c = weak.lock();
    if (!c) co_return std::unexpected(status::BadServerHalted);
    BrowseDescription d;
    d.node_id = id;
    d.browse_direction = BrowseDirection::Both;
    d.include_subtypes = true;
    d.result_mask = 0x3F;
    std::vector<StatusCode> statuses;
    std::vector<std::vector<ReferenceDescription>> refs;
    // Goes through the same routing for a list of nodes, here with a list of one, so the answer is
    // the first entry of each result list.
    co_await routed_browse(*c, ctx, std::span<const BrowseDescription>(&d, 1), statuses, refs);
    if (statuses.front() != status::Good) co_return std::unexpected(statuses.front());
    co_return std::move(refs.front());
  };
  SubscriptionServiceLimits limits;
  limits.subscription.min_publishing_ms = settings_.min_publishing_interval_ms;
  limits.subscription.min_sampling_ms = settings_.min_sampling_interval_ms;
  limits.max_items_per_subscription = settings_.max_monitored_items_per_subscription;
  limits.max_items_per_call = settings_.max_monitored_items_per_call;
  limits.timer_ms = settings_.subscription_timer_ms;
  // Created before the node managers because their context carries it both as notifier and as
  // event sink.
  core->subscriptions = std::make_shared<SubscriptionService>(executor, limits, core->types);
  core->context.notifier = core->subscriptions;
  core->context.events = core->subscriptions;
  for (auto& make : managers_) {
    // An empty factory is treated like one that returned nothing: either ends the build with the
    // same error.
    auto manager = make ? make(core->context) : nullptr;
    if (!manager) {
      return std::unexpected(std::string("a node manager builder made no node manager"));
    }
    // Attached before the push_back, which moves the pointer away and leaves `manager` empty.
    core->attach(*manager);
    core->managers.push_back(std::move(manager));
  }
  // The factories are used up by a successful build, so another build() would start without node
  // managers unless they are added again.
  managers_.clear();
  add_standard_event_types(*core->types);
  BuiltServer out;
  // The server and its handle are both given the same core, so they act on one shared state.
  out.server = std::make_shared<Server>(core);
  out.handle = std::make_shared<ServerHandle>(core);
  return out;
}

}  // namespace ua::server
