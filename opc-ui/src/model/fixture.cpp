/*
 * Builds a complete model of sample connections, subscriptions, alarms, notices, certificates and
 * recordings without an engine. build_fixture_model fills each connection from shared defaults,
 * sorts them by site, and then derives the notices and certificates from the finished list, so
 * that step has to come last. Times are offsets from fixed constants and the trends are computed
 * sine curves, so the same variant gives the same model on each run. Several texts repeat numbers
 * set elsewhere in the data, and both places have to be changed together.
 */
#include "model/fixture.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "korv/text/durations.hpp"
#include "opc/codec/status_codes.hpp"
#include "model/live_connection.hpp"
#include "model/live_model_build.hpp"
#include "model/texts.hpp"
#include "model/text/value_text.hpp"
#include "store/profile.hpp"
#include "model/text/login_text.hpp"

namespace opc::ui {
namespace {

using W = WireValue;

// First in each namespace list below, since OPC UA reserves index 0 for the standard namespace.
constexpr std::string_view standard_uri = "http://opcfoundation.org/UA/";
// Fourth in the list of the "wtp" connection, so its index is 3, the one intake_items gives to
// "DeviceSet".
constexpr std::string_view di_uri = "http://opcfoundation.org/UA/DI/";
// The top bit marks a Bad status; fixture_notices tests for it.
constexpr std::uint32_t bad_sensor_failure = 0x808C0000u;
// The top two bits are 01, the Uncertain range. intake_items also uses this exact value to decide
// which row gets a last-change age.
constexpr std::uint32_t uncertain_last_usable = 0x40900000u;

// Copies the views into strings of its own, so the list does not depend on the lifetime of the
// arguments.
std::shared_ptr<const std::vector<std::string>> shared_text_list(std::initializer_list<std::string_view> texts) {
  std::vector<std::string> out;
  for (auto t : texts) out.emplace_back(t);
  return std::make_shared<const std::vector<std::string>>(std::move(out));
}

// Sets what the connections have in common; the caller overrides what differs.
LiveConnection fixture_connection(std::string id, std::string name, std::string initials, std::uint64_t site,
                                  std::uint32_t color, std::string url, std::string host, std::uint16_t port) {
  LiveConnection c;
  c.id = std::move(id);
  c.name = std::move(name);
  c.initials = std::move(initials);
  c.site = site;
  c.color = color;
  c.endpoint_url = std::move(url);
  c.host = std::move(host);
  c.port = port;
  // The state code and the connected flag are separate: only "wtp" and "hist" raise the flag
  // later, while "lab" and "uasim" keep this state with the flag down. fixture_notices goes by the
  // state.
  c.state = StateCode::Connected;
  c.state_label = "Running";
  c.connected = false;
  c.policy = "Basic256Sha256";
  c.security_mode = 2;
  c.confirm_writes = true;
  c.read_back = true;
  // The shared pointers get empty objects instead of staying null, so a reader can dereference
  // them on a connection that has nothing to show.
  c.namespaces = std::make_shared<const std::vector<std::string>>();
  c.session = std::make_shared<const SessionInfo>();
  c.alarms = std::make_shared<const AlarmSnapshot>();
  c.node_index = std::make_shared<const NodeIndex>();
  c.node_details = std::make_shared<NodeDetails>();
  return c;
}

// Makes a row with a one-step browse path, current timestamps and no trend. A missing value is
// allowed, as the alarm subscription's item shows.
SubscriptionRow fixture_item(const History& empty, std::uint32_t handle, NodeId node, std::string display,
                             std::optional<VariantValue> value, std::string unit, std::optional<std::string> device) {
  SubscriptionRow row;
  row.handle = handle;
  // Must come before the two moves below, because it reads both the display name and the node's
  // namespace index.
  row.browse_path = {NodeName{display, node.namespace_index}};
  row.node = std::move(node);
  row.display_name = std::move(display);
  row.unit = std::move(unit);
  row.caption = std::move(device);
  row.value = std::move(value);
  row.source_ms = fixture_now_ms;
  row.server_ms = fixture_now_ms;
  row.requested_sampling_ms = 250;
  row.granted_sampling_ms = 250;
  row.decimals = 1;
  // Shares the caller's one empty list, so the pointer is set although there are no samples.
  row.history = empty;
  return row;
}

// Decides which intake rows get a computed trend. A Boolean, a string or a value that is not a
// scalar gives none, while a UInt16 of 0 still counts as a number. A row with another numeric type
// needs a case here to get its curve.
std::optional<double> numeric(const VariantValue& value) {
  const WireValue* scalar = value.as_scalar();
  if (scalar == nullptr) return std::nullopt;
  switch (scalar->tag()) {
    case W::UInt16: return std::get<W::UInt16>(scalar->v);
    case W::UInt32: return std::get<W::UInt32>(scalar->v);
    case W::Float: return std::get<W::Float>(scalar->v);
    case W::Double: return std::get<W::Double>(scalar->v);
    default: return std::nullopt;
  }
}

// One line of the intake table. A null device or note means that there is none, but description
// and unit are assigned to the row unchecked, so an absent one is written as an empty string, not
// as null.
struct IntakeItem {
  const char* node;
  std::vector<const char*> path;
  const char* display;
  const char* description;
  VariantValue value;
  const char* unit;
  const char* device;
  const char* note;
  std::uint8_t decimals;
  bool writable;
  // How long before fixture_now_ms the server stamped the value.
  std::int64_t age_ms;
  // Source time minus server time; negative when the source clock is behind.
  std::int64_t source_offset_ms;
  std::uint32_t revised_sampling;
  std::uint32_t status;
};

VariantValue dbl(double v) { return VariantValue::scalar(W::make<W::Double>(v)); }

// Expands the table into rows, deriving the timestamps, the clock skew and two minutes of trend
// from each entry. The table's order fixes the handles, so inserting an entry renumbers those
// after it and changes their curves.
std::vector<SubscriptionRow> intake_items(const History& empty) {
  const std::vector<IntakeItem> items = {
      {"Intake.P101.Speed", {"Plant", "Intake", "P101", "Speed"}, "Speed", "Shaft speed from the drive.",
       dbl(1461.2898), "r/min", "Pump P-101", nullptr, 0, false, 0, -74000, 250, 0},
      {"Intake.P101.MotorCurrent", {"Plant", "Intake", "P101", "MotorCurrent"}, "MotorCurrent", "",
       VariantValue::scalar(W::make<W::Float>(21.1f)), "A", "Pump P-101", nullptr, 1, false, 0, -74000, 250, 0},
      {"Intake.P101.Running", {"Plant", "Intake", "P101", "Running"}, "Running", "",
       VariantValue::scalar(W::make<W::Boolean>(true)), "", "Pump P-101", nullptr, 0, false, 10800000, -74000, 250, 0},
      {"Intake.P101.FaultCode", {"Plant", "Intake", "P101", "FaultCode"}, "FaultCode", "",
       VariantValue::scalar(W::make<W::UInt16>(std::uint16_t{0})), "", "Pump P-101", "none", 0, false, 0, -74000, 250,
       0},
      {"Intake.P101.SpeedSetpoint", {"Plant", "Intake", "P101", "SpeedSetpoint"}, "SpeedSetpoint",
       "Speed setpoint sent to the drive.", dbl(1460.0), "r/min", "Pump P-101", nullptr, 0, true, 0, -74000, 250, 0},
      {"Filtration.F201.DifferentialPressure", {"Plant", "Filtration", "F201", "DifferentialPressure"},
       "DifferentialPressure", "", dbl(38.3), "kPa", "Filter F-201", nullptr, 1, false, 0, 0, 250, 0},
      {"Filtration.F201.Turbidity", {"Plant", "Filtration", "F201", "Turbidity"}, "Turbidity", "", dbl(0.13), "NTU",
       "Filter F-201", nullptr, 2, false, 0, 0, 250, 0},
      {"Filtration.F202.Turbidity", {"Plant", "Filtration", "F202", "Turbidity"}, "Turbidity", "", dbl(0.0), "NTU",
       "Filter F-202", nullptr, 2, false, 0, 0, 250, bad_sensor_failure},
      {"Dosing.ChlorineResidual", {"Plant", "Dosing", "ChlorineResidual"}, "ChlorineResidual",
       "Free chlorine after the contact tank.", dbl(0.86), "mg/L", nullptr, nullptr, 2, false, 0, 0, 250, 0},
      {"Dosing.DosingSetpoint", {"Plant", "Dosing", "DosingSetpoint"}, "DosingSetpoint",
       "Chlorine dosing setpoint. The controller limits it to 0.2\u20132.0 mg/L.", dbl(1.2), "mg/L", nullptr, nullptr, 2,
       true, 0, 0, 250, 0},
      {"Storage.T301.Level", {"Plant", "Storage", "T301", "Level"}, "Level", "Treated water level, radar.", dbl(7.2),
       "m", "Tank T-301", nullptr, 2, false, 0, 0, 250, 0},
      {"Devices.RTU7.OutletFlow", {"DeviceSet", "RTU7", "OutletFlow"}, "OutletFlow", "Read through the radio gateway.",
       dbl(412.6), "m\u00b3/h", "Remote RTU-7", nullptr, 1, false, 372000, 0, 1000, uncertain_last_usable},
  };
  std::vector<SubscriptionRow> rows;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const IntakeItem& it = items[i];
    // Counts from 1 and serves as the handle as well as the seed for the curve's period and phase.
    const std::uint32_t k = static_cast<std::uint32_t>(i + 1);
    SubscriptionRow row;
    row.handle = k;
    row.node = NodeId::string(2, it.node);
    BrowsePath path;
    for (const char* name : it.path) {
      // Just the "DeviceSet" step belongs to namespace 3; the steps below it and the node id
      // itself stay in namespace 2.
      path.push_back(NodeName{std::string(name), std::string_view(name) == "DeviceSet" ? std::uint16_t{3}
                                                                                        : std::uint16_t{2}});
    }
    row.browse_path = std::move(path);
    row.display_name = it.display;
    row.description = it.description;
    row.unit = it.unit;
    if (it.device != nullptr) row.caption = it.device;
    if (it.note != nullptr) row.value_label = it.note;
    row.value = it.value;
    // The pump speed has age 0 and offset -74000, so its server time is now and its source time 74
    // s earlier. The outlet flow has age 372000 and offset 0, so both of its times lie 6 min 12 s
    // back.
    row.server_ms = fixture_now_ms - it.age_ms;
    row.source_ms = row.server_ms + it.source_offset_ms;
    // Left unset for equal clocks, so that a skew is present just where there is one to show.
    if (it.source_offset_ms != 0) row.clock_skew_ms = it.source_offset_ms;
    row.requested_sampling_ms = 250;
    row.granted_sampling_ms = it.revised_sampling;
    row.status = it.status;
    row.decimals = it.decimals;
    row.writable = it.writable;
    // fixture_notices reads this age for its "No update for" text.
    if (it.status == uncertain_last_usable) row.gateway_last_change_ms = it.age_ms;
    if (auto v = numeric(it.value)) {
      auto history = std::make_shared<std::vector<Sample>>();
      history->reserve(120);
      // Gives 9 to 21 depending on the handle: handle 1 gets 12, handle 5 gets 9. It divides the
      // sample number inside the sine, so one full wave lasts 2π times as many seconds, about 75
      // for handle 1.
      const double period = 9.0 + 3.0 * static_cast<double>(k % 5);
      // Four percent of the value, so 7.2 swings by 0.288. Values up to 1 in size get a fixed
      // 0.05, which gives even a value of 0 a visible curve.
      const double amplitude = std::fabs(*v) > 1 ? 0.04 * std::fabs(*v) : 0.05;
      for (int p = 0; p < 120; ++p) {
        // One sample a second, oldest first: the first is 119 s before the row's server time and
        // the last falls exactly on it. The handle shifts the phase so that the curves do not run
        // in step.
        history->push_back({row.server_ms - (119 - p) * 1000,
                            *v + amplitude * std::sin(static_cast<double>(p) / period + static_cast<double>(k))});
      }
      row.history = std::move(history);
    } else {
      // Needed for the size call below, which dereferences the pointer in both cases.
      row.history = empty;
    }
    row.history_count = row.history->size();
    rows.push_back(std::move(row));
  }
  return rows;
}

// Takes the requested and the granted publishing interval separately, so a subscription can show a
// revision, as "Fast trend" does with 100 and 250 ms. The events flag is left to the caller.
SubscriptionModel fixture_subscription(std::string name, std::uint32_t id, std::uint32_t requested,
                                       std::uint32_t revised, std::vector<SubscriptionRow> rows) {
  SubscriptionModel sub;
  sub.name = std::move(name);
  sub.id = id;
  sub.publishing_ms = requested;
  sub.revised_publishing_ms = revised;
  sub.rows = std::move(rows);
  sub.live = false;
  return sub;
}

// Expects lower-case hexadecimal digits and does not check them. Two digits make a byte, so "7f"
// becomes 7 * 16 + 15 = 127, and a single digit left at the end is dropped.
ByteString hex_bytes(std::string_view hex) {
  ByteString out;
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    auto nibble = [](char c) { return static_cast<std::uint8_t>(c <= '9' ? c - '0' : c - 'a' + 10); };
    bytes.push_back(static_cast<std::uint8_t>(nibble(hex[i]) << 4 | nibble(hex[i + 1])));
  }
  out = std::move(bytes);
  return out;
}

// Builds the part that the conditions share; input node, limit, comment and user are added by the
// caller where they apply.
ConditionRow fixture_condition(std::string_view path, std::string source, std::string_view source_path,
                               std::string type, std::uint16_t severity, bool active, bool acked, std::int64_t time,
                               std::string message, std::string_view event_id) {
  ConditionRow row;
  row.source_name = std::move(source);
  row.type_name = std::move(type);
  row.message = std::move(message);
  row.severity = severity;
  row.time = time;
  row.source_node = "ns=2;s=" + std::string(source_path);
  // The condition's name is the last step of its path: "Storage.T301.LevelHigh" gives "LevelHigh".
  // A path without a dot is used whole.
  const auto dot = path.rfind('.');
  row.condition_name = std::string(dot == std::string_view::npos ? path : path.substr(dot + 1));
  row.condition_id = NodeId::string(2, std::string(path));
  row.event_id = hex_bytes(event_id);
  row.active = active ? TriState::True : TriState::False;
  row.acknowledged = acked ? TriState::True : TriState::False;
  row.confirmed = TriState::False;
  return row;
}

// Builds the alarm page's data for the "wtp" connection: the retained conditions and the event log
// that led to them. The counts are written by hand and have to follow the lists below.
std::shared_ptr<const AlarmSnapshot> wtp_alarms() {
  auto a = std::make_shared<AlarmSnapshot>();
  const std::int64_t base = fixture_alarm_base_ms;
  // The id and the 1000 ms intervals match the "Alarms" subscription that build_fixture_model adds
  // to the same connection.
  a->subscription_id = 3;
  a->subscription_state.kind = EventSubscriptionState::Active;
  a->requested_ms = 1000;
  a->revised_ms = 1000;
  a->notifier_name = "Server";
  a->notifier = "i=2253";
  a->refresh_state.kind = AlarmRefreshState::Done;
  // Equals the number of conditions listed below and the count in the log's "ConditionRefresh
  // finished" message.
  a->refresh_state.count = 4;
  // Equals the number of entries in the log below.
  a->event_total = 9;
  a->event_bound = 2000;
  a->event_types = {event_type_name(NodeId::numeric(0, 2915)), event_type_name(NodeId::numeric(0, 2787)),
                    event_type_name(NodeId::numeric(0, 2788))};
  // Taken from the shared field table, so the clauses follow it when it changes.
  for (const auto& name : event_field_names()) {
    a->select_clauses.push_back({std::string(name.field), std::string(name.defined_by), std::nullopt});
  }

  ConditionRow level = fixture_condition("Storage.T301.LevelHigh", "Tank T-301", "Storage.T301",
                                         "ExclusiveLevelAlarmType", 700, true, false, base + 7599000,
                                         "Tank T-301 level high: 7.21 m (limit 7.00 m)", "7f3c19a2e84b0d51");
  level.input_node = "ns=2;s=Storage.T301.Level";
  // Repeats the 7.00 m limit that the message quotes.
  level.high_limit = 7.0;
  // No longer active but not acknowledged, so it stays in the list. Together with the tank level
  // it makes the two unacknowledged alarms that build_fixture_model sets as a number.
  ConditionRow current = fixture_condition("Intake.P101.CurrentHigh", "Pump P-101", "Intake.P101",
                                           "ExclusiveLevelAlarmType", 500, false, false, base + 6480000,
                                           "Pump P-101 motor current high returned to normal (24.1 A)",
                                           "c41e07b9925af380");
  ConditionRow sensor = fixture_condition("Filtration.F202.TurbiditySensor", "Filter F-202", "Filtration.F202",
                                          "OffNormalAlarmType", 800, true, true, base,
                                          "Filter F-202 turbidity sensor failure", "0a9d5b6e2f17c834");
  sensor.comment = "Instrument tech called";
  sensor.client_user_id = "operator.k";
  ConditionRow comm = fixture_condition("Devices.RTU7.CommLoss", "Remote RTU-7", "Devices.RTU7",
                                        "OffNormalAlarmType", 600, true, true, base + 7668000,
                                        "Remote RTU-7 communication lost (radio)", "51e8a04c7bd23f96");
  comm.client_user_id = "operator.k";
  a->conditions = {level, current, sensor, comm};

  // The offset is in milliseconds after the alarm base time, the same scale the conditions above
  // use, so a condition and its log entry can carry the same moment.
  auto event = [&](std::int64_t offset, std::uint16_t severity, const char* source, const char* type,
                   const char* message, const char* state, EventKind kind) {
    EventRow row;
    row.time = base + offset;
    row.severity = severity;
    row.source = source;
    row.type = type;
    row.message = message;
    row.state = state;
    row.kind = kind;
    return std::make_shared<const EventRow>(std::move(row));
  };
  std::vector<std::shared_ptr<const EventRow>> log = {
      event(7668000, 600, "Remote RTU-7", "OffNormalAlarmType", "Remote RTU-7 communication lost (radio)",
            "Active \u00b7 Unacked", EventKind::Condition),
      event(7700000, 600, "Remote RTU-7", "OffNormalAlarmType", "Remote RTU-7 communication lost (radio)",
            "Active \u00b7 Acked by operator.k", EventKind::Condition),
      event(7599000, 700, "Tank T-301", "ExclusiveLevelAlarmType", "Tank T-301 level high: 7.21 m (limit 7.00 m)",
            "Active \u00b7 Unacked", EventKind::Condition),
      event(6480000, 500, "Pump P-101", "ExclusiveLevelAlarmType",
            "Pump P-101 motor current high returned to normal (24.1 A)", "Inactive \u00b7 Unacked",
            EventKind::Condition),
      event(6180000, 500, "Pump P-101", "ExclusiveLevelAlarmType",
            "Pump P-101 motor current high: 26.8 A (limit 26.0 A)", "Active \u00b7 Unacked", EventKind::Condition),
      event(5580900, 1, "Server", "RefreshEndEventType", "ConditionRefresh finished: 4 retained conditions", "",
            EventKind::RefreshEnd),
      event(5580500, 1, "Server", "RefreshStartEventType", "ConditionRefresh started for subscription 3", "",
            EventKind::RefreshStart),
      event(4920000, 300, "Dosing", "AuditWriteUpdateEventType",
            "DosingSetpoint written 1.10 \u2192 1.20 mg/L by CN=ops-laptop-03", "", EventKind::Event),
      event(0, 800, "Filter F-202", "OffNormalAlarmType", "Filter F-202 turbidity sensor failure",
            "Active \u00b7 Unacked", EventKind::Condition),
  };
  // Puts the newest first. The list above is not quite in that order: the acknowledgement at
  // 7700000 is written after the loss at 7668000 and moves ahead of it here.
  std::stable_sort(log.begin(), log.end(), [](const auto& x, const auto& y) { return x->time > y->time; });
  a->events = std::move(log);
  return a;
}

// Names the server in certificate subjects. Notices and certificate rows both use it, which keeps
// their "CN=" texts equal; an id without a name of its own falls back to the host.
std::string server_name(const LiveConnection& c) {
  if (c.id == "gw2") return "edge-gw-l2";
  if (c.id == "lab") return "lab-plc-1";
  if (c.id == "uasim") return "Korvel simulator";
  return c.host;
}

// Derives the notices in two steps: a connection that could not open gives one error and nothing
// more, a running one gives notices from its rows and then some fixed ones by id. The page in each
// notice is where it leads.
std::vector<ConnectionNotice> fixture_notices(const std::vector<LiveConnection>& connections) {
  std::vector<ConnectionNotice> out;
  for (const LiveConnection& c : connections) {
    const Page server = ServerPage{c.id};
    auto add = [&](std::string title, std::string source, std::string text, Page page, korv::Severity kind) {
      out.push_back({std::move(title), std::move(source), std::move(text), c.id, std::move(page), kind});
    };
    if (c.state == StateCode::Untrusted) {
      add("Server certificate not trusted", "CN=" + server_name(c), "Review the thumbprint before trusting it", server,
          korv::Severity::error);
    } else if (c.state == StateCode::Rejected) {
      add("Server rejected this client's certificate", fmt::format("{}:{}", c.host, c.port),
          "ERR Bad_SecurityChecksFailed on OpenSecureChannel", server, korv::Severity::error);
    } else if (c.state == StateCode::LoginRefused) {
      // Formats the name through login_text like other logins, then lowers the ASCII letters;
      // bytes outside A to Z, such as those of UTF-8 characters, stay as they are.
      std::string login = login_text(Login{UserNameLogin{c.login_text}});
      for (char& ch : login) ch = ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch;
      add("User token rejected", login, "ActivateSession: Bad_IdentityTokenRejected", server, korv::Severity::error);
    }
    // Tests the state and not the connected flag, otherwise the notice for "lab" further down
    // would never be added.
    if (c.state != StateCode::Connected) continue;
    // Limits a connection to one notice for uncertain values, whereas each row with a bad status
    // gets its own.
    bool uncertain_given = false;
    for (const SubscriptionModel& sub : c.subscriptions) {
      // The item of an event subscription stands for a notifier and has no value to report on.
      if (sub.events) continue;
      for (const SubscriptionRow& row : sub.rows) {
        const std::string source = row.caption ? *row.caption + " \u00b7 " + row.display_name : row.display_name;
        const Page page = SubscriptionPage{c.id, sub.id};
        // Bad has to be tested first, since its codes are also above 0x40000000. After it, the
        // second test catches just the uncertain ones: 0x808C0000 stops here, 0x40900000 goes on.
        if ((row.status & 0x80000000u) != 0) {
          add(status_code_text(row.status), source,
              std::string(status_code_description(row.status).value_or(std::string_view())), page,
              korv::Severity::warning);
        } else if (row.status >= 0x40000000u && !uncertain_given) {
          uncertain_given = true;
          add(status_code_text(row.status), source, "No update for " + korv::age_text(row.gateway_last_change_ms.value_or(0)), page,
              korv::Severity::warning);
        }
      }
    }
    // The texts repeat facts set elsewhere: the 100 and 250 ms of "Fast trend", the 74 s skew of
    // the pump rows, the level alarm's severity of 700 and the 23 days in fixture_certificates. A
    // change there needs one here.
    if (c.id == "wtp") {
      // At 50 ms sampling and 250 ms publishing five samples arrive per cycle, and a queue of four
      // loses one of them.
      add("Queue overflow", "Fast trend \u00b7 MotorCurrent",
          "Sampled every 50 ms, published every 250 ms, queue 4: one sample in five dropped", SubscriptionPage{"wtp", 2},
          korv::Severity::warning);
      add(fmt::format("{} unacknowledged alarms", c.unacked), "Alarms & events",
          "Highest severity 700: Tank T-301 level high", AlarmsPage{"wtp"}, korv::Severity::warning);
      add("Publishing interval revised", "Fast trend", "Requested 100 ms, the server granted 250 ms",
          SubscriptionPage{"wtp", 2}, korv::Severity::info);
      add("Source clock 74 s behind the server", "Pump P-101, P-102", "SourceTimestamp lags ServerTimestamp by 74.0 s",
          SubscriptionPage{"wtp", 1}, korv::Severity::info);
      add("Server certificate expires in 23 days", "CN=" + server_name(c), "Valid to 2026-11-05", CertificatesPage{},
          korv::Severity::info);
    }
    if (c.id == "lab") {
      add("Session timeout revised to 5 min", "Lab PLC", "Requested 60 min; reconnect after 5 min idle", server,
          korv::Severity::info);
    }
  }
  // Puts the graver notices first. Being stable, the sort keeps equal ones in the order of the
  // connections, which is why these are sorted by site beforehand.
  std::stable_sort(out.begin(), out.end(),
                   [](const ConnectionNotice& a, const ConnectionNotice& b) { return korv::graver(a.severity, b.severity); });
  return out;
}

// Lists the client's own certificate first, then those of untrusted servers, the trusted ones and
// the issuer. Rows for servers are tied to connections by id.
std::vector<CertificateRow> fixture_certificates(const std::vector<LiveConnection>& connections) {
  std::vector<CertificateRow> rows;
  rows.push_back({"CN=Korvel", "urn:ops-laptop-07:korvel", std::nullopt, 0, CertificateStore::Own});
  for (const LiveConnection& c : connections) {
    // Depends on the variant: "gw2" is untrusted in the plain model and gets a row here, but with
    // the variant its login is refused and the row is gone.
    if (c.state == StateCode::Untrusted)
      rows.push_back({"CN=" + server_name(c), c.name, c.id, 1, CertificateStore::Rejected});
  }
  // Both the days left and the end date are written by hand, and one does not follow from the
  // other.
  struct Trusted {
    const char* id;
    int days_left;
    const char* valid_to;
  };
  const Trusted trusted[] = {{"wtp", 23, "2026-11-05"}, {"hist", 475, "2027-01-31"}, {"lab", 6999, "2045-06-05"},
                             {"uasim", 347, "2027-10-01"}};
  for (const Trusted& t : trusted) {
    auto c = std::find_if(connections.begin(), connections.end(), [&](const LiveConnection& x) { return x.id == t.id; });
    // An id that no connection has is skipped, so the table may name more servers than the model
    // holds.
    if (c == connections.end()) continue;
    // Below 60 days the row counts the days and is flagged: "wtp" with 23 reads "23 days left" and
    // gets 1, "hist" with 475 shows its end date and gets 0.
    const bool soon = t.days_left < 60;
    rows.push_back({"CN=" + server_name(*c),
                    soon ? fmt::format("{} \u00b7 {} days left", c->name, t.days_left)
                         : fmt::format("{} \u00b7 to {}", c->name, t.valid_to),
                    c->id, static_cast<std::uint8_t>(soon ? 1 : 0), CertificateStore::Trusted});
  }
  rows.push_back({"CN=Water Plant CA", "CA \u00b7 CRL updated 2 days ago", std::nullopt, 0, CertificateStore::Issuers});
  return rows;
}

}  // namespace

// Tells an unset or empty value, which gives none, from a chosen variant: "2" gives 1 and other
// text, "1" included, gives 0.
std::optional<std::uint8_t> fixture_variant(const std::optional<std::string>& value) {
  if (!value || value->empty()) return std::nullopt;
  return static_cast<std::uint8_t>(*value == "2" ? 1 : 0);
}

// Assembles the model connection by connection. The variant changes one thing directly, the state
// of "gw2", and through it that connection's notice and certificate row.
LiveModel build_fixture_model(bool variant) {
  LiveModel model;
  // One read-only empty list, shared by the rows that have no trend.
  const History empty = std::make_shared<const std::vector<Sample>>();
  // The site numbers passed to fixture_connection are positions in this list, so 0 is the bench, 1
  // the water plant and 2 the packaging line. Reordering it would move the connections.
  model.sites = {{"bench", "Bench"}, {"wtp", "Water treatment plant"}, {"pkg", "Packaging line 2"}};
  const std::string scada(fixture_scada_host), historian(fixture_historian_host);

  LiveConnection wtp = fixture_connection("wtp", "Treatment SCADA", "TS", 1, palette_color("#D6453D"),
                                          "opc.tcp://" + scada + ":4840/ua", scada, 4840);
  wtp.policy = "Aes256_Sha256_RsaPss";
  wtp.login_kind = LoginKind::Certificate;
  wtp.login_text = "CN=ops-laptop-07";
  wtp.connected_for = 2460000;
  wtp.connected = true;
  wtp.write_guard = WriteGuard::LivePlant;
  // Has to equal the number of unacknowledged conditions in wtp_alarms; it is not counted from
  // them, and a notice prints it.
  wtp.unacked = 2;
  wtp.round_trip_ms = 5;
  wtp.namespaces = shared_text_list({standard_uri, "urn:scada01:wtp:ua-server", "urn:example:water-plant", di_uri});
  wtp.alarms = wtp_alarms();
  SubscriptionModel intake = fixture_subscription("Intake overview", 1, 500, 500, intake_items(empty));
  intake.watch_list_path = "intake-overview.uawatch.yaml";
  intake.last_sequence = 4334;
  intake.values_per_second = 8.5f;
  const auto motor = NodeId::string(2, "Intake.P101.MotorCurrent");
  wtp.subscriptions.push_back(std::move(intake));
  // The handles start at 21 here and at 31 for the alarms, clear of 1 to 12 in the intake rows, so
  // they stay distinct within the connection.
  wtp.subscriptions.push_back(fixture_subscription(
      "Fast trend", 2, 100, 250,
      {fixture_item(empty, 21, motor, "MotorCurrent", VariantValue::scalar(W::make<W::Float>(21.1f)), "A", "Pump P-101"),
       fixture_item(empty, 22, NodeId::string(2, "Intake.P101.Speed"), "Speed", dbl(1461.2898), "r/min", "Pump P-101"),
       fixture_item(empty, 23, NodeId::string(2, "Storage.T301.Level"), "Level", dbl(7.2), "m", "Tank T-301")}));
  SubscriptionModel alarms = fixture_subscription(
      "Alarms", 3, 1000, 1000, {fixture_item(empty, 31, NodeId::numeric(0, 2253), "Server", std::nullopt, "", std::nullopt)});
  // Makes fixture_notices pass over this subscription, whose one item has no value.
  alarms.events = true;
  wtp.subscriptions.push_back(std::move(alarms));

  LiveConnection hist = fixture_connection("hist", "Plant historian", "PL", 1, palette_color("#C9912C"),
                                           "opc.tcp://" + historian + ":62541", historian, 62541);
  hist.security_mode = 1;
  hist.login_kind = LoginKind::UserName;
  hist.login_text = "viewer";
  hist.connected_for = 2340000;
  hist.connected = true;
  hist.write_guard = WriteGuard::ReadOnly;
  hist.round_trip_ms = 9;
  hist.namespaces = shared_text_list({standard_uri, "urn:hist01:wtp:historian", "urn:example:water-plant"});
  hist.subscriptions.push_back(fixture_subscription(
      "Historian check", 1, 5000, 5000,
      {fixture_item(empty, 1, NodeId::string(2, "Tags.WTP.T301.Level"), "WTP.T301.Level", dbl(7.1), "m", std::nullopt),
       fixture_item(empty, 2, NodeId::string(2, "Tags.WTP.TreatedFlow"), "WTP.TreatedFlow", dbl(640.0), "m\u00b3/h",
                    std::nullopt)}));

  LiveConnection lab = fixture_connection("lab", "Lab PLC", "LP", 0, palette_color("#3574F0"),
                                          "opc.tcp://192.168.10.20:4840", "192.168.10.20", 4840);
  lab.login_kind = LoginKind::UserName;
  lab.login_text = "engineer";
  lab.connected_for = 720000;
  lab.round_trip_ms = 3;
  lab.namespaces = shared_text_list({standard_uri, "urn:lab-plc-1:ua", "urn:example:lab-plc"});
  // fixture_item is given a string node so that the browse path gets the name and namespace 2; the
  // numeric id then replaces the node alone.
  auto extruder_item = [&](std::uint32_t handle, std::uint32_t id, const char* name, VariantValue value,
                           const char* unit) {
    SubscriptionRow row = fixture_item(empty, handle, NodeId::string(2, name), name, std::move(value), unit, std::nullopt);
    row.node = NodeId::numeric(2, id);
    return row;
  };
  SubscriptionModel extruder = fixture_subscription(
      "Extruder", 1, 1000, 1000,
      {extruder_item(1, 20, "BarrelTemp", VariantValue::scalar(W::make<W::Float>(218.4f)), "\u00b0C"),
       extruder_item(2, 21, "MeltPressure", VariantValue::scalar(W::make<W::Float>(142.0f)), "bar"),
       extruder_item(3, 22, "CycleCount", VariantValue::scalar(W::make<W::UInt32>(std::uint32_t{488120})), ""),
       extruder_item(4, 11, "Name", VariantValue::scalar(W::make<W::String>(std::string("PET-500-std"))), ""),
       extruder_item(5, 12, "Temperatures", VariantValue::scalar(W::make<W::Float>(212.5f)), "\u00b0C")});
  extruder.watch_list_path = "extruder.uawatch.yaml";
  lab.subscriptions.push_back(std::move(extruder));

  LiveConnection sim = fixture_connection("uasim", "OPC UA simulator", "OU", 0, bench_color,
                                          "opc.tcp://localhost:4841/korvel", "localhost", 4841);
  sim.policy = "None";
  sim.security_mode = 0;
  sim.connected_for = 3300000;
  sim.bench = true;
  sim.round_trip_ms = 1;
  sim.namespaces = shared_text_list({standard_uri, "urn:korvel:simulator", "urn:example:water-plant", di_uri});
  auto signal = [&](std::uint32_t handle, const char* node, const char* name, VariantValue value) {
    return fixture_item(empty, handle, NodeId::string(2, node), name, std::move(value), "", std::nullopt);
  };
  sim.subscriptions.push_back(fixture_subscription(
      "Signals", 1, 250, 250,
      {signal(1, "Sim.Sine", "Sine", dbl(0.0)), signal(2, "Sim.Ramp", "Ramp", dbl(0.0)),
       signal(3, "Sim.Random", "Random", dbl(50.0)),
       signal(4, "Sim.Counter", "Counter", VariantValue::scalar(W::make<W::UInt32>(std::uint32_t{0}))),
       signal(5, "Sim.Setpoint", "Setpoint", dbl(25.0))}));

  LiveConnection gw2 = fixture_connection("gw2", "Line 2 edge gateway", "L2", 2, palette_color("#1E9AA6"),
                                          "opc.tcp://10.4.2.15:4840", "10.4.2.15", 4840);
  gw2.login_kind = LoginKind::UserName;
  gw2.login_text = "line2";
  // An untrusted certificate in the plain model, a refused login in the variant; fixture_notices
  // has a branch for each.
  gw2.state = variant ? StateCode::LoginRefused : StateCode::Untrusted;
  LiveConnection pal = fixture_connection("pal", "Palletizer", "PA", 2, palette_color("#B4448F"),
                                          "opc.tcp://10.4.2.31:4840", "10.4.2.31", 4840);
  pal.state = StateCode::Rejected;

  // The locals are moved from here on, so later steps have to read model.connections.
  model.connections = {std::move(wtp), std::move(hist), std::move(lab), std::move(sim), std::move(gw2), std::move(pal)};
  // Sorted before the two calls below, because notices of equal severity and the rows of untrusted
  // servers come out in the order of this list.
  sort_connections_by_site(model.connections);
  model.notices = fixture_notices(model.connections);
  model.certificates = fixture_certificates(model.connections);
  // The first two entries repeat the file names and item counts of the "Intake overview" and
  // "Extruder" subscriptions, 12 and 5; the third belongs to no subscription built here.
  model.recent_watch = {
      {"intake-overview.uawatch.yaml", "intake-overview.uawatch.yaml", "", 12, "wtp"},
      {"extruder.uawatch.yaml", "extruder.uawatch.yaml", "", 5, "lab"},
      {"shift-report.uawatch.yaml", "shift-report.uawatch.yaml", "", 9, "hist"},
  };
  // The second field is the id of the connection that the recording belongs to, and has to match
  // one built above.
  model.recordings = {
      {"wtp-backwash-2610091402", "wtp", "Water treatment plant", "Fri, 14:02", "18 min", "4.1 MB", "", 129600, 6480, 0,
       false},
      {"lab-recipe-2610081120", "lab", "Lab PLC", "Thu, 11:20", "6 min", "0.6 MB", "", 8640, 720, 0, false},
      {"uasim-republish-2610161530", "uasim", "OPC UA simulator", "Yesterday, 15:30", "4 min", "0.7 MB", "", 11520,
       3010, 412, false},
  };
  return model;
}

}  // namespace opc::ui
