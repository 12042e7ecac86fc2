// ua_test_server --port P --pki DIR [--policies None,Basic256Sha256,...] [--user NAME:PASSWORD]
//                [--user-cert FILE] [--reject-unknown-certs] [--token-lifetime-max MS] [--hello-timeout MS]
//                [--advertised-port Q] [--cert FILE --key FILE] [--children N] [--vars N] [--history N]
//                [--vars-period MS] [--min-publishing-ms MS] [--min-sampling-ms MS] [--max-mi-per-call N]
//                [--alarms] [--odd-text] [--log FILE]
//
// A server of this stack on 127.0.0.1 for the tests: the address space of the node-opcua test
// server (tests/peers/ua-server.mjs), every security policy with Sign and SignAndEncrypt and
// None unless --policies names others, anonymous sessions, and the given user name and X.509
// user. With --vars-period the bench variables change every MS and reach the monitored items
// through the server's notifier. With --alarms it serves the tank ns=2;s=Tank with its writable
// Level and the condition LevelAlarm (high limit 7.0), and answers ConditionRefresh, Acknowledge
// and Confirm. With --odd-text it also serves ns=2;s=OddText, a String whose value and names hold
// bytes that are not UTF-8. With --log the stack's warnings go to FILE. Prints "history FIRST LAST" with
// --history, then "ready P"; stops on SIGTERM or SIGINT.
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <asio/signal_set.hpp>
#include <asio/steady_timer.hpp>
#include <charconv>
#include <cstdio>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "korv/log.hpp"
#include "server/condition_manager.hpp"
#include "server/plant_manager.hpp"
#include "ua/server/builder.hpp"

namespace {

using namespace ua::server;

// What the command line gives. An empty optional means the flag was absent, and main then either
// leaves the builder's setting alone or puts in its own default.
struct Options {
  int port = 0;
  std::string pki;
  std::vector<std::string> policies{"None", "Basic128Rsa15", "Basic256", "Basic256Sha256", "Aes128_Sha256_RsaOaep",
                                    "Aes256_Sha256_RsaPss"};
  std::string user;
  std::string user_cert;
  bool reject_unknown = false;
  std::optional<std::uint32_t> token_lifetime_max;
  std::optional<std::uint32_t> hello_timeout;
  // Goes to the builder in place of --port, while the socket still listens on --port.
  std::optional<std::uint16_t> advertised_port;
  std::string cert, key;
  ua_test::PlantOptions plant;
  std::optional<long> vars_period_ms;
  std::optional<double> min_publishing_ms, min_sampling_ms;
  std::optional<std::uint32_t> max_mi_per_call;
  bool alarms = false;
  std::string log;  // the stack's warnings go there
};

// Takes the text only if all of it is a number in range of long: "12x", "+5" and the empty string
// give nullopt.
std::optional<long> number(const std::string& text) {
  long v = 0;
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || p != text.data() + text.size()) return std::nullopt;
  return v;
}

// Prints the reason and returns nullopt at the first argument it cannot use. A flag given twice
// keeps its last value, since each one simply overwrites its field.
std::optional<Options> parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Moves i onto the value, so the loop does not take it for a flag.
    auto value = [&]() -> std::optional<std::string> {
      if (i + 1 >= argc) return std::nullopt;
      return std::string(argv[++i]);
    };
    // Both bounds are allowed values. The chain below calls this after the flag's name has
    // matched, so no other flag's value is consumed.
    auto numeric = [&](long low, long high) -> std::optional<long> {
      auto v = value();
      if (!v) return std::nullopt;
      auto n = number(*v);
      if (!n || *n < low || *n > high) return std::nullopt;
      return n;
    };
    std::optional<long> n;
    if (a == "--port" && (n = numeric(1, 65535))) o.port = static_cast<int>(*n);
    else if (a == "--pki" && i + 1 < argc) o.pki = argv[++i];
    else if (a == "--policies" && i + 1 < argc) {
      // The given list replaces the defaults instead of adding to them.
      o.policies.clear();
      std::string list = argv[++i];
      // Splits at commas and skips empty pieces: "None,,Basic256" gives two policies. After the
      // last piece at is one past the size, which ends the loop.
      for (std::size_t at = 0; at <= list.size();) {
        auto comma = list.find(',', at);
        if (comma == std::string::npos) comma = list.size();
        if (comma > at) o.policies.push_back(list.substr(at, comma - at));
        at = comma + 1;
      }
    } else if (a == "--user" && i + 1 < argc) o.user = argv[++i];
    else if (a == "--user-cert" && i + 1 < argc) o.user_cert = argv[++i];
    else if (a == "--reject-unknown-certs") o.reject_unknown = true;
    else if (a == "--alarms") o.alarms = true;
    else if (a == "--odd-text") o.plant.odd_text = true;
    else if (a == "--log" && i + 1 < argc) o.log = argv[++i];
    else if (a == "--token-lifetime-max" && (n = numeric(1, 0xFFFFFFFFL))) o.token_lifetime_max = static_cast<std::uint32_t>(*n);
    else if (a == "--hello-timeout" && (n = numeric(1, 3'600'000))) o.hello_timeout = static_cast<std::uint32_t>(*n);
    else if (a == "--advertised-port" && (n = numeric(1, 65535))) o.advertised_port = static_cast<std::uint16_t>(*n);
    else if (a == "--cert" && i + 1 < argc) o.cert = argv[++i];
    else if (a == "--key" && i + 1 < argc) o.key = argv[++i];
    else if (a == "--children" && (n = numeric(0, 1'000'000))) o.plant.children = static_cast<int>(*n);
    else if (a == "--vars" && (n = numeric(0, 1'000'000))) o.plant.vars = static_cast<int>(*n);
    else if (a == "--history" && (n = numeric(0, 10'000'000))) o.plant.history = static_cast<int>(*n);
    else if (a == "--vars-period" && (n = numeric(1, 3'600'000))) o.vars_period_ms = *n;
    else if (a == "--min-publishing-ms" && (n = numeric(1, 3'600'000))) o.min_publishing_ms = static_cast<double>(*n);
    else if (a == "--min-sampling-ms" && (n = numeric(1, 3'600'000))) o.min_sampling_ms = static_cast<double>(*n);
    else if (a == "--max-mi-per-call" && (n = numeric(0, 0xFFFFFFFFL))) o.max_mi_per_call = static_cast<std::uint32_t>(*n);
    else {
      // Also reached when a known flag has a missing, malformed or out-of-range value, since its
      // condition fails and no other name matches. The message names the flag, which was copied
      // before i moved.
      std::cerr << "ua_test_server: cannot use the argument " << a << "\n";
      return std::nullopt;
    }
  }
  // 0 can stand for "not given" because --port accepts 1 and up.
  if (o.port == 0 || o.pki.empty()) {
    std::cerr << "ua_test_server: --port P and --pki DIR are required\n";
    return std::nullopt;
  }
  // Unequal exactly when one of the two is given without the other.
  if (o.cert.empty() != o.key.empty()) {
    std::cerr << "ua_test_server: --cert and --key go together\n";
    return std::nullopt;
  }
  return o;
}

// Moves the count of 100 ns steps from 1601 to the Unix epoch and cuts it to seconds. The fixed
// ".000" is right for the history's bounds, which lie on whole seconds.
std::string iso(ua::DateTime t) {
  const std::time_t seconds = static_cast<std::time_t>((t - 116'444'736'000'000'000LL) / 10'000'000);
  std::tm tm{};
  gmtime_r(&seconds, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S.000Z", &tm);
  return buf;
}

}  // namespace

// Exits with 2 for unusable arguments, 1 when building, listening or serving fails, and 0 after a
// normal stop.
int main(int argc, char** argv) {
  auto parsed = parse(argc, argv);
  if (!parsed) return 2;
  const Options& o = *parsed;
  // Set up before the builder, so that warnings from building the server reach the file too.
  if (!o.log.empty()) korv::install_logger(korv::LogFilter::default_filter(), o.log);
  asio::io_context io;

  ServerBuilder builder;
  builder.application("korvel test plant", "urn:korvel:test:plant-server", "urn:korvel:test:plant-server")
      .host("127.0.0.1")
      .port(o.advertised_port.value_or(static_cast<std::uint16_t>(o.port)))
      .pki_folder(o.pki)
      .trust_unknown_client_certificates(!o.reject_unknown);
  // Relative paths are taken from the working directory.
  if (!o.cert.empty()) builder.certificate_files(std::filesystem::absolute(o.cert), std::filesystem::absolute(o.key));
  // The stack's own floors unless the flags give others.
  builder.sampling_and_publishing_floors(o.min_sampling_ms.value_or(10), o.min_publishing_ms.value_or(50));
  if (o.max_mi_per_call) builder.monitored_item_limits(0, *o.max_mi_per_call);
  if (o.token_lifetime_max) builder.max_token_lifetime_ms(*o.token_lifetime_max);
  if (o.hello_timeout) builder.hello_timeout_ms(*o.hello_timeout);
  // The keys of the tokens that every endpoint offers. The list has to be complete before the
  // endpoints are added below.
  std::vector<std::string> tokens{std::string(anonymous_token_id)};
  if (!o.user.empty()) {
    // Splits at the first colon, so the password may hold more of them: "bob:a:b" is user bob with
    // password a:b. Without a colon the whole text is the name and the password is empty.
    const auto colon = o.user.find(':');
    UserToken t;
    // A fixed key that links the token to the endpoints; the name a client logs in with is
    // user_name, whatever --user gives.
    t.key = "alice";
    t.user_name = o.user.substr(0, colon);
    t.password = colon == std::string::npos ? std::string() : o.user.substr(colon + 1);
    builder.add_user_token(t);
    tokens.push_back(t.key);
  }
  if (!o.user_cert.empty()) {
    UserToken t;
    t.key = "certuser";
    t.user_name = "certuser";
    t.certificate = std::filesystem::absolute(o.user_cert);
    builder.add_user_token(t);
    tokens.push_back(t.key);
  }
  // None has a single endpoint, any other policy one for each security mode, so the six default
  // policies make 1 + 5 * 2 = 11.
  for (const auto& p : o.policies) {
    const std::string uri = security_policy_uri_of(p);
    if (p == "None") {
      builder.add_endpoint({"none", "", uri, ua::MessageSecurityMode::None, tokens, std::nullopt});
      continue;
    }
    builder.add_endpoint({p + "_sign", "", uri, ua::MessageSecurityMode::Sign, tokens, std::nullopt});
    builder.add_endpoint({p + "_sign_encrypt", "", uri, ua::MessageSecurityMode::SignAndEncrypt, tokens, std::nullopt});
  }
  // The tank's manager stands before the plant's, which owns the rest of the namespace.
  if (o.alarms)
    builder.add_node_manager([](const ServerContext& context) { return std::make_shared<ua_test::ConditionManager>(context); });
  // Filled in by the factory below and kept here so that the timers can reach the manager. It is
  // null until the factory has run, so nothing may use it before build has succeeded.
  std::shared_ptr<ua_test::PlantManager> plant;
  builder.add_node_manager([&](const ServerContext& context) {
    plant = std::make_shared<ua_test::PlantManager>(context, o.plant);
    return plant;
  });
  auto built = builder.build(io.get_executor());
  if (!built) {
    std::cerr << "ua_test_server: " << built.error() << "\n";
    return 1;
  }
  asio::ip::tcp::acceptor acceptor(io);
  const asio::ip::tcp::endpoint where(asio::ip::make_address("127.0.0.1"), static_cast<std::uint16_t>(o.port));
  if (const auto ec = ua::server::listen_on(acceptor, where)) {
    std::cerr << "ua_test_server: cannot listen on 127.0.0.1:" << o.port << ": " << ec.message() << "\n";
    return 1;
  }
  auto stop = std::make_shared<StopSource>();
  asio::signal_set signals(io, SIGTERM, SIGINT);
  // Cancelling the signal set also ends this wait, with an error, and then there is nothing left
  // to stop.
  signals.async_wait([stop](const asio::error_code& e, int) {
    if (!e) stop->request_stop();
  });
  asio::steady_timer speed(io), history(io), vars(io);
  // Each run arms the timer again after its work, so the real period is slightly longer than the
  // one asked for. The inner handler calls the function through a reference, so it must live until
  // io.run returns. The period is read unchecked, which is why this is started only with
  // --vars-period.
  std::function<void()> tick_vars = [&] {
    vars.expires_after(std::chrono::milliseconds(*o.vars_period_ms));
    vars.async_wait([&](const asio::error_code& e) {
      if (e) return;
      plant->tick_vars();
      tick_vars();
    });
  };
  std::function<void()> tick_speed = [&] {
    speed.expires_after(std::chrono::milliseconds(100));
    speed.async_wait([&](const asio::error_code& e) {
      // A cancelled wait ends the chain here, as nothing arms the timer again.
      if (e) return;
      plant->tick_speed();
      tick_speed();
    });
  };
  std::function<void()> tick_history = [&] {
    history.expires_after(std::chrono::seconds(1));
    history.async_wait([&](const asio::error_code& e) {
      if (e) return;
      plant->tick_history();
      tick_history();
    });
  };
  // This merely arms the timer; the first tick comes from io.run, 100 ms later at the earliest.
  tick_speed();
  if (o.vars_period_ms) tick_vars();
  if (o.plant.history > 0) {
    tick_history();
    // Printed before any tick can run, so the two times are exactly the prefilled range.
    std::cout << "history " << iso(plant->history_first()) << " " << iso(plant->history_last()) << std::endl;
  }
  int rc = 0;
  // The coroutine refers to locals of main, which stay alive because main waits in io.run until it
  // is done.
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        auto stopper = stop;
        auto served = co_await built->server->serve(acceptor, std::move(stopper));
        if (!served) {
          std::cerr << "ua_test_server: " << served.error() << "\n";
          rc = 1;
        }
        // Serving has ended, by a stop or an error. The timers and the signal wait would keep
        // io.run busy for good, so all of them are cancelled to let main return.
        speed.cancel();
        history.cancel();
        vars.cancel();
        signals.cancel();
      },
      asio::detached);
  // The socket is already listening, so a client that connects on reading this line waits in the
  // queue until serve accepts it. endl flushes, which matters when a test reads through a pipe.
  std::cout << "ready " << o.port << std::endl;
  // Returns when no work is left, and by then the coroutine has set rc.
  io.run();
  return rc;
}
