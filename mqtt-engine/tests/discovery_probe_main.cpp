// mqtt_discovery_probe: runs one broker discovery and prints its events as JSON lines, each
// with the milliseconds since the start, until ProbesDone and MdnsDone have both come.
//
//   mqtt_discovery_probe [--target ADDRESS:PORT[:SOURCE][:secure]]... [--time-limit-ms N]
//                        [--loopback-only] [--no-mdns]
// Without --target it probes what the Discover dialog probes (127.0.0.1:1883 and :8883). A SOURCE
// and a found broker's "source" are "mdns", "this-computer" or "simulator".
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "mqtt/engine/discover.hpp"

using namespace mqtt::engine;

namespace {

// One table serves both directions, so a source given on the command line and one printed in an
// event use the same word.
constexpr std::pair<BrokerSource, const char*> source_names[] = {
    {BrokerSource::Mdns, "mdns"}, {BrokerSource::ThisComputer, "this-computer"}, {BrokerSource::Simulator, "simulator"}};

// A source that the table lacks is printed as "?".
const char* source_name(BrokerSource source) {
  for (const auto& [s, name] : source_names)
    if (s == source) return name;
  return "?";
}

// Compares the text exactly, case included; nullopt tells main to reject the argument.
std::optional<BrokerSource> source_named(std::string_view name) {
  for (const auto& [s, n] : source_names)
    if (n == name) return s;
  return std::nullopt;
}

}  // namespace

// The exit status is 0 when both parts of the discovery finished, 1 when the wait ended before
// that, and 2 for an argument that cannot be used.
int main(int argc, char** argv) {
  MqttDiscoveryRequest request;
  bool targets_given = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // An option that needs a value but comes last fails this test and ends up as an unknown
    // argument.
    if (arg == "--target" && i + 1 < argc) {
      const std::string spec = argv[++i];
      // ADDRESS:PORT[:SOURCE][:secure]; an IPv6 address is given in brackets.
      std::string address, rest;
      if (spec.starts_with("[")) {
        const auto close = spec.find(']');
        address = spec.substr(1, close - 1);
        // Skips the bracket and the colon after it: "[::1]:8883:secure" gives the address "::1"
        // and the rest "8883:secure".
        rest = spec.substr(close + 2);
      } else {
        address = spec.substr(0, spec.find(':'));
        rest = spec.substr(spec.find(':') + 1);
      }
      ProbeTarget t;
      auto parsed = IpAddress::parse(address);
      if (!parsed) {
        std::fprintf(stderr, "mqtt_discovery_probe: not an address: %s\n", address.c_str());
        return 2;
      }
      t.address = *parsed;
      // stoul stops at the first character that is no digit, so "1883:mdns:secure" gives 1883.
      t.port = static_cast<std::uint16_t>(std::stoul(rest));
      t.secure = rest.ends_with(":secure");
      // The suffix must go before the source is looked for. "8883:secure" becomes "8883", which
      // has no colon left, so the target keeps its default source; "1883:mdns:secure" becomes
      // "1883:mdns".
      if (t.secure) rest.resize(rest.size() - std::strlen(":secure"));
      if (const auto source_at = rest.find(':'); source_at != std::string::npos) {
        const auto source = source_named(std::string_view(rest).substr(source_at + 1));
        if (!source) {
          std::fprintf(stderr, "mqtt_discovery_probe: not a source: %s\n", rest.c_str() + source_at + 1);
          return 2;
        }
        t.source = *source;
      }
      request.targets.push_back(t);
      targets_given = true;
    } else if (arg == "--time-limit-ms" && i + 1 < argc) {
      request.time_limit = std::chrono::milliseconds(std::stol(argv[++i]));
    } else if (arg == "--loopback-only") {
      request.loopback_only = true;
    } else if (arg == "--no-mdns") {
      request.use_mdns = false;
    } else {
      std::fprintf(stderr, "mqtt_discovery_probe: unknown argument %s\n", arg.c_str());
      return 2;
    }
  }
  if (!targets_given) request.targets = default_probe_targets();
  // Copied now because the request is moved away on the next line.
  const auto limit = request.time_limit;
  MqttDiscovery d = discover_brokers(std::move(request));
  bool probes_done = false, mdns_done = false;
  // Five seconds past the discovery's own limit, so that the program ends even if an end event
  // never comes.
  const auto give_up = d.started + limit + std::chrono::seconds(5);
  // The two end events may come in either order, and other events may follow the first of them.
  while (!(probes_done && mdns_done)) {
    auto e = d.events->receive_until(give_up);
    // No event means there is nothing more to wait for; the status below then tells whether both
    // ends were seen.
    if (!e) break;
    nlohmann::json line;
    // The time at which the event is taken from the channel, counted from the discovery's own
    // start.
    line["at_ms"] = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - d.started).count();
    std::visit(
        [&](const auto& x) {
          using T = std::decay_t<decltype(x)>;
          if constexpr (std::is_same_v<T, discovery::Found>) {
            line["event"] = "Found";
            line["name"] = x.broker.name;
            line["host"] = x.broker.host;
            line["addresses"] = nlohmann::json::array();
            for (const auto& a : x.broker.addresses) line["addresses"].push_back(a.text());
            // Set to an array first, so that a broker without properties prints [] and not null.
            line["properties"] = nlohmann::json::array();
            // Each property becomes a two-element array, which keeps the order and any repeated
            // names.
            for (const auto& [k, v] : x.broker.properties) line["properties"].push_back({k, v});
            line["port"] = x.broker.port;
            line["secure"] = x.broker.secure;
            line["source"] = source_name(x.broker.source);
            line["host_resolves"] = x.broker.host_resolves;
            line["url"] = discovered_broker_url(x.broker);
            line["mqtt"] = find_name_ignore_case(x.broker.properties, "mqtt").value_or("");
          } else if constexpr (std::is_same_v<T, discovery::Failed>) {
            line["event"] = "Failed";
            line["text"] = x.text;
          } else if constexpr (std::is_same_v<T, discovery::ProbesDone>) {
            line["event"] = "ProbesDone";
            probes_done = true;
          } else {
            line["event"] = "MdnsDone";
            mdns_done = true;
          }
        },
        *e);
    // Names and properties come from the network and may not be UTF-8. The replace handler
    // substitutes bad bytes, where the default one would throw.
    std::printf("%s\n", line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
    // Output to a pipe is buffered in blocks; the flush lets a reader see each event as it
    // happens.
    std::fflush(stdout);
  }
  return probes_done && mdns_done ? 0 : 1;
}
