// The protocol registry: which front ends it keeps, the merged connection list with its
// repeated ids, and the tag values it hands on.
#include <gtest/gtest.h>

#include "korv/hex.hpp"
#include "korv/secrets.hpp"
#include "registry/registry.hpp"
#include "secret_test_log.hpp"
#include "shell_fakes.hpp"
#include "korv_test/process.hpp"
#include "korv_test/shell_context.hpp"

namespace {

using shell_test::entry;
using shell_test::FakeFrontEnd;

// Fake front ends with set names, entries and values stand in for the protocols, so each test can
// tell which one the registry kept or asked. Candidates go through build_registry, which chooses
// one per protocol and merges their connections; later merges read the fakes again. Connection ids
// link the parts: a tag names a connection, the index leads from that id to the owning front end,
// and that one supplies the value. The id hash is checked on its own against Python's.
korvel::Candidate candidate(korv::ProtocolKind kind, std::string name, bool demo) {
  return {std::make_unique<FakeFrontEnd>(kind, std::move(name)), demo};
}

// The fakes give their constructor's name as summary, so the list shows who was kept and in what
// order.
std::vector<std::string> names(const korvel::Registry& r) {
  std::vector<std::string> out;
  for (const auto& fe : r.front_ends) out.push_back(fe->summary());
  return out;
}

TEST(RegistryBuild, OnePerKindRealBeforeDemo) {
  using V = std::vector<std::string>;
  // Within a protocol the first real candidate wins, and a demo stays only if there is no real
  // one. The result follows the order Modbus, OPC UA, MQTT: given demo-mq, mq and ua, it is ua,
  // mq.
  struct Case {
    const char* what;
    std::vector<std::tuple<korv::ProtocolKind, std::string, bool>> given;
    V kept;
  } cases[] = {
      {"real Modbus, demo OPC UA and MQTT",
       {{korv::kind_modbus, "mb", false}, {korv::kind_modbus, "demo-mb", true}, {korv::kind_opcua, "demo-ua", true}, {korv::kind_mqtt, "demo-mq", true}},
       {"mb", "demo-ua", "demo-mq"}},
      {"a real one replaces an earlier demo", {{korv::kind_mqtt, "demo-mq", true}, {korv::kind_mqtt, "mq", false}, {korv::kind_opcua, "ua", false}}, {"ua", "mq"}},
      {"the first of two real ones stays", {{korv::kind_opcua, "ua-a", false}, {korv::kind_opcua, "ua-b", false}}, {"ua-a"}},
      {"a second demo is dropped", {{korv::kind_modbus, "demo-a", true}, {korv::kind_modbus, "demo-b", true}}, {"demo-a"}},
      {"kinds other than 0 to 2 are dropped", {{static_cast<korv::ProtocolKind>(3), "odd", false}, {korv::no_kind, "none", false}, {korv::kind_modbus, "mb", false}}, {"mb"}},
      {"kind order, whatever the order given", {{korv::kind_mqtt, "mq", false}, {korv::kind_modbus, "mb", false}, {korv::kind_opcua, "ua", false}}, {"mb", "ua", "mq"}},
  };
  for (auto& c : cases) {
    std::vector<korvel::Candidate> candidates;
    // Candidates own their front end and can't be copied, so they are built one by one and not
    // from an initializer list.
    for (auto& [kind, name, demo] : c.given) candidates.push_back(candidate(kind, name, demo));
    EXPECT_EQ(names(korvel::build_registry(std::move(candidates))), c.kept) << c.what;
  }
}

TEST(RegistryMerge, RepeatedIdsKeepTheFirstAndAreLoggedOnce) {
  auto& log = secret_test::TestLog::get();
  log.mark();
  auto mb = std::make_unique<FakeFrontEnd>(korv::kind_modbus, "mb");
  auto mq = std::make_unique<FakeFrontEnd>(korv::kind_mqtt, "mq");
  // Ownership moves to the registry below, but the objects stay where they are, so these pointers
  // can still change the fakes' entries while the registry lives.
  auto* mbp = mb.get();
  auto* mqp = mq.get();
  // "a" repeats within one front end and "b" across two; both count as repeats.
  mb->entries = {entry("a", korv::kind_modbus), entry("b", korv::kind_modbus), entry("a", korv::kind_modbus)};
  mq->entries = {entry("b", korv::kind_mqtt), entry("c", korv::kind_mqtt)};
  std::vector<korvel::Candidate> cs;
  cs.push_back({std::move(mb), false});
  cs.push_back({std::move(mq), false});
  cs.push_back({std::make_unique<FakeFrontEnd>(korv::kind_opcua, "ua-empty"), true});
  auto r = korvel::build_registry(std::move(cs));

  std::vector<std::string> ids;
  for (const auto& e : r.entries) ids.push_back(e.id + ":" + std::to_string(static_cast<int>(e.kind)));
  // The number is the protocol of the entry that stayed: "b" keeps 0 from Modbus, though MQTT
  // lists it as well.
  EXPECT_EQ(ids, (std::vector<std::string>{"a:0", "b:0", "c:2"}));
  EXPECT_EQ(r.owner_index("b"), 0u);
  EXPECT_EQ(r.owner_index("c"), 2u);  // the empty front end keeps its position
  EXPECT_EQ(r.owner("zzz"), nullptr);

  // The repeats were already logged while the registry was built, so ten more merges must add no
  // line; the two expected are one for "a" and one for "b".
  for (int i = 0; i < 10; ++i) korvel::merge_protocol_connections(r);
  // Taking the lines also moves the mark on: the second reading below expects no "conn=a",
  // although this one has it.
  std::string lines = log.since_mark();
  const std::string message = "korvel::registry: a connection id is listed by two protocols; the first keeps it";
  EXPECT_EQ(secret_test::count_of(lines, message), 2u) << lines;
  EXPECT_EQ(secret_test::count_of(lines, "conn=a"), 1u);
  EXPECT_EQ(secret_test::count_of(lines, "conn=b"), 1u);
  EXPECT_NE(lines.find(" WARN "), std::string::npos);

  // Once it stopped repeating and comes back, it is logged again.
  mqp->entries = {entry("c", korv::kind_mqtt)};
  mbp->entries = {entry("a", korv::kind_modbus), entry("b", korv::kind_modbus)};
  // This merge finds no repeats and so forgets both ids. The next one logs "b" again and the last
  // stays silent.
  korvel::merge_protocol_connections(r);
  mqp->entries = {entry("b", korv::kind_mqtt), entry("c", korv::kind_mqtt)};
  korvel::merge_protocol_connections(r);
  korvel::merge_protocol_connections(r);
  lines = log.since_mark();
  EXPECT_EQ(secret_test::count_of(lines, "conn=b"), 1u) << lines;
  EXPECT_EQ(secret_test::count_of(lines, "conn=a"), 0u) << lines;
}

// The index hashes with SipHash-1-3, the hash CPython 3.11 gives bytes: under the zero key
// (PYTHONHASHSEED=0) both agree on ids of every length around the 8-byte blocks.
TEST(RegistryIndex, IdsAreHashedWithSipHash13UnderTheProcesssKey) {
  // The lengths 7, 8, 9, 15 and 16 fall just before, on and after block ends, where the handling
  // of leftover bytes could go wrong. The last id adds bytes outside ASCII.
  const std::vector<std::string> ids = {"a", "mb-7", "1234567", "12345678", "123456789", "bench-simulator",
                                        "0123456789abcdef", "\xC3\xA9t\xC3\xA9 \xE2\x80\x94 site/plc:502"};
  // Each id goes to Python as hex, so its bytes arrive as they are.
  std::vector<std::string> argv = {"python3", "-c", "import sys\nfor a in sys.argv[1:]: print(hash(bytes.fromhex(a)))"};
  for (const auto& id : ids)
    argv.push_back(korv::hex_pairs_text({reinterpret_cast<const std::uint8_t*>(id.data()), id.size()}));
  korv_test::SpawnOptions options;
  options.env["PYTHONHASHSEED"] = "0";
  auto python = korv_test::run_capture(argv, options);
  ASSERT_EQ(python.status.code, 0) << python.err;
  std::string expected;
  for (const auto& id : ids) {
    // Python's hash is a signed 64-bit number, so the unsigned result is converted before it is
    // printed.
    std::int64_t h = static_cast<std::int64_t>(korvel::siphash13(id, {0, 0}));
    if (h == -1) h = -2;  // CPython keeps -1 for errors
    expected += std::to_string(h) + "\n";
  }
  EXPECT_EQ(python.out, expected);

  // Looked up by a view of the id, under the process's own key.
  EXPECT_NE(korvel::process_hash_key(), (korvel::SipKey{0, 0}));
  korvel::Registry r;
  r.index.emplace("plc-1", 2);
  // The view covers the first five characters of "plc-1x" and has no null after them, so the
  // lookup must go by length.
  EXPECT_EQ(r.owner_index(std::string_view("plc-1x").substr(0, 5)), 2u);
  EXPECT_EQ(r.owner_index("plc-2"), std::nullopt);
}

struct Ctx : korv_test::ShellContext {
  Ctx() : ShellContext(77) {}
};

korv::Tag tag(std::string id, std::string connection) {
  korv::Tag t;
  t.id = std::move(id);
  t.connection = std::move(connection);
  return t;
}

TEST(RegistryTagValue, OnlyConnectedConnectionsAreAsked) {
  auto mb = std::make_unique<FakeFrontEnd>(korv::kind_modbus, "mb");
  auto* fe = mb.get();
  // Two states let a value through, connected and simulator; connecting and untrusted do not.
  mb->entries = {entry("up", korv::kind_modbus, korv::ConnStatus::connected), entry("mark", korv::kind_modbus, korv::ConnStatus::simulator), entry("down", korv::kind_modbus, korv::ConnStatus::connecting), entry("off", korv::kind_modbus, korv::ConnStatus::untrusted)};
  korv::TagValue five;
  five.value = 5.0;
  // The front end has a value ready for each of the four tags, so a missing one can only come from
  // the connection's state.
  mb->values = {{"t-up", five}, {"t-mark", five}, {"t-down", five}, {"t-off", five}};
  std::vector<korvel::Candidate> cs;
  cs.push_back({std::move(mb), false});
  auto r = korvel::build_registry(std::move(cs));
  Ctx c;

  EXPECT_EQ(korvel::registry_tag_value(r, tag("t-up", "up"), c.ctx).state, korv::TagLiveValue{five}.state);
  EXPECT_EQ(korvel::registry_tag_value(r, tag("t-mark", "mark"), c.ctx).state, korv::TagLiveValue{five}.state);
  // Counts the calls that reached the front end, which shows that the refused tags below are
  // turned away without asking it.
  EXPECT_EQ(fe->value_asks, 2);
  auto down = korvel::registry_tag_value(r, tag("t-down", "down"), c.ctx);
  ASSERT_TRUE(std::holds_alternative<korv::TagLiveValue::NotConnected>(down.state));
  // The message uses the connection's display name, not its id.
  EXPECT_EQ(std::get<korv::TagLiveValue::NotConnected>(down.state).text, "Name of down is not connected");
  (void)korvel::registry_tag_value(r, tag("t-off", "off"), c.ctx);
  EXPECT_EQ(fe->value_asks, 2);
  // A connection the registry doesn't know gives no value, and so does a tag without a value on a
  // connected one.
  EXPECT_TRUE(std::holds_alternative<korv::TagLiveValue::NoValue>(
      korvel::registry_tag_value(r, tag("t-gone", "gone"), c.ctx).state));
  EXPECT_TRUE(std::holds_alternative<korv::TagLiveValue::NoValue>(
      korvel::registry_tag_value(r, tag("t-none", "up"), c.ctx).state));

  std::vector<korv::Tag> tags{tag("t-up", "up"), tag("t-gone", "gone")};
  // Finds the tag by id, then its connection, and returns both with the address text and the
  // current value. It gives nothing when either is missing: "t-gone" is a known tag with an
  // unknown connection, and "missing" is no tag at all.
  auto row = korvel::find_connection_entry(tags, r, "t-up", c.ctx);
  ASSERT_TRUE(row);
  EXPECT_EQ(row->address, "@t-up");
  EXPECT_EQ(row->entry.id, "up");
  EXPECT_EQ(row->value, five);
  EXPECT_FALSE(korvel::find_connection_entry(tags, r, "t-gone", c.ctx));
  EXPECT_FALSE(korvel::find_connection_entry(tags, r, "missing", c.ctx));
}

TEST(RegistryOffers, WalksTheFrontEndsThatOfferASimulator) {
  auto mb = std::make_unique<FakeFrontEnd>(korv::kind_modbus, "mb");
  korv::Action sim;
  sim.title = "Start the Modbus simulator";
  sim.target = std::string("simulator");
  mb->offer = sim;
  auto mq = std::make_unique<FakeFrontEnd>(korv::kind_mqtt, "mq");
  mq->offer = sim;
  std::vector<korvel::Candidate> cs;
  cs.push_back({std::move(mb), false});
  cs.push_back({std::make_unique<FakeFrontEnd>(korv::kind_opcua, "ua"), false});
  cs.push_back({std::move(mq), false});
  auto r = korvel::build_registry(std::move(cs));
  // The walk holds a pointer to the registry, which must stay in place until the walk ends.
  korvel::ProtocolEntries it{&r};
  auto first = korvel::protocol_entries_next(it);
  auto second = korvel::protocol_entries_next(it);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->front_end, 0u);
  // The numbers are positions among all front ends. OPC UA at 1 offers nothing and is passed over,
  // so MQTT comes second with position 2.
  EXPECT_EQ(second->front_end, 2u);
  EXPECT_FALSE(korvel::protocol_entries_next(it));

  korvel::Registry empty;
  korvel::ProtocolEntries none{&empty};
  EXPECT_FALSE(korvel::protocol_entries_next(none));
}

}  // namespace
