// Broker discovery: the probes and our own mDNS querier, run by mqtt_discovery_probe inside a
// network namespace of its own with mosquitto and a zeroconf announcer; the answer texts and
// orders, and the DNS reader's bounds.
#include <gtest/gtest.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "discover/mdns_message.hpp"
#include "korv_test/process.hpp"
#include "mqtt/engine/discover.hpp"

using namespace mqtt;
using namespace mqtt::engine;
using namespace std::chrono_literals;

namespace {

// When skipped is set the events are empty, so a test must look at it before it judges them.
struct CaseResult {
  std::vector<nlohmann::json> events;
  std::optional<std::string> skipped;  // why the namespace could not be made
};

// Runs netns_case.py in a new network namespace; its own arguments come before the "--" and the
// probe's command line after it. Each output line of the probe becomes one event, in order of
// arrival.
CaseResult run_case(std::vector<std::string> case_args, std::vector<std::string> probe_args) {
  std::vector<std::string> argv = {"unshare", "--net"};
  // An ordinary user may make a network namespace only within a user namespace, which this option
  // adds with the caller mapped to root.
  if (::geteuid() != 0) argv.push_back("--map-root-user");
  argv.insert(argv.end(), {"/usr/bin/python3", std::string(KORVEL_SOURCE_DIR) + "/tests/peers/netns_case.py"});
  argv.insert(argv.end(), case_args.begin(), case_args.end());
  argv.push_back("--");
  argv.push_back((korv_test::bin_dir() / "mqtt_discovery_probe").string());
  argv.insert(argv.end(), probe_args.begin(), probe_args.end());
  auto r = korv_test::run_capture(argv, {}, 60s);
  CaseResult out;
  // Messages that start with "unshare:" come from the tool itself, so the machine does not allow
  // the namespace and the test is skipped. Any other failure counts against the test.
  if (r.status.code != 0 && r.err.starts_with("unshare:")) {
    out.skipped = r.err;
    return out;
  }
  EXPECT_EQ(r.status.code, 0) << r.err << r.out;
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);) out.events.push_back(nlohmann::json::parse(line));
  return out;
}

std::vector<nlohmann::json> of(const CaseResult& r, const std::string& event) {
  std::vector<nlohmann::json> out;
  for (const auto& e : r.events)
    if (e["event"] == event) out.push_back(e);
  return out;
}

// Gives the time of the first such event, or -1 when there is none. A missing event would pass an
// upper bound, so a test needs a lower bound of 0 as well.
std::int64_t at(const CaseResult& r, const std::string& event) {
  auto e = of(r, event);
  return e.empty() ? -1 : e.front()["at_ms"].get<std::int64_t>();
}

// A macro, because GTEST_SKIP returns from the function it stands in, which must be the test body.
#define SKIP_WITHOUT_NAMESPACE(r) \
  if ((r).skipped) GTEST_SKIP() << "no network namespace: " << *(r).skipped

}  // namespace

TEST(MqttDiscovery, NothingListening) {
  auto r = run_case({}, {});
  SKIP_WITHOUT_NAMESPACE(r);
  EXPECT_TRUE(of(r, "Found").empty()) << r.events.size();
  EXPECT_TRUE(of(r, "Failed").empty());
  EXPECT_GE(at(r, "ProbesDone"), 0);
  EXPECT_LE(at(r, "ProbesDone"), 400);
  // The mDNS part listens for its full three seconds even when nothing answers, long after the
  // probes have ended.
  EXPECT_NEAR(static_cast<double>(at(r, "MdnsDone")), 3000, 100);
}

TEST(MqttDiscovery, LocalBrokersAnswerTheProbes) {
  auto r = run_case({"--mosquitto", "1883", "--mosquitto", "8883"}, {});
  SKIP_WITHOUT_NAMESPACE(r);
  auto found = of(r, "Found");
  ASSERT_EQ(found.size(), 2u);
  // The two probes may answer in either order, so the events are sorted by port before they are
  // compared.
  std::sort(found.begin(), found.end(), [](auto& a, auto& b) { return a["port"] < b["port"]; });
  EXPECT_EQ(found[0]["source"], "this-computer");
  EXPECT_EQ(found[0]["name"], "127.0.0.1");
  EXPECT_EQ(found[0]["host"], "");
  EXPECT_EQ(found[0]["url"], "mqtt://127.0.0.1:1883");
  EXPECT_EQ(found[1]["url"], "mqtts://127.0.0.1:8883");
  EXPECT_EQ(found[1]["secure"], true);
  // Both answers come before the probes' end.
  EXPECT_EQ(r.events.at(2)["event"], "ProbesDone");
}

TEST(MqttDiscovery, ZeroconfServicesAreFoundOverMdns) {
  // The fields are instance name, service type, port, host, address and TXT entries. The explicit
  // target replaces the default ones, and nothing listens on its port 1, so what is found can only
  // come from mDNS.
  auto r = run_case({"--announce", "Line 2 broker|_mqtt._tcp.local.|1883|broker-2.local.|127.0.0.1|MQTT=5,site=Line 2",
                     "--announce", "Vault|_secure-mqtt._tcp.local.|8883|vault.local.|127.0.0.1|"},
                    {"--target", "127.0.0.1:1:this-computer"});
  SKIP_WITHOUT_NAMESPACE(r);
  EXPECT_TRUE(of(r, "Failed").empty()) << (of(r, "Failed").empty() ? "" : of(r, "Failed")[0].dump());
  auto found = of(r, "Found");
  ASSERT_EQ(found.size(), 2u);
  std::sort(found.begin(), found.end(), [](auto& a, auto& b) { return a["port"] < b["port"]; });
  EXPECT_EQ(found[0]["source"], "mdns");
  EXPECT_EQ(found[0]["name"], "Line 2 broker");
  // The announced host "broker-2.local." loses its trailing dot.
  EXPECT_EQ(found[0]["host"], "broker-2.local");
  EXPECT_EQ(found[0]["addresses"], nlohmann::json::array({"127.0.0.1"}));
  // The TXT entry is spelled "MQTT"; the lookup ignores case.
  EXPECT_EQ(found[0]["mqtt"], "5");
  EXPECT_EQ(found[0]["secure"], false);
  // The namespace's name service has no mDNS resolver: the names do not resolve there, and the
  // URLs take the addresses mDNS gave.
  EXPECT_EQ(found[0]["host_resolves"], false);
  EXPECT_EQ(found[0]["url"], "mqtt://127.0.0.1:1883");
  EXPECT_EQ(found[1]["name"], "Vault");
  // The service type _secure-mqtt makes the broker secure, which gives the mqtts URL below.
  EXPECT_EQ(found[1]["secure"], true);
  EXPECT_EQ(found[1]["url"], "mqtts://127.0.0.1:8883");
  EXPECT_NEAR(static_cast<double>(at(r, "MdnsDone")), 3000, 100);
}

TEST(MqttDiscovery, WithoutMulticastMdnsFailsAndTheProbesGoOn) {
  auto r = run_case({"--no-multicast", "--mosquitto", "1883"}, {});
  SKIP_WITHOUT_NAMESPACE(r);
  ASSERT_GE(r.events.size(), 3u);
  auto failed = of(r, "Failed");
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0]["text"], "mDNS: no interface is up with multicast");
  std::size_t failed_at = 0, done_at = 0;
  for (std::size_t i = 0; i < r.events.size(); ++i) {
    if (r.events[i]["event"] == "Failed") failed_at = i;
    if (r.events[i]["event"] == "MdnsDone") done_at = i;
  }
  // The failure comes first and MdnsDone still follows, so a reader that waits for both end events
  // does not hang.
  EXPECT_LT(failed_at, done_at);
  EXPECT_EQ(of(r, "Found").size(), 1u);
  EXPECT_EQ(of(r, "ProbesDone").size(), 1u);
}

TEST(MqttDiscovery, AnswerTextsAndOrder) {
  DiscoveredBroker b;
  b.addresses = {*IpAddress::parse("fe80::1")};
  b.port = 1883;
  // Without a host name the URL uses the address, with an IPv6 address in brackets.
  EXPECT_EQ(discovered_broker_url(b), "mqtt://[fe80::1]:1883");
  b.host = "h.local";
  b.secure = true;
  EXPECT_EQ(discovered_broker_url(b), "mqtts://h.local:1883");
  b.host_resolves = false;
  EXPECT_EQ(discovered_broker_url(b), "mqtts://[fe80::1]:1883") << "a name that does not resolve here";
  b.host = "localhost";
  EXPECT_TRUE(host_name_resolves(b.host));
  // The .invalid domain is reserved and never resolves.
  EXPECT_FALSE(host_name_resolves("no-such-host.invalid"));
  // The first match in list order wins, so "MQTT" gives 5 and the later "mqtt" is not reached.
  EXPECT_EQ(find_name_ignore_case({{"site", "x"}, {"MQTT", "5"}, {"mqtt", "3"}}, "mqtt"), "5");
  EXPECT_EQ(find_name_ignore_case({{"mqttx", "5"}}, "mqtt"), std::nullopt);

  std::vector<DiscoveredBroker> list;
  using enum BrokerSource;
  // The ports number the entries, which makes the two brokers named "a" distinguishable after the
  // sort.
  for (auto [name, source, port] : std::vector<std::tuple<std::string, BrokerSource, std::uint16_t>>{
           {"127.0.0.1", ThisComputer, 1}, {"b", Mdns, 2}, {"a", Mdns, 3}, {"alpha", Mdns, 4}, {"Zeta", Mdns, 5},
           {"broker-2", Mdns, 6}, {"broker", Mdns, 7}, {"a", Mdns, 8}, {"sim", Simulator, 9}}) {
    DiscoveredBroker d;
    d.name = name;
    d.source = source;
    d.port = port;
    list.push_back(d);
  }
  sort_discovered_brokers(list);
  std::vector<std::pair<std::string, int>> order;
  for (const auto& d : list) order.emplace_back(d.name, d.port);
  // The mDNS brokers come first, then this computer, then the simulator. Within a source names
  // compare by byte, so "Zeta" precedes "a" and "broker" precedes "broker-2"; the equal names keep
  // port 3 before port 8.
  EXPECT_EQ(order, (std::vector<std::pair<std::string, int>>{
                       {"Zeta", 5}, {"a", 3}, {"a", 8}, {"alpha", 4}, {"b", 2}, {"broker", 7}, {"broker-2", 6}, {"127.0.0.1", 1},
                       {"sim", 9}}));
  EXPECT_LT(*IpAddress::parse("10.0.0.2"), *IpAddress::parse("10.0.0.10"));
  EXPECT_LT(*IpAddress::parse("255.0.0.1"), *IpAddress::parse("::1"));
}

TEST(MqttDiscovery, AnEmptyTargetListFinishesAtOnce) {
  auto channel = std::make_shared<DiscoveryChannel>();
  // Returns with its end event already in the channel, so the test need not wait.
  run_local_probes(channel, {});
  auto e = channel->try_receive();
  ASSERT_TRUE(e);
  EXPECT_TRUE(std::holds_alternative<discovery::ProbesDone>(*e));
  EXPECT_FALSE(channel->try_receive());
  channel->close_receiver();
  // A closed receiver makes send return false, which tells a sender that nobody listens.
  EXPECT_FALSE(channel->send(discovery::MdnsDone{}));
}

namespace {

// Builds the 12-byte DNS header: id 0, flags 0x8400 for an authoritative response, no questions,
// then the answer count and two empty counts.
Bytes reply_header(std::uint16_t answers) {
  return {0, 0, 0x84, 0, 0, 0, static_cast<std::uint8_t>(answers >> 8), static_cast<std::uint8_t>(answers), 0, 0, 0, 0};
}
void append(Bytes& b, std::initializer_list<int> bytes) {
  for (int x : bytes) b.push_back(static_cast<std::uint8_t>(x));
}
// Writes each label as a length byte and its text, then the zero byte that ends a name.
void append_name(Bytes& b, std::initializer_list<std::string> labels) {
  for (const auto& l : labels) {
    b.push_back(static_cast<std::uint8_t>(l.size()));
    b.insert(b.end(), l.begin(), l.end());
  }
  b.push_back(0);
}

}  // namespace

TEST(MqttDiscovery, DnsReaderBounds) {
  // PTR _mqtt._tcp.local -> "Line 2 broker" (compressed to the question's name), SRV, TXT, A.
  Bytes m = reply_header(4);
  const std::size_t service_at = m.size();
  append_name(m, {"_mqtt", "_tcp", "local"});
  // Type 12 is PTR and class 1 is IN, followed by a TTL of 120 s.
  append(m, {0, 12, 0, 1, 0, 0, 0, 120});
  // The data length is left at zero here and filled in once the data is written.
  const std::size_t rdata_len_at = m.size();
  append(m, {0, 0});
  const std::size_t instance_at = m.size();
  m.push_back(13);
  for (char c : std::string("Line 2 broker")) m.push_back(static_cast<std::uint8_t>(c));
  // The two top bits of 0xC0 mark a compression pointer; the offset fits in the second byte
  // because the message is still shorter than 256 bytes.
  append(m, {0xC0, static_cast<int>(service_at)});
  // The length is 16: one length byte, 13 of text and 2 of pointer.
  m[rdata_len_at + 1] = static_cast<std::uint8_t>(m.size() - instance_at);
  // SRV, type 33, with 18 bytes of data: priority, weight and port take 6, and the name host.local
  // takes 12. 0x075B is 1883.
  append(m, {0xC0, static_cast<int>(instance_at), 0, 33, 0, 1, 0, 0, 0, 120, 0, 18, 0, 0, 0, 0, 0x07, 0x5B});
  append_name(m, {"host", "local"});
  append(m, {0xC0, static_cast<int>(instance_at), 0, 16, 0, 1, 0, 0, 0, 120, 0, 7, 6, 'M', 'Q', 'T', 'T', '=', '5'});
  append(m, {4, 'h', 'o', 's', 't', 5, 'l', 'o', 'c', 'a', 'l', 0, 0, 1, 0, 1, 0, 0, 0, 120, 0, 4, 127, 0, 0, 1});
  auto records = mdns::parse_reply(m);
  ASSERT_TRUE(records);
  ASSERT_EQ(records->size(), 4u);
  EXPECT_EQ(std::get<mdns::Name>((*records)[0].data), (mdns::Name{"Line 2 broker", "_mqtt", "_tcp", "local"}));
  EXPECT_EQ(std::get<mdns::Srv>((*records)[1].data).port, 1883);
  EXPECT_EQ(std::get<mdns::Txt>((*records)[2].data).entries, std::vector<std::string>{"MQTT=5"});
  EXPECT_EQ(std::get<IpAddress>((*records)[3].data).text(), "127.0.0.1");

  // A pointer to itself, a forward pointer, a 64-byte label, a cut record, a query.
  Bytes loop = reply_header(1);
  // The pointer stands at offset 12, right after the header, and names offset 12, so a reader that
  // followed it would never end.
  append(loop, {0xC0, 12, 0, 1, 0, 1, 0, 0, 0, 1, 0, 4, 1, 2, 3, 4});
  EXPECT_FALSE(mdns::parse_reply(loop));
  Bytes forward = reply_header(1);
  // Offset 40 lies after the pointer and even past the end of this 28-byte message.
  append(forward, {0xC0, 40, 0, 1, 0, 1, 0, 0, 0, 1, 0, 4, 1, 2, 3, 4});
  EXPECT_FALSE(mdns::parse_reply(forward));
  Bytes long_label = reply_header(1);
  // A label holds at most 63 bytes; in 64 the top two bits no longer mean a plain length.
  long_label.push_back(64);
  long_label.insert(long_label.end(), 64, 'x');
  append(long_label, {0, 0, 1, 0, 1, 0, 0, 0, 1, 0, 4, 1, 2, 3, 4});
  EXPECT_FALSE(mdns::parse_reply(long_label));
  Bytes cut = m;
  // Only the last byte of the A record is gone, yet the whole reply is refused, including the
  // three complete records before it.
  cut.resize(cut.size() - 1);
  EXPECT_FALSE(mdns::parse_reply(cut));
  Bytes query = mdns::build_query(1, mdns::parse_name_text("_mqtt._tcp.local"), mdns::type_ptr);
  EXPECT_FALSE(mdns::parse_reply(query));
  // The header takes 12 bytes, the encoded name 18 and the type and class 4.
  EXPECT_EQ(query.size(), 12u + 18u + 4u);
}
