// mqtt-sim-serve: the bench broker on loopback for tests and benchmarks. Options from the
// flags, one JSON line with its address when ready, commands on standard input.
#include <asio.hpp>
#include <asio/ssl.hpp>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <iostream>
#include <nlohmann/json.hpp>
#include <openssl/ssl.h>
#include <string>
#include <thread>

#include "sim/broker/lifecycle.hpp"

using namespace mqtt::engine::sim;
using mqtt::engine::SecretBytes;

namespace {

// Ends with status 2, apart from the 1 that main returns when the broker does not start. Being
// noreturn, it lets callers go straight on to use the value they have just checked. The message
// goes to standard error, which keeps standard output to the ready line and the replies.
[[noreturn]] void usage(const std::string& why) {
  std::cerr << "mqtt-sim-serve: " << why << "\n";
  std::exit(2);
}

nlohmann::json status_json(const SimStatus& s) {
  nlohmann::json j;
  j["url"] = s.url;
  j["port"] = s.address_port;
  j["plain_port"] = s.plain_port;
  j["routed"] = s.routed;
  j["queued_bytes"] = s.queued_bytes;
  j["queue_drops"] = s.queue_drops;
  j["session_drops"] = s.session_drops;
  j["restarting"] = s.restarting;
  j["edge_online"] = s.edge_online;
  j["edge_bdseq"] = s.edge_bdseq;
  j["faults"] = s.faults;
  j["retained_topics"] = s.retained_topics;
  // Starting from an explicit array makes an empty list print as [] and not as null.
  auto& clients = j["clients"] = nlohmann::json::array();
  for (const auto& c : s.clients)
    clients.push_back({{"client_id", c.client_id}, {"role", c.role}, {"version", c.version},
                       {"subscriptions", c.subscriptions}, {"inflight", c.inflight}, {"queued", c.queued},
                       {"keep_alive", c.keep_alive}, {"receive_maximum", c.receive_maximum}});
  auto& waiting = j["waiting"] = nlohmann::json::array();
  for (const auto& w : s.waiting) waiting.push_back({{"client_id", w.client_id}, {"seconds", w.seconds}, {"kind", w.kind}});
  return j;
}

std::shared_ptr<asio::ssl::context> tls_context(const std::string& cert, const std::string& key) {
  auto ctx = std::make_shared<asio::ssl::context>(asio::ssl::context::tls_server);
  // The tls_server method negotiates a range of versions; this sets its lower end at TLS 1.2.
  SSL_CTX_set_min_proto_version(ctx->native_handle(), TLS1_2_VERSION);
  // A peer that closes the connection without close_notify is then read as an ordinary end of
  // stream instead of a TLS error.
  SSL_CTX_set_options(ctx->native_handle(), SSL_OP_IGNORE_UNEXPECTED_EOF);
  std::error_code ec;
  // The overloads with an error code are used so that an unreadable file ends in usage() with its
  // path, not in an exception.
  ctx->use_certificate_chain_file(cert, ec);
  if (ec) usage("cannot read the certificate " + cert + ": " + ec.message());
  ctx->use_private_key_file(key, asio::ssl::context::pem, ec);
  if (ec) usage("cannot read the key " + key + ": " + ec.message());
  return ctx;
}

}  // namespace

int main(int argc, char** argv) {
  MqttSimOptions o;
  o.clients = true;
  std::string ready_file, tls_cert, tls_key, user, password_env;
  // Takes i by reference and moves it onto the value: for "--restart-delay-ms 50" it leaves i at
  // "50", and the loop's own ++i goes on to the next flag.
  auto number = [&](int& i) -> std::uint64_t {
    if (i + 1 >= argc) usage(std::string(argv[i]) + " needs a value");
    return std::stoull(argv[++i]);
  };
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto text = [&]() -> std::string {
      if (i + 1 >= argc) usage(a + " needs a value");
      return argv[++i];
    };
    if (a == "--no-clients") o.clients = false;
    else if (a == "--clients") o.clients = true;
    else if (a == "--sys-interval-ms") o.sys_interval_ms = number(i);
    else if (a == "--restart-delay-ms") o.restart_delay_ms = number(i);
    else if (a == "--interval-scale") o.interval_scale = std::stod(text());
    else if (a == "--tls-cert") tls_cert = text();
    else if (a == "--tls-key") tls_key = text();
    else if (a == "--user") user = text();
    else if (a == "--password-env") password_env = text();
    else if (a == "--max-session-expiry") o.max_session_expiry_s = static_cast<std::uint32_t>(number(i));
    else if (a == "--maximum-qos") o.maximum_qos = static_cast<std::uint8_t>(number(i));
    else if (a == "--no-retain") o.retain_available = false;
    else if (a == "--no-shared") o.shared_subscriptions = false;
    else if (a == "--server-keep-alive") o.server_keep_alive_s = static_cast<std::uint16_t>(number(i));
    else if (a == "--maximum-packet-size") o.maximum_packet_size = static_cast<std::uint32_t>(number(i));
    else if (a == "--receive-maximum") o.server_receive_maximum = static_cast<std::uint16_t>(number(i));
    else if (a == "--topic-alias-maximum") o.server_topic_alias_maximum = static_cast<std::uint16_t>(number(i));
    else if (a == "--session-queue-bytes") o.session_queue_bytes = number(i);
    else if (a == "--queue-bytes") o.queue_bytes = number(i);
    else if (a == "--max-sessions") o.max_sessions = static_cast<std::uint32_t>(number(i));
    else if (a == "--ready") ready_file = text();
    else usage("unknown option " + a);
  }
  if (!user.empty()) {
    // The flag carries the name of a variable, so the password itself does not stand on the
    // command line. A missing flag and an unset variable both end as a null pointer and are
    // refused alike.
    const char* pw = password_env.empty() ? nullptr : std::getenv(password_env.c_str());
    if (!pw) usage("--user needs --password-env NAME naming a set variable");
    o.credentials = SimCredentials{user, SecretBytes(std::string(pw))};
  }
  if (tls_cert.empty() != tls_key.empty()) usage("--tls-cert and --tls-key go together");
  if (!tls_cert.empty()) o.tls = tls_context(tls_cert, tls_key);
  raise_open_file_limit();

  // One thread runs this context, and the broker is touched only from handlers on it. The work
  // guard keeps run() from returning while no handler is pending.
  asio::io_context io(1);
  auto work = asio::make_work_guard(io);
  std::promise<std::expected<std::shared_ptr<SimShared>, std::string>> started;
  // The broker is also started on the engine thread; main blocks on the future until it has either
  // the broker or the error text.
  asio::post(io, [&] { started.set_value(start_broker(io, o)); });
  std::thread engine([&] { io.run(); });
  auto sim = started.get_future().get();
  // Also serves a failed start, where there is no broker to stop. It joins the engine thread, so
  // it must be called from another one.
  auto stop_all = [&] {
    asio::post(io, [&] {
      if (sim) stop_broker(**sim);
      work.reset();
      io.stop();
    });
    engine.join();
  };
  if (!sim) {
    std::cerr << "the simulator did not start: " << sim.error() << "\n";
    stop_all();
    return 1;
  }
  // Runs f on the engine thread and waits for it, which is why callers may capture locals by
  // reference. Called from the engine thread itself it would wait for ever.
  auto on_engine = [&](auto f) {
    std::promise<void> done;
    asio::post(io, [&] {
      f();
      done.set_value();
    });
    done.get_future().get();
  };
  SimStatus first;
  on_engine([&] { first = sim_status_snapshot(**sim); });
  const nlohmann::json ready = {{"url", first.url}, {"port", first.address_port}, {"plain_port", first.plain_port}};
  // std::endl flushes, so a parent reading through a pipe gets the address at once.
  std::cout << ready.dump() << std::endl;
  if (!ready_file.empty()) {
    // Written under another name and then renamed, so whoever polls for ready_file does not find
    // it half written. The temporary stream is closed at the end of its statement, before the
    // rename.
    const std::string tmp = ready_file + ".tmp";
    std::ofstream(tmp) << ready.dump() << "\n";
    std::rename(tmp.c_str(), ready_file.c_str());
  }

  // SIGTERM ends the program like EOF: the signal is taken by a thread that waits for it.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  std::thread signals([set] {
    int sig = 0;
    sigwait(&set, &sig);
    std::fclose(stdin);
    std::_Exit(0);
  });
  signals.detach();

  std::string line;
  // One line in gives one line out, except "stop", which ends the loop like end of input and leads
  // to the same orderly shutdown.
  while (std::getline(std::cin, line)) {
    if (line == "stop") break;
    if (line == "status") {
      SimStatus s;
      // Only the snapshot is taken on the engine thread; the JSON is built and printed here,
      // without holding up the broker.
      on_engine([&] { s = sim_status_snapshot(**sim); });
      std::cout << status_json(s).dump() << std::endl;
      continue;
    }
    unsigned kind = 0;
    char sw[8] = {};
    // Both fields must be read: "fault 3 on" gives kind 3 switched on, while "fault 3" yields one
    // field and falls through to "unknown command". %7s leaves room for the terminator in sw, and
    // a word other than "on" switches the fault off.
    if (std::sscanf(line.c_str(), "fault %u %7s", &kind, sw) == 2) {
      const bool on = std::string(sw) == "on";
      on_engine([&] { broker_set_fault(**sim, io, static_cast<std::uint8_t>(kind), on); });
      std::cout << "ok" << std::endl;
      continue;
    }
    std::cout << "unknown command" << std::endl;
  }
  stop_all();
  return 0;
}
