// opc_probe: starts the OPC UA engine as the front end does, runs steps against it and prints
// the whole shared state as one JSON object.
//
//   opc_probe --dir D [STEP...]
//     renew-cert                      renew the own certificate (waits for the new one)
//     forget-rejected=THUMB           ForgetRejected
//     persist-test-trust=THUMB        PersistTestTrust
//     sim-fault=NAME:on|off           SetSimFault
//     review=FILE.der,host=H,uri=U,policy=NAME
//                                     the trust check for a throw-away connection record
//     endpoints=URL                   GetEndpoints (waits for its result)
//     connect=N,url=URL,policy=NAME,mode=NAME,login=anonymous|user:NAME|cert:CERT:KEY
//             [,keep-typed-host][,request-timeout-ms=MS][,session-timeout-ms=MS]
//             [,channel-lifetime-ms=MS][,reconnect-initial-ms=MS][,reconnect-max-ms=MS]
//             [,max-message-size=B]
//                                     Connect for conn-N; test-connect=... the same as TestConnect
//     trust=N[,permanent]  reject=N  disconnect=N
//     wait=conn-N:state=S[,timeout=10s]
//                                     waits until conn-N is in state S
//     trace=N,DIR                     writes conn-N's trace entries as DIR/NNNNN-{sent,received}.bin
//     stop                            stops the engine now ("stop_ms" in the JSON)
//     note=N                          keeps conn-N's state, last error and the time since the last
//                                     connect step now ("notes" in the JSON)
//     touch=PATH  wait-file=PATH[,timeout=10s]
//                                     makes a file; waits until a file exists (to pace a test)
//     wait=events>=N[,timeout=10s]    waits until that many error events are there
//     wait=values>=N[,timeout=10s]    waits until every subscribed item holds a Good Double >= N
//     wait=updates>=N[,timeout=10s]   waits until every subscribed item was updated N times
//     wait=refresh-done[,timeout=10s] waits until every event subscription is active, refreshed
//     wait=recreated[,timeout=10s]    waits until every data subscription was created again and is active
//     sleep=MS
//     read=N,nodes=NODE;NODE,attrs=13;4   read-file=N,nodes=@FILE,attrs=13 (one NodeId a line)
//     browse=N,node=NODE  refs=N,node=NODE  method-args=N,method=NODE
//     write=N,node=NODE,value=Int32[]:[7,8,9][,range=1:3][,read-back]
//     call=N,object=NODE,method=NODE,inputs=Int32:2;Int32:3
//     history-raw=N,node=NODE,start=ISO,end=ISO,max=100[,bounds]
//     history-processed=N,node=NODE,start=ISO,end=ISO,interval-ms=60000,aggregate=Average
//     history-next=REQ  history-release=REQ   with the cursor stored in the result of request REQ
//                                     each posts its command for conn-N ("requests" in the JSON
//                                     lists their request numbers)
//     wait=result:REQ[,timeout=30s]   waits until request REQ has its outcome
//     subscribe=N,publishing-ms=100,items=@FILE|NODE;NODE,sampling-ms=100,queue=10
//               [,keep-alive=K,lifetime=L][,sub=S]
//     add-items=N,sub=S,items=...  remove-items=N,sub=S,items=H;H
//     modify-items=N,sub=S,items=H:sampling=250[:queue=Q];...  modify-sub=N,sub=S,publishing-ms=250.7
//     delete-sub=N,sub=S  set-publishing=N,sub=S,off|on
//     event-sub=N,notifier=i=2253,publishing-ms=500,fields=EventId;EventType;...,types=i=9341;...[,sub=S]
//     refresh=N,sub=S  ack=N,condition=NODE,event-id=latest|HEX,comment=TEXT  confirm=... (the same)
//                                     each posts its command ("subscription_steps" in the JSON lists
//                                     what each posted: its SubId, item handles or request number)
//     watch=SECONDS                   the engine runs on while the probe only waits
//     record=N,root=DIR,name=NAME[,server=TEXT][,unit=NODE:TEXT...]
//                                     StartRecording for conn-N (waits until the recorder has its
//                                     folder or refused it); stop-record=N StopRecording (waits for
//                                     the final save); "recordings" in the JSON holds the status copies
//     list-recordings=DIR  open-recording=DIR
//                                     the recordings library ("library" in the JSON, one entry a step)
//     subscribe-live=N,ms=MS,node=NODE[,node=NODE...]
//                                     a data subscription (waits until each item has a value)
//   --log FILE writes the engine's log (debug and up) to FILE.
//   Exit 1: a step that cannot be read ("step N: ..."); exit 2: a wait that timed out.
//   Passwords and passphrases come only from OPC_PROBE_PASSWORD and OPC_PROBE_PASSPHRASE.
#include <nlohmann/json.hpp>

#include <charconv>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "korv/log.hpp"
#include "korv/read_file.hpp"
#include "opc/codec/status_codes.hpp"
#include "opc/engine/commands.hpp"
#include "opc/engine/endpoints.hpp"
#include "opc/engine/engine_tasks.hpp"
#include "opc/engine/handle.hpp"
#include "opc/engine/shared.hpp"
#include "opc/pki/own_certificate.hpp"
#include "opc/pki/trust_check.hpp"
#include "opc/recording/fault_set.hpp"
#include "recording_steps.hpp"
#include "service_steps.hpp"
#include "subscription_steps.hpp"
#include "ua/host_name.hpp"

using nlohmann::json;
using namespace opc;

namespace {

// Used wherever the state holds a certificate. The certificate's bytes are given as a length only,
// and a missing application URI as null.
json summary_json(const CertificateSummary& c) {
  return {{"subject", c.subject},
          {"issuer", c.issuer},
          {"dns_names", c.dns_names},
          {"ip_addresses", c.ip_addresses},
          {"signature_algorithm", c.signature_algorithm},
          {"sha1_thumbprint", c.sha1_thumbprint},
          {"sha256_thumbprint", c.sha256_thumbprint},
          {"application_uri", c.application_uri ? json(*c.application_uri) : json(nullptr)},
          {"not_before", c.not_before},
          {"not_after", c.not_after},
          {"rsa_key_bits", c.rsa_key_bits},
          {"self_signed", c.self_signed},
          {"der_bytes", c.der.size()}};
}

// Gives the parts and the finished sentence side by side, so a test can compare the status without
// taking the text apart.
json error_json(const EngineError& e) {
  return {{"message", e.message},
          {"status", e.status ? json(status_code_text(*e.status)) : json(nullptr)},
          {"text", engine_error_text(e)}};
}

json line_json(const ReviewLine& l) { return {{"text", l.text}, {"verdict", verdict_name(l.verdict)}}; }

template <class T>
json optional_json(const std::optional<T>& v) {
  // An empty optional becomes null, so the key is there in either case and a reader need not test
  // for it.
  return v ? json(*v) : json(nullptr);
}

// The switch has no default, so a compiler can warn about a kind added later; a value outside the
// enum ends in the empty string.
const char* user_token_kind_name(UserTokenKind kind) {
  switch (kind) {
    case UserTokenKind::Anonymous: return "Anonymous";
    case UserTokenKind::UserName: return "UserName";
    case UserTokenKind::Certificate: return "Certificate";
    case UserTokenKind::IssuedToken: return "IssuedToken";
  }
  return "";
}

// The form of a GetEndpoints result under "results".
json discovered_json(const DiscoveredEndpoints& d) {
  json endpoints = json::array();
  for (const auto& e : d.endpoints) {
    // Each token is added as an array of two, such as ["Anonymous", null], with null when it names
    // no policy. This relies on tokens being an array: on a json object, push_back of a string and
    // a value would add a key.
    json tokens = json::array();
    for (const auto& t : e.user_tokens)
      tokens.push_back(
          {user_token_kind_name(t.kind), t.policy ? json(security_policy_name(*t.policy)) : json(nullptr)});
    endpoints.push_back({{"url", e.url},
                         {"policy", security_policy_name(e.policy)},
                         {"mode", security_mode_name(e.mode)},
                         {"security_level", e.security_level},
                         {"user_tokens", tokens}});
  }
  return {{"url", d.url},
          {"endpoints", endpoints},
          {"server_application_uri", d.server_application_uri},
          {"server_product_uri", d.server_product_uri},
          {"server_name", d.server_name},
          {"certificate", d.certificate ? summary_json(*d.certificate) : json(nullptr)},
          {"advertised_host", optional_json(d.advertised_host)}};
}

// Builds the JSON inside a single read call, so its parts come from the same state of the model.
// The result is a value that shares nothing with the model.
json state_json(const EngineShared& shared) {
  return shared.read([](const EngineModel& m) {
    json out;
    out["change_counter"] = m.change_counter;
    out["own_certificate"] = m.own_certificate ? summary_json(*m.own_certificate) : json(nullptr);
    // Set to an array first, so that no events print as [] and not as null. The results and
    // connections below are started the same way.
    out["events"] = json::array();
    for (const auto& e : m.events)
      out["events"].push_back({{"message", e.error.message},
                               {"status", e.error.status ? json(status_code_text(*e.error.status)) : json(nullptr)},
                               {"connection", e.conn ? json(conn_text(*e.conn)) : json(nullptr)},
                               {"kind", e.kind}});
    out["results"] = json::object();
    // Follows result_order to reach the results; an id in it that has no entry in the map is
    // passed over.
    for (const auto& id : m.result_order) {
      auto it = m.results.find(id);
      if (it == m.results.end()) continue;
      json r = {{"connection", conn_text(it->second.conn)}};
      // The two failure alternatives have to be tested first: the branches after them take the
      // payload with std::get, which throws if the variant holds something else. Among the
      // payloads, endpoints are handled here and the other kinds are offered to outcome_json. What
      // that does not know is marked as payload: true.
      if (auto* f = std::get_if<OutcomeFailed>(&it->second.outcome)) r["failed"] = error_json(f->error);
      else if (auto* k = std::get_if<OutcomeFailedWithKind>(&it->second.outcome))
        r["failed_with_kind"] = {{"kind", static_cast<unsigned>(k->kind.kind)},
                               {"status", status_code_text(k->status)},
                               {"advice", failure_advice(k->kind)}};
      else if (auto* found = dynamic_cast<const DiscoveredEndpoints*>(
                   std::get<std::shared_ptr<const RequestPayload>>(it->second.outcome).get()))
        r["endpoints"] = discovered_json(*found);
      else if (auto shown = opc_probe::outcome_json(*std::get<std::shared_ptr<const RequestPayload>>(it->second.outcome)))
        r.update(*shown);
      else r["payload"] = true;
      // JSON keys are strings, so request 4 is found under "4".
      out["results"][std::to_string(id.value)] = r;
    }
    out["connections"] = json::array();
    for (const auto& c : m.connections) {
      json r;
      r["conn"] = conn_text(c.conn);
      r["name"] = c.name;
      r["endpoint_url"] = c.endpoint_url;
      r["user"] = optional_json(c.user);
      r["policy"] = security_policy_name(c.policy);
      r["mode"] = security_mode_name(c.mode);
      // The state is printed as its number, the same number that a wait=conn-N:state=S step takes.
      r["state"] = c.state;
      r["state_status"] = c.state_status;
      r["last_error"] = c.last_error ? error_json(*c.last_error) : json(nullptr);
      r["failure"] = c.failure ? json{{"kind", static_cast<unsigned>(c.failure->kind)},
                                      {"status", c.failure->status},
                                      {"detail", c.failure->detail},
                                      {"advice", failure_advice(*c.failure)}}
                               : json(nullptr);
      r["server_certificate"] = c.server_certificate ? summary_json(*c.server_certificate) : json(nullptr);
      // A key set to null, not left out, shows that no review is pending.
      if (c.trust_review) {
        const auto& v = *c.trust_review;
        r["trust_review"] = {{"certificate", summary_json(v.certificate)},
                             {"validity", line_json(v.validity)},
                             {"host", line_json(v.host)},
                             {"application_uri", line_json(v.application_uri)},
                             {"key", line_json(v.key)},
                             {"chain", line_json(v.chain)},
                             {"usage", line_json(v.usage)}};
      } else {
        r["trust_review"] = nullptr;
      }
      r["adjustments"] = c.adjustments;
      r["revised_session_timeout"] = optional_json(c.revised_session_timeout);
      r["session_name"] = optional_json(c.session_name);
      r["channel_token"] = c.channel_token ? json{{"channel_id", c.channel_token->channel_id},
                                                  {"token_id", c.channel_token->token_id},
                                                  {"revised_lifetime_ms", c.channel_token->revised_lifetime_ms}}
                                           : json(nullptr);
      r["session_id"] = c.session_id ? json(node_id_text(*c.session_id)) : json(nullptr);
      r["namespaces"] = c.namespaces;
      r["node_table"] = opc_probe::node_table_json(c.nodes);
      r["last_read_ms"] = optional_json(c.last_read_ms);
      // The trace is given twice: as a plain list of service names, handy for comparing an order
      // of calls, and as objects with sizes and flags for the same entries.
      json services = json::array();
      json details = json::array();
      for (const auto& t : c.trace) {
        services.push_back(t.service);
        details.push_back({{"service", t.service},
                           {"outgoing", t.outgoing},
                           {"size", t.size},
                           {"wire_size", optional_json(t.wire_size)},
                           {"redacted", t.redacted},
                           {"request_id", t.request_id}});
      }
      r["server_clock_offset_ms"] = optional_json(c.server_clock_offset_ms);
      r["trace"] = {{"entries", services},
                    {"details", details},
                    {"trace_bytes", c.trace_bytes},
                    {"chunks_seen", c.chunks_seen},
                    {"tap_dropped", c.tap_dropped},
                    {"requests_sent", c.requests_sent},
                    {"responses_seen", c.responses_seen},
                    {"timing_value", c.timing_value}};
      r["change_stamp"] = c.change_stamp;
      // Merges the subscription keys into the connection's own object, so a key there with the
      // same name as one above would replace it.
      r.update(opc_probe::subscriptions_json(c));
      out["connections"].push_back(r);
    }
    if (m.simulator_status) {
      const auto& s = *m.simulator_status;
      out["simulator_status"] = {{"url", s.url},
                                 {"message", optional_json(s.message)},
                                 {"restarts", s.restarts},
                                 {"faults", s.faults},
                                 {"restart_pending", s.restart_pending}};
    } else {
      out["simulator_status"] = nullptr;
    }
    return out;
  });
}

struct StepError {
  std::string why;
};

// Accepts digits from the first character to the last. Signs, spaces, an empty text, trailing
// characters as in "12a" and values beyond 64 bits give nullopt.
std::optional<std::uint64_t> number(std::string_view text) {
  std::uint64_t v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // from_chars stops at the first character it cannot use and still reports success, so the end
  // has to be compared as well.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return v;
}

// "10s", "500ms" or a plain number of milliseconds.
std::optional<std::chrono::milliseconds> duration(std::string_view text) {
  // Tested before the plain "s", because "500ms" also ends with s and would leave "500m", which is
  // not a number.
  if (text.ends_with("ms")) {
    if (auto n = number(text.substr(0, text.size() - 2))) return std::chrono::milliseconds(*n);
  } else if (text.ends_with("s")) {
    if (auto n = number(text.substr(0, text.size() - 1))) return std::chrono::seconds(*n);
  } else if (auto n = number(text)) {
    return std::chrono::milliseconds(*n);
  }
  // Also reached when the suffix was right but the rest was not a number.
  return std::nullopt;
}

// Finds the fault by asking for the id of each enum value from 0 to 6, so the names are kept in
// one place. A fault added after 6 is not found until the bound is raised.
std::optional<SimFault> fault_by_id(std::string_view id) {
  for (unsigned i = 0; i <= 6; ++i)
    if (id == sim_fault_id(static_cast<SimFault>(i))) return static_cast<SimFault>(i);
  return std::nullopt;
}

// Searches the values 0 to 5, the six policies that the error text of the review step lists. The
// comparison is exact, capitals included.
std::optional<SecurityPolicy> policy_by_name(std::string_view name) {
  for (unsigned i = 0; i <= 5; ++i)
    if (name == security_policy_name(static_cast<SecurityPolicy>(i))) return static_cast<SecurityPolicy>(i);
  return std::nullopt;
}

std::vector<std::pair<std::string, std::string>> options(std::string_view text) {
  std::vector<std::pair<std::string, std::string>> out;
  while (!text.empty()) {
    auto comma = text.find(',');
    std::string_view part = text.substr(0, comma);
    auto eq = part.find('=');
    // Without an equals sign eq is npos, and substr(0, npos) takes the whole part as the key.
    out.emplace_back(std::string(part.substr(0, eq)), eq == std::string_view::npos ? "" : std::string(part.substr(eq + 1)));
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return out;
}

// The same search as for policies, over the three modes 0 to 2.
std::optional<SecurityMode> mode_by_name(std::string_view name) {
  for (unsigned i = 0; i <= 2; ++i)
    if (name == security_mode_name(static_cast<SecurityMode>(i))) return static_cast<SecurityMode>(i);
  return std::nullopt;
}

// Connection numbers run from 1 to the largest 32-bit value. The range is checked before the cast,
// which would otherwise cut a larger number down to some other connection.
std::optional<ConnId> conn_number(std::string_view text) {
  auto n = number(text);
  if (!n || *n == 0 || *n > UINT32_MAX) return std::nullopt;
  return ConnId{static_cast<std::uint32_t>(*n)};
}

// getenv gives null for an unset variable, from which a std::string must not be built.
std::string env_text(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// The profile of a connect step, or why it cannot be read.
std::expected<std::pair<ConnId, ConnectionProfile>, std::string> connect_profile(std::string_view value) {
  auto parts = options(value);
  if (parts.empty()) return std::unexpected(std::string("connect takes N,url=URL,..."));
  // The number has no equals sign, so options() leaves it as the key of the first part.
  auto conn = conn_number(parts.front().first);
  if (!conn) return std::unexpected(std::string("connect takes a connection number first"));
  ConnectionProfile p;
  p.name = "probe " + conn_text(*conn);
  // The limits in the profile are 32 bits wide; a larger number counts as unreadable and is not
  // cut.
  auto ms = [](const std::string& v) -> std::optional<std::uint32_t> {
    auto n = number(v);
    if (!n || *n > UINT32_MAX) return std::nullopt;
    return static_cast<std::uint32_t>(*n);
  };
  for (std::size_t i = 1; i < parts.size(); ++i) {
    const auto& [k, v] = parts[i];
    // Tried for each option, though the numeric ones alone use it. If the text is not a number,
    // their conditions fail and the option ends in the last branch: "connect does not take
    // request-timeout-ms=abc".
    std::optional<std::uint32_t> n = ms(v);
    if (k == "url") p.endpoint_url = v;
    else if (k == "policy") {
      auto policy = policy_by_name(v);
      if (!policy) return std::unexpected("unknown policy " + v);
      p.policy = *policy;
    } else if (k == "mode") {
      auto mode = mode_by_name(v);
      if (!mode) return std::unexpected("unknown mode " + v);
      p.mode = *mode;
    } else if (k == "login") {
      // Passwords come from the environment, so a step on the command line holds the user's name
      // alone.
      if (v == "anonymous") p.identity = LoginAnonymous{};
      else if (v.starts_with("user:")) p.identity = LoginUserName{v.substr(5), env_text("OPC_PROBE_PASSWORD")};
      else if (v.starts_with("cert:") && v.find(':', 5) != std::string::npos) {
        // The first colon after the prefix ends the certificate path. In "cert:c.der:k.pem" it is
        // at index 10, so substr(5, 5) is "c.der" and the rest from 11 is "k.pem". The key path
        // may hold colons, the certificate path may not.
        const auto colon = v.find(':', 5);
        LoginCertificate c{v.substr(5, colon - 5), v.substr(colon + 1), std::nullopt};
        // Tests the variable itself: unset leaves the passphrase empty as an optional, while a
        // variable set to nothing gives a passphrase of length zero.
        if (std::getenv("OPC_PROBE_PASSPHRASE")) c.passphrase = env_text("OPC_PROBE_PASSPHRASE");
        p.identity = std::move(c);
      } else return std::unexpected("login takes anonymous, user:NAME or cert:CERT:KEY");
    } else if (k == "keep-typed-host") p.keep_typed_host = true;
    else if (k == "request-timeout-ms" && n) p.advanced.request_timeout_ms = *n;
    else if (k == "session-timeout-ms" && n) p.advanced.session_timeout_ms = *n;
    else if (k == "channel-lifetime-ms" && n) p.advanced.channel_lifetime_ms = *n;
    else if (k == "reconnect-initial-ms" && n) p.advanced.reconnect_initial_ms = *n;
    else if (k == "reconnect-max-ms" && n) p.advanced.reconnect_max_ms = *n;
    else if (k == "max-message-size" && n) p.advanced.max_message_size = *n;
    else return std::unexpected("connect does not take " + k + (v.empty() ? "" : "=" + v));
  }
  return std::pair{*conn, std::move(p)};
}

// Every item of every data subscription holds a Good number of at least `least` (at least one item).
bool every_item_good_from(const EngineModel& m, double least) {
  // Counts the items so that a model without subscriptions does not pass: with nothing to look at,
  // no item could return false. The three functions below do the same.
  std::size_t seen = 0;
  for (const ConnectionRecord& r : m.connections)
    for (const SubscriptionRecord& s : r.subscriptions)
      for (const ItemRecord& item : s.items) {
        // No value yet means not ready. A missing status counts as Good, as does 0, which is the
        // Good code of OPC UA.
        if (!item.value.value || (item.value.status && *item.value.status != 0)) return false;
        const VariantValue value = *item.value.value;
        // An array has no scalar, so w is null and the item does not pass.
        const WireValue* w = value.as_scalar();
        // No conversion takes place: an item of another number type, such as an Int32 of 7, does
        // not pass even if the number is large enough.
        const double* d = w ? w->get_if<WireValue::Double>() : nullptr;
        if (d == nullptr || *d < least) return false;
        ++seen;
      }
  return seen > 0;
}

// Every item of every data subscription was updated at least `least` times (at least one item).
bool every_item_updated(const EngineModel& m, std::uint64_t least) {
  std::size_t seen = 0;
  for (const ConnectionRecord& r : m.connections)
    for (const SubscriptionRecord& s : r.subscriptions)
      for (const ItemRecord& item : s.items) {
        // Looks at the update count and not at the value, so an item with a bad status can pass
        // here.
        if (item.updates < least) return false;
        ++seen;
      }
  return seen > 0;
}

// Every data subscription was created again and is active (at least one).
bool every_subscription_recreated(const EngineModel& m) {
  std::size_t seen = 0;
  for (const ConnectionRecord& r : m.connections)
    for (const SubscriptionRecord& s : r.subscriptions) {
      // Both are needed: recreated tells a subscription that came back from one that was active
      // from the start, and the state tells that it is working again.
      if (!s.recreated || s.state.kind != SubscriptionState::Active) return false;
      ++seen;
    }
  return seen > 0;
}

// Every event subscription is active and its ConditionRefresh done (at least one).
bool every_refresh_done(const EngineModel& m) {
  std::size_t seen = 0;
  for (const ConnectionRecord& r : m.connections)
    for (const EventSubscriptionEntry& e : r.event_subscriptions) {
      // An event subscription can be active before its refresh has ended, so the two are tested
      // together.
      if (e.status.kind != EventSubscriptionStatus::Active || e.refresh.kind != RefreshState::Done) return false;
      ++seen;
    }
  return seen > 0;
}

}  // namespace

// Reads the arguments, opens the store, starts the engine and then works through the steps in the
// order given. A step either posts a command to the engine or waits for something to appear in the
// shared model, and the first step that fails ends the run. Unless a step could not be read, the
// state is printed at the end, after a wait that timed out as well.
int main(int argc, char** argv) {
  std::optional<std::filesystem::path> dir;
  std::vector<std::string> steps;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // A flag at the very end has no value to take and is kept as a step instead.
    if (arg == "--dir" && i + 1 < argc) dir = argv[++i];
    else if (arg == "--log" && i + 1 < argc) {
      // The logger is in place before the engine starts, whatever the order of the arguments,
      // because the steps run after this loop.
      korv::install_logger(*korv::LogFilter::parse("debug"), argv[++i]);
    } else steps.push_back(arg);
  }
  if (!dir) {
    std::fprintf(stderr, "usage: opc_probe --dir D [STEP...]\n");
    return 1;
  }

  auto pki = make_pki_store(*dir / "pki", ua::host_name());
  auto shared = std::make_shared<EngineShared>(EngineLimits{1000, 200, 2000});
  // Failing to get the certificate does not end the probe. The error becomes an event in the
  // state, and the engine is started all the same.
  auto own = load_or_create_own_certificate(*pki);
  if (own) {
    // The model gets the summary alone; if the certificate cannot be inspected, own_certificate
    // stays empty and prints as null.
    auto inspected = inspect_certificate(own->der);
    shared->write([&](EngineModel& m, std::uint64_t) {
      if (inspected) m.own_certificate = inspected->summary();
    });
  } else {
    report_engine_error(*shared, std::nullopt, {"the own certificate is not available: " + own.error(), std::nullopt});
  }
  auto started = OpcEngineHandle::start({shared, pki, [] {}, std::make_shared<EngineTasks>(stack_engine_tasks())});
  if (!started) {
    std::fprintf(stderr, "%s\n", started.error().c_str());
    return 1;
  }
  std::unique_ptr<OpcEngineHandle> handle = std::move(*started);

  // Becomes 1 for an unreadable step and 2 for a wait that timed out. The loop below goes on only
  // while it is 0.
  int exit_code = 0;
  // Tests the condition before the clock, so something already true passes even with a timeout of
  // 0. It looks again every 10 ms, and the steady clock keeps a changed system time from
  // shortening or stretching the wait.
  auto wait_for = [&](auto condition, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  };
  auto events = [&] { return shared->read([](const EngineModel& m) { return m.events.size(); }); };
  // Stays empty, and so prints as null, unless a stop step ran.
  std::optional<std::int64_t> stop_ms;
  json notes = json::array();
  json requests = json::array();  // the request number of each service step, in order
  json subscription_steps = json::array();
  json library = json::array();   // what the library steps found
  // Set anew by each connect and test-connect step, whichever connection it names, so a note
  // measures from the latest of them.
  std::chrono::steady_clock::time_point connect_began{};
  // Gives nullopt while there is no record, which equals no wanted state. A wait may therefore
  // begin before the engine has added the connection.
  auto state_of = [&](ConnId conn) {
    return shared->read([&](const EngineModel& m) -> std::optional<std::uint32_t> {
      const ConnectionRecord* r = m.find(conn);
      return r ? std::optional(r->state) : std::nullopt;
    });
  };

  // The branches are tried from top to bottom and their order matters: the special forms of wait
  // stand before the general one, which would take any value. Inside a branch, break leaves this
  // loop, not just the branch.
  for (std::size_t n = 0; n < steps.size() && exit_code == 0; ++n) {
    const std::string& step = steps[n];
    // Prints the reason and sets the exit code, but does not leave the loop; the caller breaks
    // after it. Steps are counted from 1 in the message.
    auto fail = [&](const std::string& why) {
      std::fprintf(stderr, "step %zu: %s\n", n + 1, why.c_str());
      exit_code = 1;
    };
    // Splits at the first equals sign alone: "wait=conn-3:state=4" gives the name "wait" and the
    // value "conn-3:state=4".
    const auto eq = step.find('=');
    const std::string name = step.substr(0, eq);
    const std::string value = eq == std::string::npos ? "" : step.substr(eq + 1);
    if (name == "renew-cert") {
      // The thumbprint and the event count are both taken before the command is posted. Taken
      // afterwards, they could already include the renewal, and the wait would never see a change.
      const std::string before = shared->read([](const EngineModel& m) {
        return m.own_certificate ? m.own_certificate->sha1_thumbprint : std::string();
      });
      const std::size_t events_before = events();
      handle->post(cmd::RenewOwnCertificate{});
      // A new event ends the wait too, so a renewal that fails is noticed at once and not after
      // ten seconds. It leaves the exit code at 0, and the event is in the printed state.
      auto renewed = [&] {
        return events() > events_before || shared->read([&](const EngineModel& m) {
                 return m.own_certificate && m.own_certificate->sha1_thumbprint != before;
               });
      };
      if (!wait_for(renewed, std::chrono::seconds(10))) exit_code = 2;
    } else if (name == "forget-rejected" && !value.empty()) {
      // Posted without waiting. A following wait=events step is the way to see the answer.
      handle->post(cmd::ForgetRejected{value});
    } else if (name == "persist-test-trust" && !value.empty()) {
      handle->post(cmd::PersistTestTrust{value});
    } else if (name == "sim-fault") {
      const auto colon = value.find(':');
      auto fault = fault_by_id(value.substr(0, colon));
      // Without a colon the text stays empty, which the test below refuses along with anything but
      // on and off.
      const std::string on = colon == std::string::npos ? "" : value.substr(colon + 1);
      if (!fault || (on != "on" && on != "off")) {
        fail("sim-fault takes NAME:on or NAME:off with a fault id such as frozen-timestamps");
        break;
      }
      handle->post(cmd::SetSimFault{*fault, on == "on"});
    } else if (name == "review") {
      auto parts = options(value);
      if (parts.empty()) {
        fail("review takes FILE.der,host=H,uri=U,policy=NAME");
        break;
      }
      // The path stands first without an equals sign, so it is the key. Since options() splits
      // there, it can hold neither a comma nor an equals sign.
      const std::string file = parts.front().first;
      std::string host, uri;
      SecurityPolicy policy = SecurityPolicy::None;
      // Collects an unknown key or policy, so the loop runs to its end and the step has a single
      // error message.
      bool bad = false;
      for (std::size_t i = 1; i < parts.size(); ++i) {
        const auto& [k, v] = parts[i];
        if (k == "host") host = v;
        else if (k == "uri") uri = v;
        else if (k == "policy") {
          if (auto p = policy_by_name(v)) policy = *p;
          else bad = true;
        } else bad = true;
      }
      if (bad) {
        fail("review takes FILE.der,host=H,uri=U,policy=NAME (policy one of None, Basic256Sha256, Basic128Rsa15, "
             "Basic256, Aes128_Sha256_RsaOaep, Aes256_Sha256_RsaPss)");
        break;
      }
      // The file is read before the record is added, so an unreadable file leaves no connection
      // behind.
      auto content = korv::read_whole_file(file);
      if (!content) {
        fail(content.error());
        break;
      }
      // Takes the number from the engine's own source of ids.
      const ConnId conn = handle->ids()->new_conn();
      // The record has to be in the model before the check runs, because that is where the review
      // appears and where the printed state reads it.
      shared->write([&](EngineModel& m, std::uint64_t stamp) {
        ConnectionRecord r;
        r.conn = conn;
        r.name = "review";
        r.endpoint_url = "opc.tcp://" + host;
        r.policy = policy;
        r.state_since = stamp_now();
        r.change_stamp = stamp;
        m.connections.push_back(std::move(r));
      });
      // The offer stands in for what a server would have presented; no connection is opened for
      // this step.
      CertificateOffer offer;
      offer.certificate.assign(content->begin(), content->end());
      offer.server_application_uri = uri;
      offer.endpoint_host = host;
      offer.policy = policy;
      (void)check_server_certificate(*shared, *pki, conn, std::move(offer));
    } else if (name == "endpoints" && !value.empty()) {
      // The id is chosen here, not by the engine, so the wait below knows which result to look
      // for.
      const RequestId request = handle->ids()->new_request();
      handle->post(cmd::GetEndpoints{request, value});
      auto stored = [&] { return shared->read([&](const EngineModel& m) { return m.results.contains(request); }); };
      if (!wait_for(stored, std::chrono::seconds(20))) exit_code = 2;
    } else if ((name == "connect" || name == "test-connect") && handle) {
      // With the engine stopped the handle is null and this branch is passed by, so a connect
      // after stop ends as an unknown step.
      auto profile = connect_profile(value);
      if (!profile) {
        fail(profile.error());
        break;
      }
      // Taken before the post, so the time in a note includes the wait in the engine's queue.
      connect_began = std::chrono::steady_clock::now();
      if (name == "connect") handle->post(cmd::Connect{profile->first, std::move(profile->second)});
      else handle->post(cmd::TestConnect{profile->first, std::move(profile->second)});
    } else if ((name == "trust" || name == "reject" || name == "disconnect") && handle) {
      auto parts = options(value);
      auto conn = parts.empty() ? std::nullopt : conn_number(parts.front().first);
      // True for "3,permanent" and false for "3". A second part with another name is caught by the
      // test below.
      const bool permanent = parts.size() == 2 && parts[1].first == "permanent";
      // permanent belongs to trust alone, so "reject=3,permanent" is an error and not a plain
      // rejection.
      if (!conn || parts.size() > 2 || (parts.size() == 2 && (!permanent || name != "trust"))) {
        fail(name + " takes a connection number" + (name == "trust" ? " and optionally ,permanent" : ""));
        break;
      }
      if (name == "trust") handle->post(cmd::TrustCertificate{*conn, permanent});
      else if (name == "reject") handle->post(cmd::RejectCertificate{*conn});
      else handle->post(cmd::Disconnect{*conn});
    } else if (name == "trace") {
      // Cut at the first comma by hand and not with options(), so the folder's name may itself
      // hold commas and equals signs.
      const auto comma = value.find(',');
      auto conn = conn_number(value.substr(0, comma));
      if (!conn || comma == std::string::npos) {
        fail("trace takes N,DIR");
        break;
      }
      const std::filesystem::path folder = value.substr(comma + 1);
      std::error_code ec;
      std::filesystem::create_directories(folder, ec);
      // Copies the entries out first, so the slow file writing happens outside the read. An
      // unknown connection gives an empty list and no files.
      auto entries = shared->read([&](const EngineModel& m) {
        const ConnectionRecord* r = m.find(*conn);
        return r ? std::vector<TraceEntry>(r->trace.begin(), r->trace.end()) : std::vector<TraceEntry>{};
      });
      for (std::size_t i = 0; i < entries.size(); ++i) {
        char file[48];
        // Numbers from 1 and pads to five digits, so the names sort in trace order:
        // 00001-sent.bin, then 00002-received.bin. The number is the place in the trace as it is
        // now, not a count since the connection began.
        std::snprintf(file, sizeof file, "%05zu-%s.bin", i + 1, entries[i].outgoing ? "sent" : "received");
        std::FILE* out = std::fopen((folder / file).c_str(), "wb");
        if (out == nullptr) continue;
        std::fwrite(entries[i].bytes.data(), 1, entries[i].bytes.size(), out);
        std::fclose(out);
      }
    } else if (name == "note") {
      auto conn = conn_number(value);
      if (!conn) {
        fail("note takes a connection number");
        break;
      }
      // Adds one entry for each note step, null if the connection has no record, so the notes keep
      // their places in the list.
      notes.push_back(shared->read([&](const EngineModel& m) {
        const ConnectionRecord* r = m.find(*conn);
        if (!r) return json(nullptr);
        return json{{"state", r->state},
                    {"last_error", r->last_error ? json(r->last_error->message) : json(nullptr)},
                    {"since_connect_ms", std::chrono::duration_cast<std::chrono::milliseconds>(
                                             std::chrono::steady_clock::now() - connect_began)
                                             .count()}};
      }));
    } else if (name == "touch" && !value.empty()) {
      // Mode "w" creates the file, or empties one that exists.
      std::FILE* f = std::fopen(value.c_str(), "w");
      if (f) std::fclose(f);
    } else if (name == "wait-file") {
      auto parts = options(value);
      std::chrono::milliseconds timeout = std::chrono::seconds(10);
      // Starts at 1 because part 0 is the path. A timeout that cannot be read leaves the default
      // in place.
      for (std::size_t i = 1; i < parts.size(); ++i)
        if (parts[i].first == "timeout")
          if (auto d = duration(parts[i].second)) timeout = *d;
      if (parts.empty()) {
        fail("wait-file takes PATH[,timeout=10s]");
        break;
      }
      // The path comes out of options(), so it ends at the first comma or equals sign.
      const std::filesystem::path path = parts.front().first;
      if (!wait_for([&] { return std::filesystem::exists(path); }, timeout)) exit_code = 2;
    } else if (name == "stop" && handle) {
      const auto began = std::chrono::steady_clock::now();
      // Destroying the handle stops the engine, and this line returns when that is done, so the
      // time around it is the time to stop. The model lives on in shared and can still be waited
      // on and printed.
      handle.reset();
      stop_ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began).count();
    } else if (name == "wait" && value.starts_with("result:")) {
      // "result:" has 7 characters; what follows is the request number and the options.
      auto parts = options(value.substr(7));
      std::chrono::milliseconds timeout = std::chrono::seconds(30);
      for (std::size_t i = 1; i < parts.size(); ++i)
        if (parts[i].first == "timeout")
          if (auto d = duration(parts[i].second)) timeout = *d;
      // Takes the number as printed under "requests". An outcome counts as there whether it
      // succeeded or failed.
      auto id = parts.empty() ? std::nullopt : number(parts.front().first);
      if (!id) {
        fail("wait takes result:REQ[,timeout=30s]");
        break;
      }
      const RequestId request{*id};
      if (!wait_for([&] { return shared->read([&](const EngineModel& m) { return m.results.contains(request); }); },
                    timeout))
        exit_code = 2;
    } else if (auto sub_step = handle ? opc_probe::subscription_step(name, value, *handle->ids(), *shared) : std::nullopt) {
      // The helper answers in two layers: an empty optional means that the step is not one of its
      // own and the next branch is tried, while an error inside means that it is, but cannot be
      // read. The recording and service branches below use the same form.
      if (!*sub_step) {
        fail(sub_step->error());
        break;
      }
      // A step that also has a request number is listed among the requests as well, so a result
      // can be found the same way for both kinds of step.
      if ((*sub_step)->note.contains("request")) requests.push_back((*sub_step)->note["request"]);
      subscription_steps.push_back((*sub_step)->note);
      handle->post(std::move((*sub_step)->command));
    } else if (name == "watch") {
      auto seconds = number(value);
      if (!seconds) {
        fail("watch takes a number of seconds");
        break;
      }
      // The engine works on its own threads, so sleeping here does not hold it up.
      std::this_thread::sleep_for(std::chrono::seconds(*seconds));
    } else if (auto recorded = handle ? opc_probe::recording_step(name, value, *handle, *shared, library) : std::nullopt) {
      // The helper gets the handle and the library list, so it posts its commands and stores its
      // findings itself; what is left here is the error.
      if (!*recorded) {
        fail(recorded->error());
        break;
      }
    } else if (auto service = handle ? opc_probe::service_command(name, value, RequestId{0}, *shared) : std::nullopt) {
      // The first call, with request number 0, only finds out whether the step can be read. A step
      // with a mistake in it therefore uses up no number, and the numbers of the steps after it
      // stay predictable.
      if (!*service) {
        fail(service->error());
        break;
      }
      const RequestId request = handle->ids()->new_request();
      // Built a second time, now with the real number. The text and the kind of step are
      // unchanged.
      auto command = opc_probe::service_command(name, value, request, *shared);
      // Listed before the post, in step order, so position i belongs to the i-th step that made a
      // request.
      requests.push_back(request.value);
      handle->post(std::move(**command));
    } else if (name == "wait" && value.starts_with("conn-")) {
      auto parts = options(value);
      std::chrono::milliseconds timeout = std::chrono::seconds(10);
      std::optional<ConnId> conn;
      std::optional<std::uint64_t> want;
      for (const auto& [k, v] : parts) {
        if (k == "timeout") {
          if (auto d = duration(v)) timeout = *d;
        } else if (k.ends_with(":state")) {
          // The key is like "conn-3:state", 12 characters. Skipping the 5 of "conn-" and leaving
          // off the 6 of ":state" gives a length of 1, the text "3".
          conn = conn_number(std::string_view(k).substr(5, k.size() - 5 - 6));
          want = number(v);
        }
      }
      // Also catches a misspelled key: whatever matches neither form is passed over and leaves
      // conn or want empty.
      if (!conn || !want) {
        fail("wait takes conn-N:state=S[,timeout=10s]");
        break;
      }
      // Looks for this state at the moment of each test. A state that comes and goes between two
      // tests can be missed.
      if (!wait_for([&] { return state_of(*conn) == std::optional<std::uint32_t>(static_cast<std::uint32_t>(*want)); },
                    timeout))
        exit_code = 2;
    } else if (name == "wait" && (value.starts_with("values>") || value.starts_with("updates>") ||
                                  value.starts_with("refresh-done") || value.starts_with("recreated"))) {
      auto parts = options(value);
      std::chrono::milliseconds timeout = std::chrono::seconds(10);
      // A double, since values>= compares with measured numbers; the two forms without a number
      // leave it empty.
      std::optional<double> least;
      for (const auto& [k, v] : parts) {
        if (k == "timeout") {
          if (auto d = duration(v)) timeout = *d;
        } else if (k == "values>" || k == "updates>") {
          double d = 0;
          if (std::from_chars(v.data(), v.data() + v.size(), d).ec == std::errc{}) least = d;
        }
      }
      const bool values = value.starts_with("values>");
      const bool updates = value.starts_with("updates>");
      // refresh-done and recreated need no number and pass this test without one.
      if ((values || updates) && !least) {
        fail("wait takes values>=N[,timeout=10s], updates>=N[,timeout=10s] or refresh-done[,timeout=10s]");
        break;
      }
      const bool recreated = value.starts_with("recreated");
      // The whole condition is judged within one read, so the items are not compared across
      // different states of the model.
      if (!wait_for([&] { return shared->read([&](const EngineModel& m) {
                        if (values) return every_item_good_from(m, *least);
                        // The cast drops a fraction: updates>=2.7 waits for 2.
                        if (updates) return every_item_updated(m, static_cast<std::uint64_t>(*least));
                        return recreated ? every_subscription_recreated(m) : every_refresh_done(m);
                      }); },
                    timeout))
        exit_code = 2;
    } else if (name == "wait") {
      auto parts = options(value);
      std::chrono::milliseconds timeout = std::chrono::seconds(10);
      std::optional<std::size_t> want;
      for (const auto& [k, v] : parts) {
        if (k == "timeout") {
          if (auto d = duration(v)) timeout = *d;
        } else if (k.starts_with("events>")) {
          // "events>=N" splits at its '=': the key is "events>" and the value N.
          if (auto count = number(v)) want = *count;
        }
      }
      if (!want) {
        fail("wait takes events>=N[,timeout=10s]");
        break;
      }
      // Counts the events in the model since the start, not since this step, so earlier ones count
      // too.
      if (!wait_for([&] { return events() >= *want; }, timeout)) exit_code = 2;
    } else if (name == "sleep") {
      auto ms = number(value);
      if (!ms) {
        fail("sleep takes a number of milliseconds");
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(*ms));
    } else {
      fail("unknown step " + step);
      break;
    }
  }
  // After an unreadable step nothing goes to standard output, so a caller should look at the exit
  // code before parsing. After a timeout the state is printed, to show how far things came.
  if (exit_code != 1) {
    // Taken while the engine may still be running, so it shows the model before the shutdown below
    // changes anything in it.
    json state = state_json(*shared);
    state["stop_ms"] = optional_json(stop_ms);
    state["notes"] = notes;
    state["requests"] = requests;
    state["subscription_steps"] = subscription_steps;
    // Added from outside state_json, as the recordings are read from the shared object and not
    // from the model that state_json gets.
    state["recordings"] = opc_probe::recordings_json(*shared);
    state["library"] = library;
    // A server's text that is not UTF-8 (a faulty device, a relay that changes bytes) is written
    // with each bad sequence as U+FFFD, so the state is still one JSON object.
    std::cout << state.dump(2, ' ', false, json::error_handler_t::replace) << "\n";
  }
  // Stops the engine before main's other objects go. After a stop step the handle is already null
  // and this does nothing.
  handle.reset();
  return exit_code;
}
