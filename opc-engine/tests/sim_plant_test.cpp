// The simulator's plant with a fake clock: faults and tags, values against the Python fixture,
// the generation step and its lock contract, the alarm board and condition events, the address
// space, and the plant's calls, writes and history reads.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "korv/log.hpp"
#include "korv_test/temp_dir.hpp"
#include "opc/engine/sim/address_space.hpp"
#include "opc/engine/sim/alarm_board.hpp"
#include "opc/engine/sim/alarm_node_manager.hpp"
#include "opc/engine/sim/condition_event.hpp"
#include "opc/engine/sim/plant_node_manager.hpp"
#include "opc/engine/sim/plant_services.hpp"
#include "opc/engine/sim/values.hpp"
#include "ua/server/status_codes.hpp"

namespace {

using namespace opc::sim;
using ua::BuiltinType;
using ua::NodeId;
namespace status = ua::status;

// Several expectations below rest on how this instant rounds down: to the 50 ms tick it loses 23
// ms and ends in 100, to the whole second it loses 123 ms. Another value would keep the tests
// valid only if those remainders stay other than zero where a test relies on the rounding.
constexpr std::int64_t start_ms = 1'766'836'800'123;  // a fixed instant, not on a whole second
constexpr ua::StatusCode bad_sensor_failure = 0x808C0000;
// A status with good severity, so a write that returns it has still stored a value, only not the
// one that was sent.
constexpr ua::StatusCode good_clamped = 0x00300000;

// Namespace 2 is where the plant lands when nothing else has claimed that index. The test that
// moves the plant to index 4 passes the second argument.
NodeId plant(std::string_view id, std::uint16_t ns = 2) { return NodeId(ns, ua::String(id)); }
// Expected times are written in Unix milliseconds and turned into the protocol's ticks of 100 ns
// here, so one millisecond is 10,000 ticks and one second 10,000,000.
std::int64_t dt(std::int64_t ms) { return unix_ms_to_date_time(ms); }

// The lines this process logs, in a file of its own.
std::string logged() {
  // Both statics are set up on the first call and then kept for the whole process, so all tests
  // share one log file. The folder has to be declared before the flag below, whose initialiser
  // already uses its path.
  static korv_test::TempDir dir{"sim-plant-log"};
  static const bool installed = korv::install_logger(*korv::LogFilter::parse("debug"), dir.path() / "log.txt");
  (void)installed;
  // Reads the whole file again on each call. A test that cares only about its own lines takes the
  // size beforehand and cuts the text there.
  std::ifstream in(dir.path() / "log.txt");
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Stands in for the server's subscription side and keeps what the generation step reports, in
// order and with repeats. The tests compare the raw count with the set of names to tell whether a
// tag was reported twice.
class Recorder final : public ua::server::SubscriptionNotifier {
 public:
  void notify(const NodeId& node, std::uint32_t, ua::DataValue value) override { seen.emplace_back(node, value); }
  std::vector<std::pair<NodeId, ua::DataValue>> seen;
  // Takes the string identifier out of each node id, so it works for the plant's own tags; a
  // numeric id would make std::get throw.
  std::set<std::string> names() const {
    std::set<std::string> out;
    for (const auto& [id, v] : seen) out.insert(std::get<ua::String>(id.identifier).str());
    return out;
  }
};

// A whole plant without a server, network or timer: time moves only when a test advances the clock
// or hands a later time to step(). Members are initialised from top to bottom, and the board is
// built from the clock, so the clock has to stay above it.
struct Plant {
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(start_ms, 5'000'000);
  std::shared_ptr<FaultState> faults = opc::sim_faults_from_mask(0);
  // With this mode the level alarm starts inactive, acknowledged and not retained, which leaves
  // the lost communication of RTU-7 as the one retained condition.
  std::shared_ptr<AlarmBoard> board = new_alarm_board(AlarmMode::AlwaysInactive, clock);
  ua::server::NamespaceTable namespaces{"urn:korvel:simulator"};
  std::shared_ptr<PlantNodeManager> manager;

  Plant() {
    // Called for its side effect: the logger has to be in place before the address space is built,
    // or the lines that building writes would miss the file.
    logged();
    // The store is filled first and then shared with the manager, so what the tests look up
    // through space() is what the manager's calls and writes change.
    auto space = std::make_shared<ua::server::SharedNodeStore>();
    auto build = populate_plant_address_space(namespaces, space->store, faults, board, clock);
    manager = std::make_shared<PlantNodeManager>(std::move(build), space);
  }
  PlantModel& model() { return manager->model(); }
  ua::server::SharedNodeStore& space() { return manager->address_space(); }
  // Gives null for an id that is not in the store, which some tests check for. The pointer leads
  // into the store itself, so it shows later changes.
  const ua::server::Node* node(std::string_view id) { return space().store.find(plant(id)); }
  // Returns a copy, so a test can keep an old value and compare it after another step. The id must
  // exist, since the pointer is followed unchecked.
  ua::DataValue value(std::string_view id) { return node(id)->value; }
  // The time is passed in and does not move the clock. Calls and writes take their time from the
  // clock instead, so a test that mixes them with steps has to keep the two in line itself.
  void step(std::int64_t now, bool force, Recorder* r = nullptr) {
    sim_generate_values(model(), space(), r, now, force);
  }
};

// ---- Faults and tags

TEST(SimFaults, SetsTuningAndTexts) {
  // The mask 255 has one bit more than the known faults; it is dropped, which leaves 127.
  EXPECT_EQ(fault_set_debug_text(*opc::sim_faults_from_mask(255)), "FaultSet(127)");
  // 20 is 16 + 4, two fault bits that each turn on one server switch. The combination 1, 2 and 8
  // further down belongs to faults that change no server switch, so it must equal a default
  // Tuning.
  const Tuning t = server_switches(20);
  EXPECT_EQ(t, (Tuning{true, true, false, false}));
  EXPECT_EQ(tuning_debug_text(t),
            "Tuning { revise_sampling: true, short_token: true, expired_certificate: false, reject_clients: false }");
  EXPECT_EQ(server_switches(1 | 2 | 8), Tuning{});
  struct Case {
    SimulatorFault fault;
    std::string_view id, label;
  };
  // Three faults are sampled for the round trip from fault to id and back. The ids are also what a
  // person types to switch a fault, so a changed spelling breaks callers outside the program.
  for (const Case& c : {Case{SimulatorFault::SensorFailure, "sensor-failure", "Bad_SensorFailure on Turbidity (F-201)"},
                        Case{SimulatorFault::LosePublishResponse, "lose-publish", "Lose every 5th PublishResponse"},
                        Case{SimulatorFault::RejectClientCertificates, "reject-clients", "Reject client certificates"}}) {
    EXPECT_EQ(fault_id(c.fault), c.id);
    EXPECT_EQ(fault_label(c.fault), c.label);
    EXPECT_EQ(fault_from_id(c.id), c.fault);
  }
  // The lookup wants the whole id; the beginning of a valid one finds nothing.
  EXPECT_FALSE(fault_from_id("sensor"));
}

TEST(SimFaults, FrozenTimestampsStampsOnlyWhenItGoesOn) {
  auto f = opc::sim_faults_from_mask(0);
  // The result says whether the switch changed anything. The stored time is rounded down to the 50
  // ms tick: 1,000,049 becomes 1,000,000, and 4,000,120 at the end becomes 4,000,100.
  EXPECT_TRUE(switch_sim_fault(*f, SimulatorFault::FrozenTimestamps, true, 1'000'049));
  EXPECT_EQ(f->frozen_at_ms.load(), 1'000'000u);
  EXPECT_FALSE(switch_sim_fault(*f, SimulatorFault::FrozenTimestamps, true, 2'000'000));
  EXPECT_EQ(f->frozen_at_ms.load(), 1'000'000u) << "switching on while on keeps the old time";
  EXPECT_TRUE(switch_sim_fault(*f, SimulatorFault::FrozenTimestamps, false, 3'000'000));
  EXPECT_EQ(f->frozen_at_ms.load(), 1'000'000u) << "switching off keeps the time";
  EXPECT_TRUE(switch_sim_fault(*f, SimulatorFault::FrozenTimestamps, true, 4'000'120));
  EXPECT_EQ(f->frozen_at_ms.load(), 4'000'100u);
}

TEST(SimTags, TheTwentySixInOrder) {
  const auto tags = build_plant_tags(2);
  // Has to stop the test on failure, because the loop below indexes 26 entries without a further
  // check. The order matters beyond this test: others pick tags by position, such as 0 for the
  // speed of P101, 13 for the run hours of F201 and 21 for the tank level.
  ASSERT_EQ(tags.size(), 26u);
  struct Row {
    std::string_view name;
    // The position of the held alternative in the TagGenerator variant, not a number of its own.
    // Reordering the variant's types would shift this column even if no tag behaved differently.
    std::size_t generator;
    std::int64_t period, lag, age;
    std::uint32_t status;
    bool historizing, writable, organized;
  };
  // Two patterns are worth knowing before changing a row. The intake tags carry a source lag of
  // 74,000 ms and the others none. A period of 0 marks a tag the timed step does not generate:
  // setpoints, constants and the flags for running and backwash. The statuses that are not 0
  // belong to constants and stay with the tag whatever faults are switched.
  const Row rows[] = {
      {"Intake.P101.Speed", 1, 100, 74000, 0, 0, true, false, false},
      {"Intake.P101.SpeedSetpoint", 6, 0, 74000, 0, 0, false, true, false},
      {"Intake.P101.MotorCurrent", 1, 50, 74000, 0, 0, false, false, false},
      {"Intake.P101.Running", 2, 0, 74000, 10800000, 0, false, false, false},
      {"Intake.P101.FaultCode", 5, 0, 74000, 0, 0, false, false, false},
      {"Intake.P102.Speed", 1, 100, 74000, 0, 0, false, false, false},
      {"Intake.P102.SpeedSetpoint", 6, 0, 74000, 0, 0, false, true, false},
      {"Intake.P102.MotorCurrent", 1, 50, 74000, 0, 0, false, false, false},
      {"Intake.P102.Running", 2, 0, 74000, 10800000, 0, false, false, false},
      {"Intake.P102.FaultCode", 5, 0, 74000, 0, 0, false, false, false},
      {"Filtration.F201.DifferentialPressure", 0, 100, 0, 0, 0, false, false, false},
      {"Filtration.F201.Turbidity", 0, 100, 0, 0, 0, false, false, false},
      {"Filtration.F201.BackwashActive", 3, 0, 0, 0, 0, false, false, false},
      {"Filtration.F201.RunHours", 4, 1000, 0, 0, 0, false, false, false},
      {"Filtration.F202.DifferentialPressure", 0, 100, 0, 0, 0, false, false, false},
      {"Filtration.F202.Turbidity", 5, 0, 0, 0, 0x808C0000, false, false, false},
      {"Filtration.F202.BackwashActive", 3, 0, 0, 0, 0, false, false, false},
      {"Filtration.F202.RunHours", 4, 1000, 0, 0, 0, false, false, false},
      {"Dosing.ChlorineResidual", 0, 100, 0, 0, 0, false, false, true},
      {"Dosing.DosingSetpoint", 6, 0, 0, 0, 0, false, true, true},
      {"Dosing.PumpStroke", 0, 100, 0, 0, 0, false, false, true},
      {"Storage.T301.Level", 0, 100, 0, 0, 0, true, false, false},
      {"Storage.T301.Volume", 0, 100, 0, 0, 0, false, false, false},
      {"Devices.RTU7.OutletFlow", 5, 0, 0, 372000, 0x40900000, false, false, false},
      {"Devices.RTU7.OutletPressure", 5, 0, 0, 372000, 0x40900000, false, false, false},
      {"Devices.RTU7.Online", 5, 0, 0, 0, 0, false, false, false},
  };
  for (std::size_t i = 0; i < 26; ++i) {
    SCOPED_TRACE(tags[i].name);
    EXPECT_EQ(tags[i].name, rows[i].name);
    EXPECT_EQ(tags[i].generator.index(), rows[i].generator);
    EXPECT_EQ(tags[i].period_ms, rows[i].period);
    EXPECT_EQ(tags[i].source_lag_ms, rows[i].lag);
    EXPECT_EQ(tags[i].initial_age_ms, rows[i].age);
    EXPECT_EQ(tags[i].status, rows[i].status);
    EXPECT_EQ(tags[i].historizing, rows[i].historizing);
    EXPECT_EQ(tags[i].writable, rows[i].writable);
    EXPECT_EQ(tags[i].organized, rows[i].organized);
    EXPECT_EQ(tags[i].node_id, plant(rows[i].name));
  }
  // Position 19 is the dosing setpoint. Its limits are what the write test below runs into when
  // 2.5 is stored as 2.0 and 0.1 as 0.2.
  EXPECT_EQ(tags[19].write_limits, (std::pair{0.2, 2.0}));
  EXPECT_EQ(tags[0].parent, plant("Intake.P101"));
  // The namespace index is a parameter, so the same list serves a server in which the plant could
  // not get index 2.
  EXPECT_EQ(build_plant_tags(7)[0].node_id, plant("Intake.P101.Speed", 7));
}

TEST(SimTags, PushTagPeriodRule) {
  struct Case {
    TagGenerator generator;
    double min_sampling;
    std::int64_t period;
  };
  // Waves take the requested minimum but never go below 50 ms, and 51 stays 51 without being
  // rounded to a multiple of 50. NaN counts as no request and gives 50. The hour counter gets 1000
  // although 10 was asked for, and setpoints and constants get 0 because no step generates them.
  const Case cases[] = {
      {Wave{1, 1, 1, 0}, 0, 50},          {Wave{1, 1, 1, 0}, 50, 50},     {Wave{1, 1, 1, 0}, 51, 51},
      {PumpWave{0, 1, 1, 1, 0}, 100, 100}, {Wave{1, 1, 1, 0}, NAN, 50},    {Setpoint{1}, 0, 0},
      {Setpoint{1}, 100, 0},              {HourCounter{5}, 10, 1000},     {Constant{1}, 100, 0},
  };
  for (const auto& c : cases) {
    std::vector<PlantTag> tags;
    EXPECT_EQ(push_tag(tags, 2, "A", false, "b", TagValueType::Double, c.generator, c.min_sampling, std::nullopt, "")
                  .period_ms,
              c.period)
        << c.generator.index() << " " << c.min_sampling;
  }
}

// ---- Values

TEST(SimValues, NoiseAndValuesEqualThePythonFixture) {
  // The path is built from the source folder given at compile time, so the test does not depend on
  // the directory it is started in. If the file cannot be opened, the parse on the next line
  // throws and the test fails.
  std::ifstream in(std::string(KORVEL_SOURCE_DIR) + "/opc-engine/tests/fixtures/sim/values.json");
  const auto fixture = nlohmann::json::parse(in);
  const auto tags = build_plant_tags(2);
  PlantState running;
  // Only the first pump runs, as in a freshly built plant. The fixture's values for pump tags hold
  // for this state only.
  running.running = {true, false};
  std::size_t checked = 0;
  for (const auto& c : fixture.at("cases")) {
    const std::string node = c.at("node");
    // Stays null when the fixture names a node the tag list does not have; the check after the
    // loop then ends the test before the pointer is used.
    const PlantTag* tag = nullptr;
    for (const auto& t : tags)
      if (node_key_text(t.node_id) == node) tag = &t;
    ASSERT_NE(tag, nullptr) << node;
    const std::int64_t t = c.at("t");
    // The noise is compared bit for bit, while the value built on it may differ by a few units in
    // the last place. An exact match of the noise shows that its integer mixing is the same in
    // both languages; the value also goes through floating point functions that may round
    // differently.
    EXPECT_EQ(tag_noise(*tag, t), c.at("noise").get<double>()) << node << " at " << t;
    EXPECT_DOUBLE_EQ(tag_value_at(*tag, t, running), c.at("value").get<double>()) << node << " at " << t;
    ++checked;
  }
  // Guards against a fixture that has lost cases: with an empty list the loop would otherwise pass
  // without checking anything.
  EXPECT_EQ(checked, 28u);
  // In namespace 0 the key has no "ns=" part.
  EXPECT_EQ(node_key_text(NodeId(0, ua::String("X"))), "s=X");
}

TEST(SimValues, ConversionsAndPlantFlags) {
  const auto tags = build_plant_tags(2);
  PlantState stopped;
  // Neither pump is marked as running, so the speed must be exactly 0 at any time, without noise.
  stopped.start_ms = 0;
  EXPECT_EQ(tag_value_at(tags[0], 12345, stopped), 0.0) << "a stopped pump's speed";
  PlantState s;
  s.start_ms = 1000;
  // The two entries of each pair belong to the first and second pump or filter. The choice here is
  // crosswise, P102 runs and F201 is in backwash, so a mixed-up index would show in the checks
  // that follow.
  s.running = {false, true};
  s.backwash = {true, false};
  EXPECT_NE(tag_value_at(tags[5], 12345, s), 0.0);
  EXPECT_EQ(*tag_data_value(tags[8], 5, 5, s).value->get<bool>(), true);
  EXPECT_EQ(*tag_data_value(tags[12], 5, 5, s).value->get<bool>(), true);
  EXPECT_EQ(*tag_data_value(tags[16], 5, 5, s).value->get<bool>(), false);
  // The counter adds whole hours since the plant's start to its base. Here 7,199,999 ms have
  // passed, one short of two hours, so 18,342 becomes 18,343 and not 18,344.
  EXPECT_EQ(*tag_data_value(tags[13], 1000 + 2 * 3'600'000 - 1, 0, s).value->get<std::uint32_t>(), 18343u);
  // Time 0 lies one second before this state's start. The elapsed time is held at zero, so the
  // unsigned counter shows its base and does not go below it.
  EXPECT_EQ(*tag_data_value(tags[13], 0, 0, s).value->get<std::uint32_t>(), 18342u) << "no time before start";
  // The check is on the pointer: it is set only if the value was stored as a float, so this tests
  // the conversion to the tag's own type and not the number.
  EXPECT_TRUE(tag_data_value(tags[2], 5, 5, s).value->get<float>());
  EXPECT_EQ(*tag_data_value(tags[9], 5, 5, s).value->get<std::uint16_t>(), 0);
  // The two times are independent. The first one fixes the value and, less the tag's lag, the
  // source timestamp: 100,000 - 74,000 = 26,000 ms. The second one becomes the server timestamp as
  // it is.
  const auto d = tag_data_value(tags[0], 100'000, 200'000, s);
  EXPECT_EQ(d.source_timestamp, dt(100'000 - 74'000));
  EXPECT_EQ(d.server_timestamp, dt(200'000));
  EXPECT_EQ(tag_data_value(tags[15], 5, 5, s).status, bad_sensor_failure);
  // The multiplication to ticks saturates at the largest value instead of overflowing. The line
  // below fixes the other anchor, the Unix epoch on the protocol's time scale.
  EXPECT_EQ(unix_ms_to_date_time(std::numeric_limits<std::int64_t>::max()), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(unix_ms_to_date_time(0), 116444736000000000LL);
}

TEST(SimGenerate, ForceWritesEveryGeneratedTagWithOneTimestamp) {
  Plant p;
  Recorder r;
  const std::int64_t now = start_ms + 777;  // tick at start + 750
  p.step(now, true, &r);
  std::set<std::string> generated;
  // A forced step must cover each tag with a period and leave out those that change only through
  // calls and writes.
  for (const auto& tag : p.model().tags)
    if (tag.period_ms > 0) generated.insert(tag.name);
  EXPECT_EQ(r.names(), generated);
  // As the names already match, 13 reports for 13 tags mean that no tag was reported twice in one
  // step.
  EXPECT_EQ(r.seen.size(), 13u);
  const std::int64_t t = now / 50 * 50;
  // The node in the store must carry the same time as the report, so that a client reading the
  // value and one subscribed to it see the same sample.
  for (const auto& [id, v] : r.seen) {
    EXPECT_EQ(v.server_timestamp, dt(t));
    EXPECT_EQ(p.node(std::get<ua::String>(id.identifier).str())->value.server_timestamp, dt(t));
  }
}

TEST(SimGenerate, TheTickRule) {
  Plant p;
  Recorder whole, odd;
  // A whole second, five after the start, is a multiple of every period in use, 50, 100 and 1000
  // ms, so an unforced step here generates as much as a forced one.
  const std::int64_t second = (start_ms / 1000 + 5) * 1000;  // tick divisible by 20
  p.step(second, false, &whole);
  std::set<std::string> expected;
  for (const auto& tag : p.model().tags)
    if (tag.period_ms >= 50) expected.insert(tag.name);
  EXPECT_EQ(whole.names(), expected);
  EXPECT_TRUE(whole.names().contains("Filtration.F201.RunHours"));
  // 50 ms later the tick number is odd, and just the two motor currents with their 50 ms period
  // are due.
  p.step(second + 50, false, &odd);
  EXPECT_EQ(odd.names(), (std::set<std::string>{"Intake.P101.MotorCurrent", "Intake.P102.MotorCurrent"}));
  Recorder even;
  // On an even tick the 100 ms tags join in. Of the 13 generated tags, the two hour counters with
  // their period of 1000 ms are left out, which makes 11.
  p.step(second + 100, false, &even);
  EXPECT_EQ(even.seen.size(), 11u) << "50 and 100 ms tags, no hour counters";
}

TEST(SimGenerate, SensorFailureMarksOnlyTheF201Turbidity) {
  Plant p;
  // The fault is switched on the shared fault state after the plant was built; the step has to
  // look at it anew for the change to show.
  switch_sim_fault(*p.faults, SimulatorFault::SensorFailure, true, start_ms);
  p.step(start_ms + 1000, true);
  const auto first = p.value("Filtration.F201.Turbidity");
  EXPECT_EQ(first.status, bad_sensor_failure);
  p.step(start_ms + 1100, true);
  // The value is present and moving even though its status is bad, so a client must be able to
  // show both.
  EXPECT_NE(*p.value("Filtration.F201.Turbidity").value->get<double>(), *first.value->get<double>())
      << "the value keeps changing";
  EXPECT_EQ(p.value("Filtration.F201.DifferentialPressure").status, 0u);
  // Bad for another reason: this constant tag has the status from the tag list, with or without
  // the fault.
  EXPECT_EQ(p.value("Filtration.F202.Turbidity").status, bad_sensor_failure);
  EXPECT_EQ(p.value("Storage.T301.Level").status, 0u);
  // The rings are read under the history lock, as any reader beside the generation step has to do.
  std::shared_lock lock(p.model().history_mutex);
  for (const auto& [k, ring] : p.model().history) EXPECT_EQ(ring.back().status, 0u) << "history has no faults";
}

TEST(SimGenerate, FrozenTimestampsHoldTheSourceTimes) {
  Plant p;
  const std::int64_t f = start_ms + 2000;
  switch_sim_fault(*p.faults, SimulatorFault::FrozenTimestamps, true, f + 17);
  // The same rounding as in the fault state, written out here: the switch falls on a millisecond
  // count ending in 2,140, and the frozen tick ends in 2,100.
  const std::int64_t frozen = (f + 17) / 50 * 50;
  p.step(f + 5000, true);
  // The source lag still applies to the frozen time, so intake tags stand still 74 s behind the
  // others.
  EXPECT_EQ(p.value("Intake.P101.Speed").source_timestamp, dt(frozen - 74'000));
  EXPECT_EQ(p.value("Storage.T301.Level").source_timestamp, dt(frozen));
  // Only source times freeze. The server time goes on with each step, which is how a client can
  // notice the fault.
  EXPECT_EQ(p.value("Storage.T301.Level").server_timestamp, dt((f + 5000) / 50 * 50));
  // After the switch the source time jumps straight to the current tick; the frozen time leaves
  // nothing behind in the values.
  switch_sim_fault(*p.faults, SimulatorFault::FrozenTimestamps, false, f + 6000);
  p.step(f + 6000, true);
  EXPECT_EQ(p.value("Storage.T301.Level").source_timestamp, dt((f + 6000) / 50 * 50));
}

TEST(SimGenerate, BackwashEndsStampedWithTheStepsNow) {
  Plant p;
  ua::CallMethodRequest request;
  request.object_id = plant("Filtration.F201");
  request.method_id = plant("Filtration.F201.StartBackwash");
  // 120 is the shortest duration the method accepts, in seconds, so the backwash has to end
  // 120,000 ms after the call.
  request.input_arguments = ua::Array<ua::Variant>(
      {ua::Variant(BuiltinType::UInt16, std::uint16_t{120}), ua::Variant(BuiltinType::Boolean, false)});
  ua::CallMethodResult result;
  // The item only points at the request and the result, so both must outlive the call. The same
  // item is used again further down with the result cleared in place.
  ua::server::CallItem item{&request, &result};
  p.manager->call_items({}, std::span(&item, 1));
  ASSERT_EQ(result.status_code, status::Good);
  // The output is the backwash's running number. It grows with each accepted start, as the 4183 at
  // the end of the test shows.
  EXPECT_EQ(*result.output_arguments.at(0).get<std::uint32_t>(), 4182u);
  EXPECT_TRUE(*p.value("Filtration.F201.BackwashActive").value->get<bool>());
  // One millisecond before the end the flag must still be set. The two further milliseconds below
  // take the clock just past the end.
  p.clock->advance(119'999);
  p.step(p.clock->wall_ms(), false);
  EXPECT_TRUE(*p.value("Filtration.F201.BackwashActive").value->get<bool>());
  p.clock->advance(2);
  const std::int64_t now = p.clock->wall_ms() + 3;  // not a multiple of 50
  // The step is not forced and the flag has no period, so the change has to come from the check
  // for an ended backwash, which a step makes whatever its tick. It is stamped with the exact time
  // passed in, not with the tick below it.
  p.step(now, false);
  const auto ended = p.value("Filtration.F201.BackwashActive");
  EXPECT_FALSE(*ended.value->get<bool>());
  EXPECT_EQ(ended.server_timestamp, dt(now));
  // Cleared so that the checks see only what the second call writes. That this call is accepted
  // shows that the ended backwash no longer blocks a new one.
  result = {};
  p.manager->call_items({}, std::span(&item, 1));
  EXPECT_EQ(*result.output_arguments.at(0).get<std::uint32_t>(), 4183u);
}

TEST(SimGenerate, HistoryCatchUpIsBoundedToTheLastHour) {
  Plant p;
  // The history is keyed by a tag's position in the list; 21 is the tank level and 0 the speed of
  // P101. The reference is kept across the steps below, so it shows the ring as each step leaves
  // it.
  const auto& ring = p.model().history.at(21);
  ASSERT_EQ(ring.size(), 3600u);
  // One sample falls on each whole second, and 3,600 of them reach from this mark back to 3,599 s
  // before it, both ends included.
  const std::int64_t mark = start_ms / 1000 * 1000;
  EXPECT_EQ(ring.back().server_timestamp, dt(mark));
  EXPECT_EQ(ring.front().server_timestamp, dt(mark - 3'599'000));
  EXPECT_EQ(p.model().history.at(0).back().source_timestamp, dt(mark - 74'000));
  // One second on, one sample enters and the oldest leaves, so the size stays the same.
  p.step(mark + 1000, false);
  EXPECT_EQ(ring.size(), 3600u);
  EXPECT_EQ(ring.back().server_timestamp, dt(mark + 1000));
  // From the last sample at mark + 1 s to this time, 5,400 seconds have no sample. Only the last
  // 3,600 are made up, so a long pause costs a bounded amount of work.
  const std::int64_t later = mark + 90 * 60'000 + 1000;
  p.step(later + 20, false);
  EXPECT_EQ(ring.size(), 3600u);
  EXPECT_EQ(ring.front().server_timestamp, dt(later - 3'599'000)) << "exactly 3,600 new samples";
  EXPECT_EQ(ring.back().server_timestamp, dt(later));
  // No gap and no repeat across the ring: neighbours are one second, or 10,000,000 ticks, apart.
  for (std::size_t i = 1; i < ring.size(); ++i)
    ASSERT_EQ(*ring[i].server_timestamp - *ring[i - 1].server_timestamp, 10'000'000);
}

TEST(SimGenerate, ReturnsWithEveryLockFreeFromAnotherThread) {
  Plant p;
  // The step runs on a thread that has ended by the time the locks are tried. A lock it had kept
  // would still be held, and try_lock would fail here; trying from the thread that already owns a
  // standard mutex would be undefined.
  std::thread gui([&] { p.step(start_ms + 3000, true); });
  gui.join();
  EXPECT_TRUE(p.model().live_mutex.try_lock());
  p.model().live_mutex.unlock();
  EXPECT_TRUE(p.space().mutex.try_lock());
  p.space().mutex.unlock();
  EXPECT_TRUE(p.model().history_mutex.try_lock());
  p.model().history_mutex.unlock();
  EXPECT_EQ(p.value("Intake.P101.MotorCurrent").server_timestamp, dt((start_ms + 3000) / 50 * 50));
}

// ---- Alarms

std::uint64_t mix(std::uint64_t x) {
  // One step of the SplitMix64 generator. Unsigned arithmetic wraps by definition, so the result
  // is the same on each platform.
  x += 0x9E3779B97F4A7C15ULL;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
  return x ^ (x >> 31);
}

// Works out on its own the id the board should give for its seed, the clock's time when the board
// was made, and a running number from 1. Two mixed 64-bit words fill the 16 bytes, highest byte
// first: for i = 0 the shift is 56, for i = 7 it is 0. Written apart from the board's code so that
// a change there shows up as a failure here.
EventId expected_id(std::int64_t seed, std::uint64_t n) {
  EventId id{};
  const std::uint64_t a = mix(static_cast<std::uint64_t>(seed) ^ n);
  const std::uint64_t b = mix((n * 0xA24BAED4963EE407ULL) ^ static_cast<std::uint64_t>(seed));
  for (int i = 0; i < 8; ++i) {
    id[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(a >> (56 - 8 * i));
    id[static_cast<std::size_t>(8 + i)] = static_cast<std::uint8_t>(b >> (56 - 8 * i));
  }
  return id;
}

TEST(SimAlarms, BoardModes) {
  auto clock = std::make_shared<ManualClock>(start_ms);
  struct Case {
    AlarmMode mode;
    bool active;
    std::string_view message;
  };
  for (const Case& c : {Case{AlarmMode::AlwaysInactive, false, "Tank T-301 level back to normal: "},
                        Case{AlarmMode::AlwaysActive, true, "Tank T-301 level high: "}}) {
    auto board = new_alarm_board(c.mode, clock);
    // Rows are read under the board's mutex. The lock is declared after the board, so it is
    // released before the board can go away at the end of the round.
    std::lock_guard lock(board->mutex);
    const AlarmRow& level = board->rows.at(0);
    EXPECT_EQ(level.active, c.active);
    // An inactive level alarm starts with nothing left to do: acknowledged, confirmed and not
    // retained. An active one starts with all three the other way round.
    EXPECT_EQ(level.acked, !c.active);
    EXPECT_EQ(level.confirmed, !c.active);
    EXPECT_EQ(level.retain, c.active);
    EXPECT_TRUE(level.message.starts_with(c.message)) << level.message;
    const AlarmRow& comm = board->rows.at(1);
    EXPECT_TRUE(comm.active && comm.retain && !comm.acked && !comm.confirmed);
    // 372,000 ms is also the age of the last flow and pressure values of RTU-7 in the tag list;
    // alarm and values tell the same story only while both numbers agree.
    EXPECT_EQ(comm.time, dt(start_ms - 372'000));
    EXPECT_EQ(comm.message, "Remote RTU-7 communication lost (radio)");
    // The rows draw their numbers in order, 1 for the level and 2 for the communication loss, so a
    // further row placed before them would change both ids.
    EXPECT_EQ(level.event_id, expected_id(start_ms, 1));
    EXPECT_EQ(comm.event_id, expected_id(start_ms, 2));
  }
  EXPECT_FALSE(level_row_active(AlarmMode::FollowsLevel, 7.0));
  // The limit itself is still inactive; the smallest double above 7.0 already counts as high.
  EXPECT_TRUE(level_row_active(AlarmMode::FollowsLevel, std::nextafter(7.0, 8.0)));
  EXPECT_TRUE(level_row_active(AlarmMode::AlwaysActive, 1.0));
  // The message rounds to two decimals while the decision uses the full value, so a level just
  // above the limit can read as 7.00 m and still be high.
  EXPECT_EQ(level_message(true, 7.123), "Tank T-301 level high: 7.12 m (limit 7.00 m)");
  EXPECT_EQ(level_message(false, 6.9), "Tank T-301 level back to normal: 6.90 m");
  auto follows = new_alarm_board(AlarmMode::FollowsLevel, clock);
  PlantState at_start;
  at_start.start_ms = start_ms;
  // In this mode the starting state comes from the same wave that the level tag shows, taken at
  // the board's start, so alarm and value agree from the first moment.
  EXPECT_EQ(follows->rows.at(0).active, tag_value_at(follows->level_tag, start_ms, at_start) > 7.0);
}

TEST(SimAlarms, EventIdsDifferAcrossBoards) {
  auto a = new_alarm_board(AlarmMode::AlwaysInactive, std::make_shared<ManualClock>(start_ms));
  // One millisecond of difference in the start time is enough to change the seed, and with it the
  // ids under the same running number.
  auto b = new_alarm_board(AlarmMode::AlwaysInactive, std::make_shared<ManualClock>(start_ms + 1));
  EXPECT_NE(a->rows[0].event_id, b->rows[0].event_id);
  // The two rows have used numbers 1 and 2, so the next id is made from 3.
  EXPECT_EQ(next_event_id(*a), expected_id(start_ms, 3));
  EXPECT_NE(next_event_id(*a), next_event_id(*b));
}

// The text of a LocalizedText value, "<none>" for anything else.
std::string text_of(const ua::Variant& v) {
  // get returns null for another type. The placeholder lets a test tell a missing field from a
  // text that is there but empty.
  const auto* t = v.get<ua::LocalizedText>();
  return t ? t->text.str() : std::string("<none>");
}

// Builds what a client would put in an event filter's select list. Attribute 1 with an empty path
// asks for the condition's own node id, and 13 asks for the value of the field named by the path.
ua::SimpleAttributeOperand clause(std::uint32_t type, std::uint32_t attribute, std::vector<ua::QualifiedName> path) {
  ua::SimpleAttributeOperand c;
  c.type_definition_id = NodeId::numeric(type);
  c.attribute_id = attribute;
  c.browse_path = ua::Array<ua::QualifiedName>(std::move(path));
  return c;
}

TEST(SimAlarms, AlarmEventFieldsAndSelectClauses) {
  auto board = new_alarm_board(AlarmMode::AlwaysActive, std::make_shared<ManualClock>(start_ms));
  // Held over the event building as well: the rows are shared state, and alarm_event gets a
  // reference to one of them.
  std::lock_guard lock(board->mutex);
  // Set straight in the row, which keeps the method calls out of this test.
  board->rows[1].comment = "radio checked";
  const auto level = alarm_event(*board, board->rows[0]);
  const auto comm = alarm_event(*board, board->rows[1]);
  EXPECT_EQ(level->event_type(), NodeId::numeric(9482));
  EXPECT_EQ(comm->event_type(), NodeId::numeric(10637));
  EXPECT_EQ(*level->body().field("Severity")->get<std::uint16_t>(), 700);
  EXPECT_EQ(*comm->body().field("Severity")->get<std::uint16_t>(), 600);
  EXPECT_EQ(comm->body().field("SourceName")->get<ua::String>()->str(), "Remote RTU-7");
  EXPECT_EQ(*level->body().field("HighLimit")->get<double>(), 7.0);
  // A field the alarm's type does not have is absent from the body, not present with an empty
  // value.
  EXPECT_EQ(comm->body().field("HighLimit"), nullptr);
  EXPECT_EQ(comm->body().field("AckedState")->get<ua::LocalizedText>()->text.str(), "Unacknowledged");
  EXPECT_EQ(level->body().field("ActiveState")->get<ua::LocalizedText>()->text.str(), "Active");
  EXPECT_EQ(*comm->body().field("InputNode")->get<NodeId>(), plant("Devices.RTU7.OutletFlow"));
  // The event carries the time of the row's last change, 372 s before the start, not the time at
  // which the event was built.
  EXPECT_EQ(comm->event_time(), dt(start_ms - 372'000));

  const ua::QualifiedName comment_name{0, ua::String("Comment")};
  // ConditionId and Comment under ConditionType come from the record.
  EXPECT_EQ(*level->select_field(clause(2782, 1, {})).get<NodeId>(), plant("Storage.T301.LevelHigh"));
  EXPECT_EQ(*comm->select_field(clause(2782, 1, {})).get<NodeId>(), plant("Devices.RTU7.CommLoss"));
  // Kept in a variable because the pointer taken from it on the next line leads into it.
  const ua::Variant comment_value = comm->select_field(clause(2782, 13, {comment_name}));
  const auto* text = comment_value.get<ua::LocalizedText>();
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->text.str(), "radio checked");
  EXPECT_EQ(text->locale.str(), "");
  EXPECT_EQ(text_of(level->select_field(clause(2782, 13, {comment_name}))), "");
  // Under another type definition, or with another path, the body answers.
  EXPECT_TRUE(comm->select_field(clause(2915, 1, {})).is_null());
  EXPECT_EQ(text_of(comm->select_field(clause(2915, 13, {comment_name}))), "");
  // The path's namespace counts too: the same name in namespace 2 is not this field, and the
  // answer is a null value.
  EXPECT_EQ(comm->select_field(clause(2782, 13, {ua::QualifiedName{2, ua::String("Comment")}})).type,
            BuiltinType::Null);
  EXPECT_EQ(*comm->select_field(clause(2041, 13, {ua::QualifiedName{0, ua::String("Time")}})).get<std::int64_t>(),
            comm->event_time());
}

// A subscription of the calling session with event items, for ConditionRefresh.
class FakeRefresh final : public RefreshTarget {
 public:
  std::vector<std::uint32_t> items{7, 9};
  std::vector<std::pair<std::uint32_t, std::vector<NodeId>>> offered;
  std::vector<std::string> messages;
  // Knows one session and one subscription, 5, and checks the session first. The session id has to
  // match the one run_alarm_call puts in its context, or each refresh would fail before its
  // subscription is looked at.
  std::expected<std::vector<std::uint32_t>, ua::StatusCode> event_items(const NodeId& session,
                                                                        std::uint32_t subscription) override {
    if (session != NodeId(1, 42u)) return std::unexpected(status::BadSessionIdInvalid);
    if (subscription != 5) return std::unexpected(status::BadSubscriptionIdInvalid);
    return items;
  }
  // Keeps the event types per item, but the messages of all items in one flat list. With three
  // events per item, the messages at positions 0 to 2 belong to the first item.
  void offer(const NodeId&, std::uint32_t, std::uint32_t item,
             std::span<const std::shared_ptr<const ua::server::EventRecord>> events) override {
    std::vector<NodeId> types;
    for (const auto& e : events) {
      types.push_back(e->event_type());
      const auto m = e->select_field(clause(2041, 13, {ua::QualifiedName{0, ua::String("Message")}}));
      messages.push_back(text_of(m));
    }
    offered.emplace_back(item, types);
  }
};

class FakeEvents final : public ua::server::EventNotification {
 public:
  std::vector<std::pair<NodeId, std::shared_ptr<const ua::server::EventRecord>>> raised;
  // Shares ownership of the event, so a test can look at it after the call that raised it has
  // returned.
  void notify_event(const NodeId& emitting, std::shared_ptr<const ua::server::EventRecord> event) override {
    raised.emplace_back(emitting, std::move(event));
  }
  bool offer_to_subscription(const NodeId&, std::uint32_t, const ua::server::EventRecord&) override { return false; }
};

struct AlarmCall {
  ua::CallMethodRequest request;
  ua::CallMethodResult result;
};

// Runs one method call through the manager the way a server would, as a batch of one. The item
// points into the local record only for the length of the call. Either helper may be null when the
// method under test does not need it.
AlarmCall run_alarm_call(AlarmNodeManager& m, std::uint32_t method, NodeId object, std::vector<ua::Variant> in,
                         RefreshTarget* refresh, FakeEvents* events) {
  AlarmCall c;
  c.request.object_id = std::move(object);
  c.request.method_id = NodeId::numeric(method);
  c.request.input_arguments = ua::Array<ua::Variant>(std::move(in));
  ua::server::CallItem item{&c.request, &c.result};
  ua::server::RequestContext ctx;
  ctx.session_id = NodeId(1, 42u);
  // This key is what the board later shows as the user who acknowledged the alarm.
  ctx.user_key = "ANONYMOUS";
  m.call_items(ctx, std::span(&item, 1), refresh, events);
  return c;
}

ua::Variant uint32(std::uint32_t v) { return ua::Variant(BuiltinType::UInt32, v); }
// Event ids travel as a byte string, so the 16 bytes are copied out of the fixed array.
ua::Variant bytes(const EventId& id) {
  return ua::Variant(BuiltinType::ByteString, ua::ByteString(std::vector<std::uint8_t>(id.begin(), id.end())));
}
ua::Variant comment(std::string text) {
  return ua::Variant(BuiltinType::LocalizedText, ua::LocalizedText{ua::String("en"), ua::String(std::move(text))});
}

TEST(SimAlarmsManager, ConditionRefreshStatusesAndSequence) {
  auto board = new_alarm_board(AlarmMode::AlwaysInactive, std::make_shared<ManualClock>(start_ms));
  AlarmNodeManager m(board);
  // The manager answers for these four numeric ids of namespace 0. A string id with the same
  // digits is another node, as the check below shows.
  for (std::uint32_t n : {3875u, 9029u, 9111u, 9113u}) EXPECT_TRUE(m.owns_node(NodeId::numeric(n)));
  EXPECT_FALSE(m.owns_node(NodeId::numeric(2253)));
  EXPECT_FALSE(m.owns_node(NodeId(0, ua::String("3875"))));
  EXPECT_EQ(m.name(), "korvel-sim-alarms");
  FakeRefresh refresh;
  const NodeId server = NodeId::numeric(2253), condition = NodeId::numeric(2782);
  struct Case {
    NodeId object;
    std::vector<ua::Variant> in;
    ua::StatusCode status;
  };
  // The shape of the arguments is tested before anything is refreshed. A surplus argument gives
  // BadInvalidArgument here, whereas the acknowledge methods below answer BadTooManyArguments. The
  // signed 5 is refused because the type has to match exactly.
  const Case cases[] = {
      {server, {}, status::BadArgumentsMissing},
      {server, {ua::Variant(BuiltinType::Int32, std::int32_t{5})}, status::BadInvalidArgument},
      {server, {uint32(5), uint32(5)}, status::BadInvalidArgument},
      {plant("Storage.T301"), {uint32(5)}, status::BadNodeIdInvalid},
      {server, {uint32(6)}, status::BadSubscriptionIdInvalid},
  };
  for (const auto& c : cases) EXPECT_EQ(run_alarm_call(m, 3875, c.object, c.in, &refresh, nullptr).result.status_code, c.status);
  EXPECT_TRUE(refresh.offered.empty());

  // The call is accepted on the condition type as well as on the server object; the cases above
  // show another object refused.
  EXPECT_EQ(run_alarm_call(m, 3875, condition, {uint32(5)}, &refresh, nullptr).result.status_code, status::Good);
  // Two items, 7 and 9, and each is offered a start event, the retained conditions and an end
  // event. Only the communication loss is retained here, hence three events each.
  ASSERT_EQ(refresh.offered.size(), 2u) << "each event item gets the whole sequence";
  for (const auto& [item, types] : refresh.offered)
    EXPECT_EQ(types, (std::vector<NodeId>{NodeId::numeric(2787), NodeId::numeric(10637), NodeId::numeric(2788)}));
  EXPECT_EQ(refresh.messages.at(0), "ConditionRefresh started for subscription 5");
  EXPECT_EQ(refresh.messages.at(2), "ConditionRefresh finished: 1 retained conditions");

  // Without an event item there is nobody to send the conditions to, and the caller is told so
  // instead of getting an empty success.
  refresh.items.clear();
  EXPECT_EQ(run_alarm_call(m, 3875, server, {uint32(5)}, &refresh, nullptr).result.status_code, status::BadNothingToDo);
  // The Good is simply the result's starting value: the manager does not write to items it does
  // not handle.
  EXPECT_EQ(run_alarm_call(m, 1234, server, {uint32(5)}, &refresh, nullptr).result.status_code, status::Good)
      << "another method number is left untouched";
}

TEST(SimAlarmsManager, AcknowledgeConfirmAndComment) {
  auto clock = std::make_shared<ManualClock>(start_ms);
  auto board = new_alarm_board(AlarmMode::AlwaysInactive, clock);
  AlarmNodeManager m(board);
  FakeEvents events;
  const NodeId comm = plant("Devices.RTU7.CommLoss"), level = plant("Storage.T301.LevelHigh");
  // Takes the lock for the read only. It must not be called while the test itself holds the
  // board's mutex, because that mutex cannot be locked twice by one thread.
  auto id_of = [&](std::size_t row) {
    std::lock_guard lock(board->mutex);
    return board->rows[row].event_id;
  };
  struct Case {
    std::uint32_t method;
    NodeId object;
    std::vector<ua::Variant> in;
    ua::StatusCode status;
    std::vector<ua::StatusCode> arguments;
  };
  // The ids in this table are read once, before the first call, which works because a refused call
  // leaves the row and its id as they were. The cases go from the outside in: argument count,
  // argument types, the object, the event id, and last the state of the condition. An id of the
  // other row is unknown to this one, and a confirm before the acknowledge is an invalid state.
  const Case refusals[] = {
      {9111, comm, {bytes(id_of(1))}, status::BadArgumentsMissing, {}},
      {9111, comm, {bytes(id_of(1)), comment("a"), comment("b")}, status::BadTooManyArguments, {}},
      {9029, comm, {ua::Variant(BuiltinType::String, ua::String("x")), comment("a")}, status::BadInvalidArgument,
       {status::BadTypeMismatch, status::Good}},
      {9111, plant("Storage.T301"), {bytes(id_of(1)), comment("a")}, status::BadNodeIdUnknown, {}},
      {9111, comm, {bytes(id_of(0)), comment("a")}, status::BadEventIdUnknown, {}},
      {9113, comm, {bytes(id_of(1)), comment("a")}, status::BadInvalidState, {}},
      {9111, level, {bytes(id_of(0)), comment("a")}, status::BadConditionBranchAlreadyAcked, {}},
  };
  for (const auto& c : refusals) {
    const auto r = run_alarm_call(m, c.method, c.object, c.in, nullptr, &events).result;
    EXPECT_EQ(r.status_code, c.status);
    // Results per argument are given only when a type is wrong; in the other refusals the list
    // stays empty.
    EXPECT_EQ(std::vector<ua::StatusCode>(r.input_argument_results.begin(), r.input_argument_results.end()),
              c.arguments);
  }
  EXPECT_TRUE(events.raised.empty()) << "a refused call raises nothing";

  // Kept because the acknowledge gives the row a new id. Clients have to use the id from the
  // latest event, and the repeat with this old one further down must fail.
  const EventId before = id_of(1);
  // Moves the clock so that the row's new time can be told from its old one.
  clock->advance(1000);
  EXPECT_EQ(run_alarm_call(m, 9111, comm, {bytes(before), comment("seen")}, nullptr, &events).result.status_code,
            status::Good);
  {
    std::lock_guard lock(board->mutex);
    const AlarmRow& row = board->rows[1];
    // Acknowledged but not yet confirmed, and still active, so the condition has to stay in later
    // refreshes.
    EXPECT_TRUE(row.acked && row.retain && !row.confirmed);
    EXPECT_EQ(row.comment, "seen");
    EXPECT_EQ(row.client_user, "ANONYMOUS");
    EXPECT_NE(row.event_id, before);
    EXPECT_EQ(row.time, dt(start_ms + 1000));
  }
  ASSERT_EQ(events.raised.size(), 1u);
  // The event is raised at the device that has the problem, not at the condition node, so that a
  // client watching the device gets it.
  EXPECT_EQ(events.raised[0].first, plant("Devices.RTU7"));
  const auto& raised = *events.raised[0].second;
  EXPECT_EQ(text_of(raised.select_field(clause(2881, 13, {{0, ua::String("AckedState")}}))),
            "Acknowledged");
  EXPECT_EQ(text_of(raised.select_field(clause(2782, 13, {{0, ua::String("Comment")}}))),
            "seen");
  // The id is checked before the state: with the old id the answer is that the id is unknown, and
  // only the current id on the next call brings out that the alarm is already acknowledged.
  EXPECT_EQ(run_alarm_call(m, 9111, comm, {bytes(before), comment("again")}, nullptr, &events).result.status_code,
            status::BadEventIdUnknown) << "the EventId it saw before is stale";
  EXPECT_EQ(run_alarm_call(m, 9111, comm, {bytes(id_of(1)), comment("again")}, nullptr, &events).result.status_code,
            status::BadConditionBranchAlreadyAcked);
  EXPECT_EQ(run_alarm_call(m, 9113, comm, {bytes(id_of(1)), comment("ok")}, nullptr, &events).result.status_code,
            status::Good);
  EXPECT_EQ(run_alarm_call(m, 9113, comm, {bytes(id_of(1)), comment("ok")}, nullptr, &events).result.status_code,
            status::BadConditionBranchAlreadyConfirmed);

  // An inactive, acknowledged level row that is confirmed stops being retained, and a comment
  // keeps it so.
  {
    // The board's own starting state has this row confirmed, so the unconfirmed one is set by
    // hand. This scope releases the lock before the calls below, which read and change the same
    // rows.
    std::lock_guard lock(board->mutex);
    board->rows[0].confirmed = false;
    board->rows[0].retain = true;
  }
  EXPECT_EQ(run_alarm_call(m, 9113, level, {bytes(id_of(0)), comment("")}, nullptr, &events).result.status_code,
            status::Good);
  EXPECT_FALSE(board->rows[0].retain);
  // A comment changes the row and its text but must not bring back a condition that has nothing
  // left to do.
  EXPECT_EQ(run_alarm_call(m, 9029, level, {bytes(id_of(0)), comment("note")}, nullptr, &events).result.status_code,
            status::Good);
  EXPECT_FALSE(board->rows[0].retain);
  EXPECT_EQ(board->rows[0].comment, "note");
}

TEST(SimAlarmsManager, ARefreshWithoutASessionRecordIsRefused) {
  auto board = new_alarm_board(AlarmMode::AlwaysInactive, std::make_shared<ManualClock>(start_ms));
  AlarmNodeManager m(board);
  // A target made without a session record still exists as an object and answers with the refusal,
  // so the manager needs no special case for it.
  auto target = session_refresh_target(nullptr);
  EXPECT_EQ(run_alarm_call(m, 3875, NodeId::numeric(2253), {uint32(1)}, target.get(), nullptr).result.status_code,
            status::BadSessionIdInvalid);
  EXPECT_TRUE(m.claims_method(NodeId::numeric(9111)));
  EXPECT_FALSE(m.claims_method(NodeId::numeric(2782)));
}

TEST(SimAlarmsManager, RegistersTheConditionIdWithTheTypeTree) {
  auto board = new_alarm_board(AlarmMode::AlwaysInactive, std::make_shared<ManualClock>(start_ms));
  AlarmNodeManager m(board);
  ua::server::TypeTree types;
  // Registers where the condition's own id is found: the condition type with an empty path leads
  // to this property.
  m.init(types, {});
  EXPECT_EQ(types.find_property(NodeId::numeric(2782), {}), plant("ConditionId"));
}

// ---- Address space

TEST(SimAddressSpace, NinetyNodesAndTwentySixSignals) {
  Plant p;
  EXPECT_EQ(p.manager->node_count(), 90u);
  EXPECT_NE(logged().find("simulator address space built nodes=90 signals=26"), std::string::npos) << logged();
  EXPECT_EQ(p.namespaces.find(plant_namespace_uri), 2);
  EXPECT_EQ(p.namespaces.find(di_namespace_uri), 3);
  EXPECT_EQ(p.manager->name(), "korvel-sim");
  // Ownership goes by namespace alone, so a node that does not exist is still claimed. That lets
  // the manager give the answer for an unknown id in its own namespaces.
  for (const auto& id : {plant("Intake.P101"), plant("No.Such.Node"), NodeId(3, 5001u)}) EXPECT_TRUE(p.manager->owns_node(id));
  for (const auto& id : {NodeId::numeric(85), NodeId(1, 5u), NodeId(4, ua::String("Intake.P101"))})
    EXPECT_FALSE(p.manager->owns_node(id));
  const auto described = p.manager->namespaces_for_user({});
  ASSERT_EQ(described.size(), 2u);
  EXPECT_EQ(described[0].uri, plant_namespace_uri);
  EXPECT_EQ(described[1].index, 3);

  const auto* speed = p.node("Intake.P101.Speed");
  // The access level is a set of bits: 5 is 4 + 1, readable with history, and the 3 of the
  // setpoint below is 2 + 1, readable and writable. They follow from the historizing and writable
  // columns of the tag list.
  EXPECT_EQ(speed->access_level, 5);
  EXPECT_EQ(speed->type_definition(), NodeId::numeric(2368));
  EXPECT_EQ(p.node("Dosing.DosingSetpoint")->access_level, 3);
  EXPECT_EQ(p.node("Intake.P101.FaultCode")->type_definition(), NodeId::numeric(11238));
  EXPECT_EQ(p.node("Intake.P101.FaultCode.ValueAsText")->value.value->get<ua::LocalizedText>()->text.str(), "none");
  EXPECT_EQ(p.node("Intake.P101.Running")->value.server_timestamp, dt(start_ms - 10'800'000));
  // Age and lag add up: the flag was set three hours before the start, and its source time lies
  // another 74 s before that.
  EXPECT_EQ(p.node("Intake.P101.Running")->value.source_timestamp, dt(start_ms - 10'800'000 - 74'000));
  EXPECT_EQ(p.node("Devices.RTU7.OutletFlow")->value.status, 0x40900000u);
  EXPECT_EQ(p.node("Devices.RTU7.OutletFlow")->value.source_timestamp, dt(start_ms - 372'000));
  // At the start only P101 runs. The speed of P102 is exactly 0, while that of P101 lies within
  // its wave around 1462.
  EXPECT_EQ(*p.node("Intake.P102.Speed")->value.value->get<double>(), 0.0);
  EXPECT_NEAR(*p.node("Intake.P101.Speed")->value.value->get<double>(), 1462, 22);
  const auto* eu = p.node("Intake.P101.Speed.EngineeringUnits")->value.value->get<ua::ExtensionObject>();
  ASSERT_NE(eu, nullptr);
  EXPECT_EQ(eu->as<ua::EUInformation>()->unit_id, 5394509);
  // The unit id packs the code's characters into a number, 8 bits each: "M1" is 77 * 256 + 49 =
  // 19761. A third character shifts the others up once more, and an empty code gives 0.
  EXPECT_EQ(unit_id_of("M1"), 19761);
  EXPECT_EQ(unit_id_of("MQH"), 5067080);
  EXPECT_EQ(unit_id_of(""), 0);
  const auto* range = p.node("Dosing.DosingSetpoint.EURange")->value.value->get<ua::ExtensionObject>();
  // The range shown to clients reaches 5.0, wider than the write limit of 2.0, so a client that
  // trusts the range can still see its value clamped.
  EXPECT_EQ(range->as<ua::Range>()->high, 5.0);
  EXPECT_EQ(p.node("Filtration.F201.StartBackwash.InputArguments")->array_dimensions,
            (std::vector<std::uint32_t>{2}));
  // A method without inputs has no argument node at all, rather than one with an empty list.
  EXPECT_EQ(p.node("Intake.P101.Start.InputArguments"), nullptr);
  EXPECT_EQ(p.node("Storage.T301.LevelHigh")->type_definition(), NodeId::numeric(9482));
  // Dots in an id do not imply a parent of that name: the device below exists, but "Devices" on
  // its own is no node.
  EXPECT_EQ(p.node("Devices"), nullptr);
}

TEST(SimAddressSpace, PlantUriAlreadyAtFour) {
  const std::size_t before = logged().size();
  ua::server::NamespaceTable table("urn:korvel:simulator");
  // Two foreign entries fill indexes 2 and 3 before the plant is built, and the plant's own name
  // already stands at 4. The builder has to use that entry and not add a second one.
  table.set(2, "urn:other:a");
  table.set(3, "urn:other:b");
  table.set(4, plant_namespace_uri);
  auto shared = std::make_shared<ua::server::SharedNodeStore>();
  ua::server::NodeStore& space = shared->store;
  auto clock = std::make_shared<ManualClock>(start_ms);
  auto board = new_alarm_board(AlarmMode::AlwaysInactive, clock);
  auto build = populate_plant_address_space(table, space, opc::sim_faults_from_mask(0), board, clock);
  // Only what was logged since the start of this test, as earlier plants write to the same file.
  const std::string lines = logged().substr(before);
  EXPECT_NE(lines.find("simulator: the plant namespace is not at its usual index; the alarms' ids are wrong ns=4"),
            std::string::npos)
      << lines;
  EXPECT_NE(space.find(plant("Intake.P101", 4)), nullptr);
  EXPECT_EQ(space.find(plant("Intake.P101", 2)), nullptr);
  EXPECT_NE(space.find(plant("Storage.T301.LevelHigh", 2)), nullptr) << "conditions keep namespace 2";
  EXPECT_EQ(build.model->tags[0].node_id, plant("Intake.P101.Speed", 4));
  PlantNodeManager m(std::move(build), shared);
  EXPECT_TRUE(m.namespaces_for_user({}).at(0).index == 2);
  // Ownership follows the index found in the table, not the usual 2, even though the conditions
  // are still stored there.
  EXPECT_FALSE(m.owns_node(plant("x", 2)));
  EXPECT_TRUE(m.owns_node(plant("x", 4)));
}

TEST(SimAddressSpace, ARefusedNodeIsLoggedAndNotCounted) {
  const std::size_t before = logged().size();
  ua::server::NamespaceTable table("urn:korvel:simulator");
  ua::server::NodeStore space;
  // A node of another class already has the id of a plant tag, so the insertion of the tag is
  // refused. The builder goes on, and the total of 90 drops by one.
  ua::server::Node taken;
  taken.id = plant("Storage.T301.Level");
  taken.node_class = ua::NodeClass::Object;
  space.insert(taken);
  auto clock = std::make_shared<ManualClock>(start_ms);
  // No alarm board is given here, and building works without one.
  auto build = populate_plant_address_space(table, space, opc::sim_faults_from_mask(0), nullptr, clock);
  EXPECT_EQ(build.node_count, 89u);
  EXPECT_NE(logged().substr(before).find("simulator: node was not inserted node=ns=2;s=Storage.T301.Level"),
            std::string::npos);
  EXPECT_NE(space.find(plant("Storage.T301.Level.EURange")), nullptr) << "its properties are still attempted";
}

// ---- Calls

TEST(SimCalls, StartStopAndBackwashTable) {
  Plant p;
  struct Case {
    std::string_view object, method;
    std::vector<ua::Variant> in;
    ua::StatusCode status;
    std::vector<ua::StatusCode> arguments;
  };
  auto u16 = [](std::uint16_t v) { return ua::Variant(BuiltinType::UInt16, v); };
  auto boolean = [](bool v) { return ua::Variant(BuiltinType::Boolean, v); };
  // The rows run in order on one plant, so later ones depend on earlier ones. The first start
  // changes P102 and the second finds it running, yet both succeed. Durations of 119 and 901 miss
  // the range by one. The backwash that is accepted has 900 as a signed integer, so number types
  // are converted. The rows after it meet a running backwash: both arguments read Good and the
  // call is refused all the same, while the duration of 2 is still reported as out of range.
  const Case cases[] = {
      {"Intake.P102", "Intake.P102.Start", {}, status::Good, {}},
      {"Intake.P102", "Intake.P102.Start", {}, status::Good, {}},
      {"Intake.P101", "Intake.P101.Start", {u16(1)}, status::BadTooManyArguments, {}},
      {"Filtration.F201", "Intake.P101.Start", {}, status::BadMethodInvalid, {}},
      {"Intake.P101", "Intake.P101.Nothing", {}, status::BadMethodInvalid, {}},
      {"Filtration.F201", "Filtration.F201.StartBackwash", {u16(120)}, status::BadArgumentsMissing, {}},
      {"Filtration.F201", "Filtration.F201.StartBackwash", {u16(119), boolean(false)}, status::BadInvalidArgument,
       {status::BadOutOfRange, status::Good}},
      {"Filtration.F201", "Filtration.F201.StartBackwash", {u16(901), boolean(false)}, status::BadInvalidArgument,
       {status::BadOutOfRange, status::Good}},
      {"Filtration.F201", "Filtration.F201.StartBackwash",
       {ua::Variant(BuiltinType::String, ua::String("soon")), boolean(true)}, status::BadInvalidArgument,
       {status::BadTypeMismatch, status::Good}},
      {"Filtration.F201", "Filtration.F201.StartBackwash", {u16(300), ua::Variant(BuiltinType::String, ua::String("maybe"))},
       status::BadInvalidArgument, {status::Good, status::BadTypeMismatch}},
      {"Filtration.F201", "Filtration.F201.StartBackwash",
       {ua::Variant(BuiltinType::Int32, std::int32_t{900}), boolean(true)}, status::Good, {}},
      {"Filtration.F202", "Filtration.F202.StartBackwash", {u16(200), boolean(false)}, status::BadInvalidArgument,
       {status::Good, status::Good}},
      {"Filtration.F201", "Filtration.F201.StartBackwash", {u16(200), boolean(false)}, status::BadInvalidArgument,
       {status::Good, status::Good}},
      {"Filtration.F202", "Filtration.F202.StartBackwash", {u16(2), boolean(false)}, status::BadInvalidArgument,
       {status::BadOutOfRange, status::Good}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.method));
    ua::CallMethodRequest request;
    request.object_id = plant(c.object);
    request.method_id = plant(c.method);
    request.input_arguments = ua::Array<ua::Variant>(c.in);
    ua::CallMethodResult result;
    ua::server::CallItem item{&request, &result};
    p.manager->call_items({}, std::span(&item, 1));
    // Each call starts with a fresh result, so nothing from the previous row can satisfy these
    // checks.
    EXPECT_EQ(result.status_code, c.status);
    EXPECT_EQ(std::vector<ua::StatusCode>(result.input_argument_results.begin(), result.input_argument_results.end()),
              c.arguments);
  }
  const auto running = p.value("Intake.P102.Running");
  EXPECT_TRUE(*running.value->get<bool>());
  EXPECT_EQ(*running.server_timestamp - *running.source_timestamp, 74'000 * 10'000LL);
  std::lock_guard lock(p.model().live_mutex);
  // The first backwash takes 4182, so 4183 is the number waiting for the next one; refused calls
  // must not use any up.
  EXPECT_EQ(p.model().live.backwash_sequence, 4183u) << "only the one started backwash used a number";
}

TEST(SimCalls, StopTakesThePumpWavesToZero) {
  Plant p;
  ua::CallMethodRequest request;
  request.object_id = plant("Intake.P101");
  request.method_id = plant("Intake.P101.Stop");
  ua::CallMethodResult result;
  ua::server::CallItem item{&request, &result};
  p.manager->call_items({}, std::span(&item, 1));
  EXPECT_EQ(result.status_code, status::Good);
  EXPECT_TRUE(result.output_arguments.empty());
  // The stop itself only changes the pump's flag; the waves show it at the next step. The speed is
  // stored as a double and the current as a float, so each is read with its own type.
  p.step(start_ms + 1000, true);
  EXPECT_EQ(*p.value("Intake.P101.Speed").value->get<double>(), 0.0);
  EXPECT_EQ(*p.value("Intake.P101.MotorCurrent").value->get<float>(), 0.0f);
}

TEST(SimCalls, FrozenTimestampsReachCallsButNotWrites) {
  Plant p;
  // The fault's time is rounded down to the tick, and the clock then moves on by five seconds, so
  // a frozen and a current time cannot be confused below.
  const std::int64_t frozen = (start_ms + 1000) / 50 * 50;
  switch_sim_fault(*p.faults, SimulatorFault::FrozenTimestamps, true, start_ms + 1000);
  p.clock->advance(5000);
  ua::CallMethodRequest request;
  request.object_id = plant("Intake.P102");
  request.method_id = plant("Intake.P102.Start");
  ua::CallMethodResult result;
  ua::server::CallItem call{&request, &result};
  p.manager->call_items({}, std::span(&call, 1));
  ASSERT_EQ(result.status_code, status::Good);
  EXPECT_EQ(p.value("Intake.P102.Running").source_timestamp, dt(frozen - 74'000)) << "a call goes through the faults";
  ua::WriteValue w;
  w.node_id = plant("Dosing.DosingSetpoint");
  w.attribute_id = 13;
  w.value.value = ua::Variant(BuiltinType::Double, 1.0);
  ua::StatusCode written = 0;
  ua::server::WriteItem item{&w, &written};
  // Goes through the write function directly and without a notifier check. The dosing setpoint has
  // no lag, so its source time should equal the clock's time exactly.
  write_plant_values(*p.manager, {}, std::span(&item, 1));
  ASSERT_EQ(written, status::Good);
  EXPECT_EQ(p.value("Dosing.DosingSetpoint").source_timestamp, dt(p.clock->wall_ms())) << "a write does not";
}

// ---- Writes

TEST(SimWrites, SetpointsOnlyClampedAndUnconverted) {
  Plant p;
  p.clock->advance(5000);
  const std::int64_t now = p.clock->wall_ms();
  auto dbl = [](double v) { return ua::Variant(BuiltinType::Double, v); };
  struct Case {
    std::string_view node;
    std::uint32_t attribute;
    std::optional<ua::Variant> value;
    ua::String range;
    ua::StatusCode status;
    // What the node must hold after the row, not what the row wrote. A refused write therefore
    // expects the value left by an earlier one.
    std::optional<double> stored;
  };
  const double inf = std::numeric_limits<double>::infinity();
  // The rows build on each other. With limits 0.2 to 2.0, values outside are stored at the nearer
  // limit and reported as clamped, infinity included, while NaN has no nearer limit and is
  // refused. The speed setpoints have no limits, so infinity is stored as it is. Unlike method
  // arguments, written values are not converted: a float or an integer is a type mismatch for a
  // double.
  const Case cases[] = {
      {"Dosing.DosingSetpoint", 13, dbl(1.5), {}, status::Good, 1.5},
      {"Dosing.DosingSetpoint", 13, dbl(2.5), {}, good_clamped, 2.0},
      {"Dosing.DosingSetpoint", 13, dbl(0.1), {}, good_clamped, 0.2},
      {"Dosing.DosingSetpoint", 13, dbl(2.0), {}, status::Good, 2.0},
      {"Dosing.DosingSetpoint", 13, dbl(inf), {}, good_clamped, 2.0},
      {"Dosing.DosingSetpoint", 13, dbl(std::nan("")), {}, status::BadOutOfRange, 2.0},
      {"Intake.P101.SpeedSetpoint", 13, dbl(inf), {}, status::Good, inf},
      {"Intake.P102.SpeedSetpoint", 13, dbl(3000.0), {}, status::Good, 3000.0},
      {"Intake.P102.SpeedSetpoint", 13, ua::Variant(BuiltinType::Float, 1.0f), {}, status::BadTypeMismatch, 3000.0},
      {"Intake.P102.SpeedSetpoint", 13, ua::Variant(BuiltinType::Int32, std::int32_t{1}), {}, status::BadTypeMismatch,
       3000.0},
      {"Intake.P102.SpeedSetpoint", 13, dbl(1.0), ua::String("0"), status::BadIndexRangeInvalid, 3000.0},
      {"Intake.P102.SpeedSetpoint", 13, std::nullopt, {}, status::BadTypeMismatch, 3000.0},
      {"Intake.P102.SpeedSetpoint", 4, ua::Variant(BuiltinType::LocalizedText, ua::LocalizedText{}), {},
       status::BadNotWritable, std::nullopt},
      {"Intake.P101.Speed", 13, dbl(1.0), {}, status::BadUserAccessDenied, std::nullopt},
      {"Dosing.DosingSetpoint.EURange", 13, dbl(1.0), {}, status::BadUserAccessDenied, std::nullopt},
      {"No.Such.Node", 13, dbl(1.0), {}, status::BadNodeIdUnknown, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.node) + " " + std::to_string(c.attribute));
    ua::WriteValue w;
    w.node_id = plant(c.node);
    w.attribute_id = c.attribute;
    w.index_range = c.range;
    // Left out when the row has no value, which makes the write request carry none.
    if (c.value) w.value.value = *c.value;
    ua::StatusCode result = 0;
    ua::server::WriteItem item{&w, &result};
    write_plant_values(*p.manager, {}, std::span(&item, 1));
    EXPECT_EQ(result, c.status);
    if (c.stored) {
      EXPECT_EQ(*p.value(c.node).value->get<double>(), *c.stored);
    }
  }
  // The refused rows after 3000.0 must not have touched the timestamps either. The setpoint is an
  // intake tag, so its source time trails by 74 s, while the one for dosing does not.
  const auto stored = p.value("Intake.P102.SpeedSetpoint");
  EXPECT_EQ(stored.server_timestamp, dt(now));
  EXPECT_EQ(stored.source_timestamp, dt(now - 74'000));
  EXPECT_EQ(p.value("Dosing.DosingSetpoint").source_timestamp, dt(now));
}

// ---- History

struct HistoryRead {
  std::vector<ua::DataValue> values;
  ua::StatusCode status = 0;
  // Set when more values are waiting. Passing it back with the same request continues the read;
  // null means that the read is complete.
  std::shared_ptr<ua::server::HistoryCursor> next;
};

HistoryRead raw(const PlantModel& model, std::string_view node, ua::DateTime start, ua::DateTime end, std::uint32_t n,
                std::shared_ptr<ua::server::HistoryCursor> cursor = nullptr,
                ua::TimestampsToReturn ts = ua::TimestampsToReturn::Both) {
  ua::ReadRawModifiedDetails d;
  d.start_time = start;
  d.end_time = end;
  d.num_values_per_node = n;
  ua::HistoryReadValueId id;
  id.node_id = plant(node);
  ua::HistoryReadResult result;
  // The cursor goes in through the item, and the one for the following page comes back in the
  // item's last member.
  ua::server::HistoryItem item{&id, &result, std::move(cursor), nullptr};
  read_raw_history(model, d, ts, std::span(&item, 1));
  HistoryRead out;
  out.status = result.status_code;
  out.next = item.next;
  // Null when the result has no history data, in which case the list of values simply stays empty.
  if (const auto* data = result.history_data.as<ua::HistoryData>())
    out.values.assign(data->data_values.begin(), data->data_values.end());
  return out;
}

TEST(SimHistory, RawPagesBoundsAndDirections) {
  Plant p;
  const auto& model = p.model();
  const std::int64_t mark = start_ms / 1000 * 1000;
  const ua::DateTime newest = dt(mark), oldest = dt(mark - 3'599'000);
  // The whole ring, 0 and 20000 both meaning 10000.
  for (std::uint32_t n : {0u, 20000u}) {
    // A forward read leaves its end out, so the end is set one tick past the newest sample to
    // include it. The start lies a second before the oldest one and adds nothing.
    const auto all = raw(model, "Storage.T301.Level", dt(mark - 3'600'000), newest + 1, n);
    EXPECT_EQ(all.values.size(), 3600u);
    EXPECT_FALSE(all.next);
    EXPECT_EQ(all.values.front().source_timestamp, oldest);
  }
  // 250 values at 100 a page: 100, 100, 50, no repeat or gap.
  const ua::DateTime from = dt(mark - 1'000'000), to = dt(mark - 750'000);
  std::vector<ua::DateTime> seen;
  std::shared_ptr<ua::server::HistoryCursor> cursor;
  std::vector<std::size_t> pages;
  do {
    auto page = raw(model, "Storage.T301.Level", from, to, 100, cursor);
    pages.push_back(page.values.size());
    for (const auto& v : page.values) seen.push_back(*v.source_timestamp);
    // The loop ends at the first page without a cursor. The limit of five pages keeps a cursor
    // that never runs out from hanging the test.
    cursor = page.next;
  } while (cursor && pages.size() < 5);
  EXPECT_EQ(pages, (std::vector<std::size_t>{100, 100, 50}));
  ASSERT_EQ(seen.size(), 250u);
  // The window is 250 s long and holds one sample a second, so value i must lie exactly i seconds
  // after the start, across the page borders too.
  for (std::size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], from + static_cast<ua::DateTime>(i) * 10'000'000);
  // Reverse: (end, start] newest first, and its pages go on to older values.
  auto back = raw(model, "Storage.T301.Level", to, from, 100);
  // The later time is the start here and is included. The page then reaches 99 s back, and the
  // next one goes on at 100 s.
  EXPECT_EQ(back.values.front().source_timestamp, to);
  EXPECT_EQ(back.values.back().source_timestamp, to - 99 * 10'000'000LL);
  auto older = raw(model, "Storage.T301.Level", to, from, 100, back.next);
  EXPECT_EQ(older.values.front().source_timestamp, to - 100 * 10'000'000LL);
  // Only endTime: newest first from endTime, inclusive.
  auto only_end = raw(model, "Storage.T301.Level", 0, to, 3);
  ASSERT_EQ(only_end.values.size(), 3u);
  EXPECT_EQ(only_end.values[0].source_timestamp, to);
  EXPECT_EQ(only_end.values[2].source_timestamp, to - 2 * 10'000'000LL);
  // P101's speed trails by 74 s: nothing newer.
  auto speed = raw(model, "Intake.P101.Speed", dt(mark - 73'000), dt(mark + 1), 0);
  // History is searched by source time. The newest speed sample is stamped 74 s before the mark
  // and the window begins 73 s before it, so the answer is a good status with no data.
  EXPECT_EQ(speed.status, status::GoodNoData);
  EXPECT_TRUE(speed.values.empty());
  // Equal times make an empty range, which is valid. Leaving out both times, as in the next line,
  // is not.
  EXPECT_EQ(raw(model, "Storage.T301.Level", from, from, 0).status, status::GoodNoData);
  EXPECT_EQ(raw(model, "Storage.T301.Level", 0, 0, 0).status, status::BadInvalidArgument);
  EXPECT_EQ(raw(model, "Intake.P102.Speed", from, to, 0).status, status::BadHistoryOperationUnsupported);
  EXPECT_EQ(raw(model, "Dosing.DosingSetpoint", from, to, 0).status, status::BadHistoryOperationUnsupported);
  // A cursor of a type the plant did not make must be refused as an invalid continuation point and
  // not read as if it were its own.
  struct Foreign : ua::server::HistoryCursor {};
  EXPECT_EQ(raw(model, "Storage.T301.Level", from, to, 0, std::make_shared<Foreign>()).status,
            status::BadContinuationPointInvalid);
  // Timestamps the client did not ask for are taken out of the returned copies; the ring keeps
  // both.
  auto sourced = raw(model, "Storage.T301.Level", from, to, 1, nullptr, ua::TimestampsToReturn::Source);
  EXPECT_FALSE(sourced.values[0].server_timestamp);
  auto neither = raw(model, "Storage.T301.Level", from, to, 1, nullptr, ua::TimestampsToReturn::Neither);
  EXPECT_FALSE(neither.values[0].source_timestamp || neither.values[0].server_timestamp);
}

HistoryRead processed(const PlantModel& model, std::string_view node, ua::DateTime start, ua::DateTime end,
                      double interval, std::vector<NodeId> aggregates) {
  // Works like raw above, but has no cursor: a processed read returns all its intervals at once.
  ua::ReadProcessedDetails d;
  d.start_time = start;
  d.end_time = end;
  d.processing_interval = interval;
  d.aggregate_type = ua::Array<NodeId>(std::move(aggregates));
  ua::HistoryReadValueId id;
  id.node_id = plant(node);
  ua::HistoryReadResult result;
  ua::server::HistoryItem item{&id, &result, nullptr, nullptr};
  read_processed_history(model, d, ua::TimestampsToReturn::Both, std::span(&item, 1));
  HistoryRead out;
  out.status = result.status_code;
  if (const auto* data = result.history_data.as<ua::HistoryData>())
    out.values.assign(data->data_values.begin(), data->data_values.end());
  return out;
}

TEST(SimHistory, ProcessedAggregates) {
  Plant p;
  const auto& model = p.model();
  const auto& ring = model.history.at(21);
  const std::int64_t mark = start_ms / 1000 * 1000;
  // 600 seconds in intervals of 60 s make ten intervals with 60 samples each, well inside the
  // ring.
  const ua::DateTime from = dt(mark - 1'800'000), to = dt(mark - 1'200'000);
  const auto average = processed(model, "Storage.T301.Level", from, to, 60000, {NodeId::numeric(2342)});
  ASSERT_EQ(average.status, status::Good);
  ASSERT_EQ(average.values.size(), 10u);
  for (std::size_t i = 0; i < 10; ++i) {
    // Repeats the average by hand over the same half-open intervals, start included and end left
    // out. 600,000,000 ticks are 60 s.
    double sum = 0;
    for (const auto& v : ring)
      if (*v.source_timestamp >= from + static_cast<ua::DateTime>(i) * 600'000'000 &&
          *v.source_timestamp < from + static_cast<ua::DateTime>(i + 1) * 600'000'000)
        sum += *v.value->get<double>();
    EXPECT_DOUBLE_EQ(*average.values[i].value->get<double>(), sum / 60);
    // The low bits of the status tell how the value came about: 1 for a calculated value, 2 for an
    // interpolated one, and a further 4 when the interval is only partly covered.
    EXPECT_EQ(average.values[i].status, 0x00000001u);
    EXPECT_EQ(average.values[i].source_timestamp, from + static_cast<ua::DateTime>(i) * 600'000'000);
  }
  const auto count = processed(model, "Storage.T301.Level", from, to, 60000, {NodeId::numeric(2352)});
  for (const auto& v : count.values) EXPECT_EQ(*v.value->get<std::int32_t>(), 60);
  // Before the oldest value: partial, then no data at all.
  const ua::DateTime oldest = *ring.front().source_timestamp;
  // The one interval begins 30 s before the oldest sample and ends 30 s after it, so half of it
  // has data: 4 + 1 = 5.
  const auto edge = processed(model, "Storage.T301.Level", oldest - 30 * 10'000'000LL, oldest + 30 * 10'000'000LL,
                              60000, {NodeId::numeric(2346)});
  EXPECT_EQ(edge.values.at(0).status, 0x00000005u);
  const auto empty = processed(model, "Storage.T301.Level", oldest - 120 * 10'000'000LL, oldest - 60 * 10'000'000LL,
                               60000, {NodeId::numeric(2342)});
  // A bad status for no data, with the bit for a calculated value kept; the interpolated case
  // below ends in 2 instead.
  EXPECT_EQ(empty.values.at(0).status, 0x809B0001u);
  EXPECT_FALSE(empty.values.at(0).value);
  // Interpolative between two samples and before the oldest one.
  const ua::DateTime half = *ring[10].source_timestamp + 5'000'000;
  // The value belongs to the start of the interval, here exactly halfway between samples 10 and
  // 11, so it must be their mean.
  const auto inter = processed(model, "Storage.T301.Level", half, half + 10'000'000, 1000, {NodeId::numeric(2341)});
  EXPECT_EQ(inter.values.at(0).status, 0x00000002u);
  EXPECT_DOUBLE_EQ(*inter.values[0].value->get<double>(),
                   (*ring[10].value->get<double>() + *ring[11].value->get<double>()) / 2);
  // Starting a single tick before the oldest sample is enough to fail, because nothing earlier is
  // there to interpolate from.
  EXPECT_EQ(processed(model, "Storage.T301.Level", oldest - 1, oldest + 10, 0, {NodeId::numeric(2341)}).values.at(0).status,
            0x809B0002u);
  // One interval for an interval not above 0; a positive one must be at least a tick long.
  struct IntervalCase {
    ua::DateTime end;
    double interval;
    ua::StatusCode status;
    std::size_t intervals;
  };
  // Intervals are given in milliseconds, and a tick is 0.0001 ms. Anything positive below that is
  // refused. Above it the fraction is cut off: 0.00019 ms is 1.9 ticks and becomes 1, so five
  // ticks give five intervals, where rounding up to 2 would give three. NaN is not above 0 and
  // therefore means one interval.
  const IntervalCase interval_cases[] = {
      {to, 0, status::Good, 1},
      {to, -5, status::Good, 1},
      {to, std::numeric_limits<double>::quiet_NaN(), status::Good, 1},
      {to, 0.00001, status::BadInvalidArgument, 0},
      {to, 0.0000999, status::BadInvalidArgument, 0},
      {from + 5, 0.00011, status::Good, 5},
      {from + 5, 0.00019, status::Good, 5},
  };
  for (const IntervalCase& c : interval_cases) {
    const auto r = processed(model, "Storage.T301.Level", from, c.end, c.interval, {NodeId::numeric(2352)});
    EXPECT_EQ(r.status, c.status) << c.interval;
    EXPECT_EQ(r.values.size(), c.intervals) << c.interval;
  }
  const ua::DateTime hour = 3'600 * 10'000'000LL;
  // An hour in steps of 360 ms makes exactly 10,000 intervals, the most that is allowed here.
  // Steps of 100 ms would make 36,000 and are refused.
  EXPECT_EQ(processed(model, "Storage.T301.Level", to - hour, to, 360, {NodeId::numeric(2347)}).values.size(), 10000u);
  EXPECT_EQ(processed(model, "Storage.T301.Level", to - hour, to, 100, {NodeId::numeric(2347)}).status,
            status::BadTooManyOperations);
  // An interval far longer than the range (it saturates at the largest tick count) is one
  // interval ending at endTime, as a zero one is.
  for (const double huge : {1e15, 1e300, std::numeric_limits<double>::infinity()}) {
    const auto one = processed(model, "Storage.T301.Level", from, to, huge, {NodeId::numeric(2352)});
    ASSERT_EQ(one.status, status::Good) << huge;
    ASSERT_EQ(one.values.size(), 1u) << huge;
    EXPECT_EQ(one.values[0].status, 0x00000001u) << huge;
    // The range from start to end holds 600 samples, and the single interval must count them all
    // and not be marked as partial.
    EXPECT_EQ(*one.values[0].value->get<std::int32_t>(), 600) << huge;
  }
  // A client's startTime may be any Int64, far before 1601 too: the range is measured exactly,
  // never wrapped, and an interval saturated at the largest Int64 splits a wider range in two.
  const ua::DateTime earliest = std::numeric_limits<ua::DateTime>::min() + 1;
  std::int32_t before_to = 0;
  // Counted from the ring and not written as a number: the samples from 3,599 s to 1,201 s before
  // the mark, 2,399 in all.
  for (const auto& v : ring) before_to += *v.source_timestamp < to ? 1 : 0;
  struct FarCase {
    ua::DateTime start, end;
    double interval;
    ua::StatusCode status;
    std::size_t intervals;
    ua::StatusCode last_status;  // of the last interval
    std::int32_t count;          // its Count, when it holds samples
  };
  // 1e15 ms would be 1e19 ticks, more than an Int64 holds, so the interval stops at the largest
  // value. From the earliest time to the end the range is wider than that and needs a second
  // interval, which holds the samples. From minus 2 to the power of 62 it fits in one. The first
  // row has a normal interval and would need far too many of them; the last has a tiny range long
  // before any sample.
  const FarCase far_cases[] = {
      {earliest, to, 60000, status::BadTooManyOperations, 0, 0, 0},
      {earliest, to, 1e15, status::Good, 2, 0x00000005u, before_to},
      {-(ua::DateTime{1} << 62), to, 1e15, status::Good, 1, 0x00000005u, before_to},
      {earliest, earliest + 10, 1e15, status::Good, 1, 0x809B0001u, 0},
  };
  for (const FarCase& c : far_cases) {
    const auto far = processed(model, "Storage.T301.Level", c.start, c.end, c.interval, {NodeId::numeric(2352)});
    ASSERT_EQ(far.status, c.status) << c.start << " " << c.interval;
    ASSERT_EQ(far.values.size(), c.intervals) << c.start << " " << c.interval;
    // A refused read has no values, and the checks below look at the last one.
    if (c.intervals == 0) continue;
    // Intervals before the last end long before the first sample, so each must say that it has no
    // data.
    for (std::size_t i = 0; i + 1 < far.values.size(); ++i) EXPECT_EQ(far.values[i].status, 0x809B0001u);
    EXPECT_EQ(far.values.back().status, c.last_status) << c.start;
    // Interpolative finds no sample before the interval; TimeAverage weighs the ring's values.
    const auto inter = processed(model, "Storage.T301.Level", c.start, c.end, c.interval, {NodeId::numeric(2341)});
    EXPECT_EQ(inter.values.back().status, 0x809B0002u);
    // An interval without samples has no value to read, so these checks are left out for it.
    if (c.count > 0) {
      EXPECT_EQ(*far.values.back().value->get<std::int32_t>(), c.count);
      const auto mean = processed(model, "Storage.T301.Level", c.start, c.end, c.interval, {NodeId::numeric(2343)});
      // The empty ages before the first sample must not pull the average towards zero: it stays
      // near the usual level of the tank.
      EXPECT_NEAR(*mean.values.back().value->get<double>(), 7.05, 0.3);
    }
  }
  // Refusals.
  EXPECT_EQ(processed(model, "Storage.T301.Level", from, to, 60000, {NodeId::numeric(2344)}).status,
            status::BadAggregateNotSupported);
  // One aggregate is expected for the one node that is read; none and two are refused with the
  // same status.
  EXPECT_EQ(processed(model, "Storage.T301.Level", from, to, 60000, {}).status, 0x80D40000u);
  EXPECT_EQ(processed(model, "Storage.T301.Level", from, to, 60000, {NodeId::numeric(2342), NodeId::numeric(2342)}).status,
            0x80D40000u);
  // Unlike a raw read, a processed one does not run backwards, and it does not accept a missing
  // end either, as the next check shows.
  EXPECT_EQ(processed(model, "Storage.T301.Level", to, from, 60000, {NodeId::numeric(2342)}).status,
            status::BadInvalidArgument);
  EXPECT_EQ(processed(model, "Storage.T301.Level", from, 0, 60000, {NodeId::numeric(2342)}).status,
            status::BadInvalidArgument);
  EXPECT_EQ(processed(model, "Storage.T301.Volume", from, to, 60000, {NodeId::numeric(2342)}).status,
            status::BadHistoryOperationUnsupported);
  // TimeAverage of a stepped series over whole seconds equals the mean of its samples.
  const auto time_average = processed(model, "Storage.T301.Level", from, to, 60000, {NodeId::numeric(2343)});
  // Compared with a tolerance, since weighing by time and taking the plain mean add the same
  // samples up in different ways.
  EXPECT_NEAR(*time_average.values[3].value->get<double>(), *average.values[3].value->get<double>(), 0.01);
}

}  // namespace
