/*
 * Builds the demo's sample sessions, navigation rows, recordings, project items, palette actions
 * and problems. demo_sessions, demo_recordings, demo_project_items, demo_actions and demo_problems
 * pick a set by protocol, with MQTT as the fallback, and small helpers fill the structs so that
 * the tables stay readable. The sets refer to each other by plain strings: a session id such as
 * "bench" comes back in recordings, actions and problems, and nothing here checks that it exists.
 * The sets are rebuilt on each call; the name table in demo_session_name is built once and kept.
 */
#include "demo/sample_data.hpp"

#include <utility>

#include <fmt/format.h>

#include "vantry/kit_fonts.hpp"

// Glyphs are named; the kit's table turns a name into its character at compile time.
#define DEMO_GLYPH(name) std::string(vantry::icon_glyph(name).view())

namespace korvel {
namespace {

// A std::string, so that "via " + bastion compiles as a concatenation. An initializer in another
// source file that calls demo_modbus_buses may run before this object is constructed, so the
// sample functions belong after start-up.
const std::string bastion(demo_bastion_host);
// The host names are shared between a session's endpoint, its crumb and, for the SCADA server, the
// certificate subject in demo_problems, so that these texts agree.
constexpr const char* broker_host = "broker.cold.example.net";
constexpr const char* tele_host = "telemetry.example.org";
constexpr const char* scada_host = "scada.wtp.example.net";
constexpr const char* historian_host = "historian.wtp.example.net";

korv::StatusCell cell(std::string text) {
  korv::StatusCell c;
  c.text = std::move(text);
  return c;
}
// The min_width of 960 is set again on the keep-alive cell in demo_mqtt_cells and the latency cell
// in demo_opcua_cells; change the three together if they are to behave alike.
korv::StatusCell endpoint(std::string text) {
  korv::StatusCell c;
  c.text = std::move(text);
  c.mono = true;
  c.min_width = 960;
  return c;
}
// A cell that carries an action id besides its text. The ids "pause" and "publishing" are the ones
// the command palette uses for the same commands, so a renamed id has to change in both places.
korv::StatusCell action_cell(std::string text, std::string action, korv::CellKind kind) {
  korv::StatusCell c;
  c.text = std::move(text);
  c.action = std::move(action);
  c.kind = kind;
  return c;
}
// Takes the glyph as a character that DEMO_GLYPH has already looked up, not as the name of an
// icon.
korv::StatusCell glyph_cell(std::string text, std::string glyph) {
  korv::StatusCell c;
  c.text = std::move(text);
  c.glyph = std::move(glyph);
  return c;
}
// A connection's crumb: an address or a line setting, set in the monospace face unless plain.
korv::Crumb crumb(std::string label, std::string glyph, bool mono = true) {
  // The braces fill the members of korv::Crumb in their declared order, so a reordered struct
  // would mix up label and glyph without a compile error, as both are strings.
  return {std::move(label), std::move(glyph), mono};
}

using K = DemoBadge::Kind;

// The parameter order differs from the member order filled below: the tone comes last here because
// few callers set it, and second in the struct. A caller that wants a tone but no label passes {}
// for the label.
DemoBadge badge(DemoBadge::Kind kind, std::string text, std::string label = {}, korv::Tone tone = korv::Tone::neutral) {
  return {kind, tone, std::move(text), std::move(label)};
}

// The base of the other row helpers. It leaves item, chip, depth and mono at their defaults;
// device_row, subscription_row and sparkplug_row set those they need afterwards.
DemoNavEntry row(std::string view, std::string icon, std::string label, std::vector<DemoBadge> badges = {}) {
  DemoNavEntry e;
  e.view = std::move(view);
  e.icon = std::move(icon);
  e.label = std::move(label);
  e.badges = std::move(badges);
  return e;
}

// Shared by the MQTT and OPC UA navigation and by the Modbus simulator's own list, so the
// simulator entry looks the same under the three protocols.
DemoNavEntry simulator_row() { return row("sim", DEMO_GLYPH("flask-conical"), "Simulator", {badge(K::muted, "serving")}); }

DemoNavEntry device_row(std::string label, std::string unit, DemoBadge b) {
  DemoNavEntry e = row("device", DEMO_GLYPH("cpu"), std::move(label), {std::move(b)});
  // The unit serves twice, as the item to open and as the chip shown. It is copied first and moved
  // second; the other order would leave the item with a moved-from string.
  e.item = unit;
  e.chip = std::move(unit);
  return e;
}

// The subscription number is both item and chip, as the unit is in device_row. The palette opens
// the same view with the same numbers, for example "items" on "wtp" with item "2" for Fast trend.
DemoNavEntry subscription_row(std::string icon, std::string label, std::string number, std::vector<DemoBadge> badges) {
  DemoNavEntry e = row("items", std::move(icon), std::move(label), std::move(badges));
  e.item = number;
  e.chip = std::move(number);
  return e;
}

DemoNavEntry sparkplug_row(std::uint64_t depth, std::string icon, std::string label, std::vector<DemoBadge> badges) {
  // The label is copied into the row here, not moved, because a deeper row needs it again below as
  // its item.
  DemoNavEntry e = row("sparkplug", std::move(icon), label, std::move(badges));
  e.depth = depth;
  // Depth 2 is the Sparkplug heading, which opens the view without an item. Rows at depth 3 (an
  // edge node such as "gw-line-a") and 4 (a device such as "cold-room-1") name themselves as the
  // item and are set in monospace.
  if (depth > 2) {
    e.item = std::move(label);
    e.mono = true;
  }
  return e;
}

// Wraps the view in a ShellTarget, the other alternative of ActionTarget. That type is what tells
// a side view of the shell from the string ids that the demo handles.
korv::ShellTarget app_view(std::string_view side_view) { return korv::ShellTarget{std::string(side_view)}; }

}  // namespace

// Joins the parts with colons: "device", "bench" and "10" give "open:device:bench:10". Without an
// item the last colon stays, as in "open:sim:uasim:", so the string keeps its four fields. The
// parts are not escaped, so a view or connection id must not contain a colon.
std::string demo_open_target(std::string_view view, std::string_view connection, std::optional<std::string_view> item) {
  return fmt::format("open:{}:{}:{}", view, connection, item.value_or(""));
}

// Fills the part common to the three protocols; summary, default view, cells, crumbs and children
// are left for the caller. The two bools stand side by side, live_plant before read_only, and a
// swap would compile unnoticed: "linea" passes true, false and is a live plant that may be written
// to.
DemoSession demo_session_new(std::string id, std::string name, std::string initials, std::string color,
                             std::string site, bool live_plant, bool read_only, korv::ConnStatus status) {
  DemoSession s;
  s.id = std::move(id);
  s.name = std::move(name);
  s.initials = std::move(initials);
  s.color = std::move(color);
  s.site = std::move(site);
  s.live_plant = live_plant;
  s.read_only = read_only;
  s.status = status;
  return s;
}

// The parameters do not follow the order of the rows: extra_rows go between Topics and Packets,
// although two more badges follow them in the list. Four of the parameters are plain strings, so a
// swapped badge text shows up on the wrong row and not as a compile error.
std::vector<DemoNavEntry> demo_mqtt_nav(bool with_simulator, std::string session_badge, std::string topics_badge,
                                        std::vector<DemoNavEntry> extra_rows, std::string packets_badge,
                                        std::string subscriptions_badge) {
  std::vector<DemoNavEntry> out;
  if (with_simulator) out.push_back(simulator_row());
  out.push_back(row("session", DEMO_GLYPH("plug"), "Session", {badge(K::muted_mono, std::move(session_badge))}));
  out.push_back(row("topics", DEMO_GLYPH("rss"), "Topics", {badge(K::muted_mono, std::move(topics_badge))}));
  // Moves the entries out one by one. extra_rows is a by-value parameter, so the caller's vector
  // is not touched unless the caller moved it in.
  for (auto& e : extra_rows) out.push_back(std::move(e));
  out.push_back(row("packets", DEMO_GLYPH("arrow-left-right"), "Packets", {badge(K::muted_mono, std::move(packets_badge))}));
  out.push_back(row("subs", DEMO_GLYPH("list-filter"), "Subscriptions", {badge(K::muted_mono, std::move(subscriptions_badge))}));
  return out;
}

// The extra rows, which are subscriptions in the sample sessions, go last here, unlike in
// demo_mqtt_nav. The badge texts are fixed, so they are the same on each server that uses this
// list.
std::vector<DemoNavEntry> demo_opcua_nav(bool with_simulator, bool with_alarms_and_history,
                                         std::vector<DemoNavEntry> extra_rows) {
  std::vector<DemoNavEntry> out;
  if (with_simulator) out.push_back(simulator_row());
  out.push_back(row("space", DEMO_GLYPH("list-tree"), "Address space", {badge(K::muted, "4 ns")}));
  out.push_back(row("server", DEMO_GLYPH("server"), "Server", {badge(K::muted, "Running")}));
  out.push_back(row("trace", DEMO_GLYPH("activity"), "Trace"));
  if (with_alarms_and_history) {
    // The "2 unacked" text belongs with the problem "2 unacknowledged alarms" of the session
    // "wtp", the one session that asks for these two rows.
    out.push_back(row("alarms", DEMO_GLYPH("bell"), "Alarms & events", {badge(K::warning_text, "2 unacked")}));
    out.push_back(row("history", DEMO_GLYPH("history"), "History"));
  }
  for (auto& e : extra_rows) out.push_back(std::move(e));
  return out;
}

std::vector<DemoNavEntry> demo_modbus_nav(std::string bus_text, std::vector<DemoNavEntry> device_rows) {
  std::vector<DemoNavEntry> out;
  const bool host = bus_text.find('.') != std::string::npos;
  out.push_back(row("bus", DEMO_GLYPH("activity"), host ? "Devices" : "Bus", {badge(K::muted_mono, std::move(bus_text))}));
  out.push_back(row("traffic", DEMO_GLYPH("arrow-left-right"), "Traffic"));
  out.push_back(row("scan", DEMO_GLYPH("radar"), "Scan"));
  for (auto& e : device_rows) out.push_back(std::move(e));
  return out;
}

// The rate and the keep-alive appear again as badges in demo_mqtt_nav, such as "3.6 msg/s" here
// and "3.6/s" there, so edit a session's two calls together.
std::vector<korv::StatusCell> demo_mqtt_cells(std::string rate, std::string keep_alive) {
  korv::StatusCell k = glyph_cell(std::move(keep_alive), DEMO_GLYPH("heart-pulse"));
  k.min_width = 960;
  return {glyph_cell(std::move(rate), DEMO_GLYPH("arrow-down")), std::move(k)};
}

// The publishing cell has a fixed text and is the same for the sample servers; identity and
// latency come from the caller. The cell's action pauses publishing through the id that the
// palette also uses.
std::vector<korv::StatusCell> demo_opcua_cells(std::string identity, std::string latency) {
  korv::StatusCell l = glyph_cell(std::move(latency), DEMO_GLYPH("timer"));
  l.min_width = 960;
  return {action_cell("Publishing \xC2\xB7 500 ms", "publishing", korv::CellKind::connection), glyph_cell(std::move(identity), DEMO_GLYPH("user-2")),
          std::move(l)};
}

korv::RecordingEntry demo_recording(std::string id, std::string connection, std::string name, std::string started,
                                    std::string duration, std::string summary) {
  korv::RecordingEntry r;
  // Built before id is moved away on the next line. For "mbr1" it gives "recording:mbr1".
  r.extra = "recording:" + id;
  r.id = std::move(id);
  r.connection = std::move(connection);
  r.name = std::move(name);
  r.start = std::move(started);
  r.duration = std::move(duration);
  r.summary = std::move(summary);
  return r;
}

korv::ProjectItem demo_project_item(std::string kind_label, std::string file, std::string title,
                                    std::optional<std::string> connection, std::uint64_t count,
                                    korv::ProtocolKind kind, std::string view) {
  korv::ProjectItem p;
  p.used_by = std::move(connection);
  // The view does nothing but choose the glyph and is not stored: "watch" gives the eye, and other
  // values such as "map" give the file glyph.
  p.glyph = view == "watch" ? DEMO_GLYPH("eye") : DEMO_GLYPH("file-braces");
  p.kind_label = std::move(kind_label);
  p.file_name = std::move(file);
  p.title = std::move(title);
  p.count = count;
  p.kind = kind;
  return p;
}

korv::Problem demo_problem(korv::Severity severity, std::string connection, std::string title, std::string subject,
                           std::string detail, std::optional<korv::TabRef> tab,
                           std::optional<korv::ProblemAction> action) {
  korv::Problem p;
  // The names shift by one step here: the subject becomes the problem's detail, and the detail
  // becomes the single entry of its more list. A caller therefore passes the short subject before
  // the long explanation.
  p.connection = std::move(connection);
  p.title = std::move(title);
  p.detail = std::move(subject);
  p.more = {std::move(detail)};
  p.tab = std::move(tab);
  p.action = std::move(action);
  p.severity = severity;
  return p;
}

// The kind is set to no_kind explicitly, so the reference names a tab by view, connection and item
// alone. A missing item stays an empty optional and is not turned into an empty string, unlike in
// demo_open_target.
korv::TabRef demo_tab_ref(std::string view, std::string connection, std::optional<std::string> item) {
  korv::TabRef t;
  t.view = std::move(view);
  t.connection = std::move(connection);
  t.item = std::move(item);
  t.kind = korv::no_kind;
  return t;
}

// The session ids given here are used as keys elsewhere: in the recordings, the palette's devices
// and registers, and the Modbus problems. A renamed id has to change in those tables as well.
std::vector<DemoSession> demo_modbus_buses() {
  std::vector<DemoSession> out;
  {
    DemoSession s = demo_session_new("bench", "Bench RS-485", "BR", "#1E9AA6", "bench", false, false, korv::ConnStatus::connected);
    s.summary = "RTU \xC2\xB7 57600 8N1";
    s.default_view = "bus";
    s.cells = {action_cell("Polling \xC2\xB7 1 s", "pause", korv::CellKind::connection), glyph_cell("Bus 14% busy", DEMO_GLYPH("activity"))};
    s.endpoint_cells = {endpoint("/dev/ttyUSB0"), cell("FTDI FT232R \xC2\xB7 0403:6001")};
    s.crumbs = {crumb("ttyUSB0", DEMO_GLYPH("activity"))};
    // The device names and unit numbers are written a second time in modbus_demo_actions. Unit 41
    // has a danger badge whose text is a glyph and whose label is "no reply", and it matches the
    // problem "Unit not answering" in demo_problems.
    s.children = demo_modbus_nav("ttyUSB0", {device_row("Cold room 1 controller", "10", badge(K::muted_mono, "30 ms")),
                                             device_row("Main panel meter", "21", badge(K::muted_mono, "27 ms")),
                                             device_row("Phase monitor", "30", badge(K::muted_mono, "33 ms")),
                                             device_row("EEV controller", "41", badge(K::danger_label, DEMO_GLYPH("circle-x"), "no reply")),
                                             device_row("Relay output board", "50", badge(K::muted_mono, "19 ms"))});
    out.push_back(std::move(s));
  }
  {
    DemoSession s = demo_session_new("mbsim", "Modbus simulator", "MS", "#7B61D1", "bench", false, false, korv::ConnStatus::simulator);
    s.summary = "Simulator \xC2\xB7 RTU + TCP";
    s.default_view = "sim";
    s.cells = {action_cell("Serving \xC2\xB7 RTU + TCP", "sim", korv::CellKind::connection_second)};
    s.endpoint_cells = {cell("Simulator \xC2\xB7 RTU + TCP")};
    s.crumbs = {crumb("Simulator", DEMO_GLYPH("flask-conical"), false)};
    // Written out instead of using demo_modbus_nav, because the simulator has no Bus, Traffic or
    // Scan row and shows its own row first.
    s.children = {simulator_row(), device_row("Simulated cold room", "10", badge(K::muted, "served"))};
    out.push_back(std::move(s));
  }
  {
    DemoSession s = demo_session_new("linea", "Cold rooms, line A", "CR", "#D6453D", "cold", true, false, korv::ConnStatus::connected);
    s.summary = "RTU over TCP \xC2\xB7 10.20.4.15:4001 via " + bastion;
    s.default_view = "bus";
    s.cells = {action_cell("Polling \xC2\xB7 2 s", "pause", korv::CellKind::connection), glyph_cell("Bus 8% busy", DEMO_GLYPH("activity"))};
    s.endpoint_cells = {endpoint("10.20.4.15:4001"), cell("via " + bastion)};
    s.crumbs = {crumb("19200 8E1", DEMO_GLYPH("activity"))};
    // The bus text is the line setting and not the address, so the first row is named "Bus" even
    // though this bus is reached over TCP. The warning on unit 3 goes with the problem "Door open
    // too long".
    s.children = demo_modbus_nav("19200 8E1", {device_row("Cold room 1", "1", badge(K::muted_mono, "40 ms")),
                                               device_row("Cold room 2", "2", badge(K::muted_mono, "41 ms")),
                                               device_row("Cold room 3", "3", badge(K::warning_label, DEMO_GLYPH("alert-triangle"), "alarm")),
                                               device_row("Antechamber", "4", badge(K::muted_mono, "39 ms"))});
    out.push_back(std::move(s));
  }
  {
    DemoSession s = demo_session_new("irr", "Irrigation PLC", "IP", "#4FA25A", "irr", true, true, korv::ConnStatus::connected);
    s.summary = "TCP \xC2\xB7 192.168.50.10:502";
    s.default_view = "bus";
    s.cells = {action_cell("Polling \xC2\xB7 5 s", "pause", korv::CellKind::connection)};
    s.endpoint_cells = {endpoint("192.168.50.10:502")};
    // The address without its port serves as the bus text; its dots turn the first row into
    // "Devices".
    s.children = demo_modbus_nav("192.168.50.10", {device_row("Fertigation PLC", "1", badge(K::muted_mono, "6 ms")),
                                                   device_row("Valve module, sectors C-D", "2", badge(K::muted_mono, "6 ms"))});
    out.push_back(std::move(s));
  }
  {
    // The sample of a connection that failed at its first connect: it has no crumbs and no
    // children, and its cell carries no action. The retry is offered by the problem "Connection
    // refused", whose action id "retry:pump" names this session.
    DemoSession s = demo_session_new("pump", "Pump house", "PH", "#C9912C", "irr", true, true, korv::ConnStatus::failed);
    s.summary = "TCP \xC2\xB7 192.168.50.31:502";
    s.default_view = "bus";
    s.cells = {glyph_cell("Not connected \xC2\xB7 first connect failed", DEMO_GLYPH("unplug"))};
    s.endpoint_cells = {endpoint("192.168.50.31:502")};
    out.push_back(std::move(s));
  }
  return out;
}

std::vector<DemoSession> demo_opcua_sessions() {
  std::vector<DemoSession> out;
  // Captures out by reference and adds a finished session to it, so a call is useful even when its
  // result is ignored, as for the last two sessions.
  auto session = [&](std::string id, std::string name, std::string initials, std::string color, std::string site,
                     bool live, bool ro, korv::ConnStatus status, std::string summary, std::string url,
                     std::string crumb_text) {
    DemoSession s = demo_session_new(std::move(id), std::move(name), std::move(initials), std::move(color),
                                     std::move(site), live, ro, status);
    s.summary = std::move(summary);
    s.endpoint_cells = {endpoint(std::move(url))};
    s.crumbs = {crumb(std::move(crumb_text), DEMO_GLYPH("globe"))};
    // A session that is not connected gets no default view. Item "1" is the number of the first
    // subscription, so the sessions that pass this test need a subscription_row with that number
    // in their children.
    if (korv::is_connected(status)) {
      s.default_view = "items";
      s.default_item = "1";
    }
    out.push_back(std::move(s));
    // The pointer holds until the next call of the lambda: push_back may move the vector's
    // elements and leave it dangling. Cells and children are therefore filled in before the next
    // session is made.
    return &out.back();
  };
  DemoSession* s = session("wtp", "Treatment SCADA", "TS", "#D6453D", "wtp", true, false, korv::ConnStatus::connected,
                           "Aes256_Sha256_RsaPss \xC2\xB7 Sign & Encrypt",
                           fmt::format("opc.tcp://{}:4840/ua", scada_host), "scada:4840");
  s->cells = demo_opcua_cells("X.509 CN=ops-laptop-07 \xC2\xB7 41 min", "6 ms");
  // The flags are two bools in a row, simulator first and alarms with history second. This server
  // has the second alone, while "uasim" below has the first alone.
  s->children = demo_opcua_nav(
      false, true,
      {subscription_row(DEMO_GLYPH("list"), "Intake overview", "1",
                        {badge(K::glyph, DEMO_GLYPH("alert-triangle"), {}, korv::Tone::warning), badge(K::muted_mono, "500 ms")}),
       subscription_row(DEMO_GLYPH("list"), "Fast trend", "2", {badge(K::muted_mono, "250 ms*")}),
       subscription_row(DEMO_GLYPH("bell"), "Alarms", "3", {badge(K::muted, "events")})});
  s = session("hist", "Plant historian", "PL", "#C9912C", "wtp", false, true, korv::ConnStatus::connected, "Basic256Sha256 \xC2\xB7 Sign",
              fmt::format("opc.tcp://{}:62541", historian_host), "historian:62541");
  s->cells = demo_opcua_cells("User viewer \xC2\xB7 39 min", "9 ms");
  s->children = demo_opcua_nav(false, false,
                               {subscription_row(DEMO_GLYPH("list"), "Historian check", "1", {badge(K::muted_mono, "5 s")})});
  s = session("lab", "Lab PLC", "LP", "#3574F0", "bench", false, false, korv::ConnStatus::connected, "Basic256Sha256 \xC2\xB7 Sign & Encrypt",
              "opc.tcp://192.168.10.20:4840", "192.168.10.20:4840");
  s->cells = demo_opcua_cells("User engineer \xC2\xB7 12 min", "3 ms");
  s->children = demo_opcua_nav(false, false, {subscription_row(DEMO_GLYPH("list"), "Extruder", "1", {badge(K::muted_mono, "1 s")})});
  s = session("uasim", "OPC UA simulator", "OU", "#7B61D1", "bench", false, false, korv::ConnStatus::simulator, "No security",
              "opc.tcp://localhost:4841/korvel", "localhost:4841");
  s->cells = demo_opcua_cells("Anonymous \xC2\xB7 55 min", "1 ms");
  s->children = demo_opcua_nav(
      true, false,
      {subscription_row(DEMO_GLYPH("list"), "Intake overview", "1",
                        {badge(K::glyph, DEMO_GLYPH("alert-triangle"), {}, korv::Tone::warning), badge(K::muted_mono, "500 ms")}),
       subscription_row(DEMO_GLYPH("list"), "Fast trend", "2", {badge(K::muted_mono, "250 ms*")})});
  // These last two sessions stay without cells and children, since the server is not trusted or
  // has rejected the client. demo_problems offers the way on, with the action ids "review:gw2" and
  // "retry:pal".
  session("gw2", "Line 2 edge gateway", "L2", "#1E9AA6", "pkg", false, false, korv::ConnStatus::untrusted, "certificate not trusted",
          "opc.tcp://10.4.2.15:4840", "10.4.2.15:4840");
  session("pal", "Palletizer", "PA", "#B4448F", "pkg", false, false, korv::ConnStatus::failed, "rejected", "opc.tcp://10.4.2.31:4840",
          "10.4.2.31:4840");
  return out;
}

std::vector<DemoSession> demo_mqtt_sessions() {
  std::vector<DemoSession> out;
  // Differs from the OPC UA lambda in that "topics" is the default view whatever the status is,
  // and no default item is set. The returned pointer has the same short life: the next call may
  // invalidate it.
  auto session = [&](std::string id, std::string name, std::string initials, std::string color, std::string site,
                     bool live, bool ro, korv::ConnStatus status, std::string summary, std::string url,
                     std::string host_port) {
    DemoSession s = demo_session_new(std::move(id), std::move(name), std::move(initials), std::move(color),
                                     std::move(site), live, ro, status);
    s.summary = std::move(summary);
    s.default_view = "topics";
    s.endpoint_cells = {endpoint(std::move(url))};
    s.crumbs = {crumb(std::move(host_port), DEMO_GLYPH("globe"))};
    out.push_back(std::move(s));
    return &out.back();
  };
  DemoSession* s = session("broker", "Plant broker", "PB", "#1E9AA6", "cold", true, false, korv::ConnStatus::connected, "MQTT 5 \xC2\xB7 TLS 1.3",
                           fmt::format("mqtts://{}:8883", broker_host), fmt::format("{}:8883", broker_host));
  s->cells = demo_mqtt_cells("3.6 msg/s", "keep-alive 30 s \xC2\xB7 17 ms");
  // The depths make the tree: heading 2, edge node 3, devices 4, listed in the order in which they
  // are shown. The palette's Sparkplug entries name "gw-line-a" and three of its devices as items,
  // so the labels must match letter for letter.
  s->children = demo_mqtt_nav(
      false, "30 s", "21 \xC2\xB7 3.6/s",
      {sparkplug_row(2, DEMO_GLYPH("radio-tower"), "Sparkplug", {badge(K::glyph, DEMO_GLYPH("skull"), {}, korv::Tone::warning), badge(K::muted_mono, "15")}),
       sparkplug_row(3, DEMO_GLYPH("router"), "gw-line-a", {badge(K::muted_mono, "seq 33")}),
       sparkplug_row(4, DEMO_GLYPH("radio"), "cold-room-1", {}),
       sparkplug_row(4, DEMO_GLYPH("radio"), "cold-room-2", {badge(K::glyph, DEMO_GLYPH("equal-not"), {}, korv::Tone::danger)}),
       sparkplug_row(4, DEMO_GLYPH("radio"), "cold-room-3", {}),
       sparkplug_row(4, DEMO_GLYPH("radio"), "antechamber", {badge(K::warning_label, DEMO_GLYPH("skull"), "DDEATH")})},
      "252", "6");
  s = session("mqsim", "MQTT simulator", "MQ", "#7B61D1", "bench", false, false, korv::ConnStatus::simulator, "MQTT 5 \xC2\xB7 no TLS",
              "mqtt://localhost:1883", "localhost:1883");
  s->cells = demo_mqtt_cells("1.4 msg/s", "keep-alive 60 s");
  s->children = demo_mqtt_nav(true, "60 s", "7 \xC2\xB7 1.4/s",
                              {sparkplug_row(2, DEMO_GLYPH("radio-tower"), "Sparkplug", {badge(K::muted_mono, "3")}),
                               sparkplug_row(3, DEMO_GLYPH("router"), "bench-edge", {badge(K::muted_mono, "seq 81")}),
                               sparkplug_row(4, DEMO_GLYPH("radio"), "pump-sim", {}),
                               sparkplug_row(4, DEMO_GLYPH("radio"), "tank-sim", {})},
                              "123", "2");
  s = session("tele", "Telemetry broker", "TB", "#3574F0", "wtp", true, true, korv::ConnStatus::connected, "MQTT 5 \xC2\xB7 mutual TLS 1.3",
              fmt::format("mqtts://{}:8883", tele_host), fmt::format("{}:8883", tele_host));
  s->cells = demo_mqtt_cells("2.2 msg/s", "keep-alive 60 s \xC2\xB7 22 ms");
  // Has no Sparkplug rows; the empty braces stand for extra_rows, so Packets follows directly
  // after Topics.
  s->children = demo_mqtt_nav(false, "60 s", "4 \xC2\xB7 2.2/s", {}, "140", "3");
  return out;
}

// A kind that is neither Modbus nor OPC UA gets the MQTT set; there is no empty result for an
// unknown kind. demo_recordings, demo_project_items, demo_actions and demo_problems choose in the
// same way.
std::vector<DemoSession> demo_sessions(korv::ProtocolKind kind) {
  if (kind == korv::kind_modbus) return demo_modbus_buses();
  if (kind == korv::kind_opcua) return demo_opcua_sessions();
  return demo_mqtt_sessions();
}

// The second argument is the id of the session the recording belongs to. The start texts are
// ready-made strings, some of them relative such as "Yesterday, 15:30", so nothing here is
// computed from the clock.
std::vector<korv::RecordingEntry> demo_recordings(korv::ProtocolKind kind) {
  if (kind == korv::kind_modbus)
    return {demo_recording("mbr1", "bench", "bench-20261012-090214", "Oct 12, 09:02", "29 min",
                           "6,912 reads \xC2\xB7 41 errors"),
            demo_recording("mbr2", "linea", "linea-20261010-134003", "Oct 10, 13:40", "3 h 12 min",
                           "23,020 reads \xC2\xB7 7 errors"),
            demo_recording("mbr3", "mbsim", "mbsim-20261009-171522", "Oct 9, 17:15", "6 min",
                           "1,440 reads \xC2\xB7 288 errors")};
  if (kind == korv::kind_opcua)
    return {demo_recording("ua-r1", "wtp", "wtp-backwash-2610091402", "Fri, 14:02", "18 min",
                           "129,600 values \xC2\xB7 41,220 messages"),
            demo_recording("ua-r2", "lab", "lab-recipe-2610081120", "Thu, 11:20", "6 min",
                           "8,640 values \xC2\xB7 2,904 messages"),
            demo_recording("ua-r3", "uasim", "uasim-republish-2610161530", "Yesterday, 15:30", "4 min",
                           "11,520 values \xC2\xB7 3,010 messages \xC2\xB7 412 lost")};
  return {demo_recording("mq-r1", "broker", "broker-gw-reconnect", "Oct 17, 06:12", "18 min", "61,920 packets")};
}

std::vector<korv::ProjectItem> demo_project_items(korv::ProtocolKind kind) {
  if (kind == korv::kind_modbus) {
    std::vector<korv::ProjectItem> out;
    // The number is the item count that the list shows, followed by file name and title. The
    // titles are repeated as the map names of the devices in modbus_demo_actions, for instance
    // "Relay output module" for unit 50 of the bench.
    const std::pair<int, std::pair<const char*, const char*>> maps[] = {
        {18, {"cold-room-controller.mbmap.json", "Cold-room controller"}},
        {13, {"three-phase-meter.mbmap.json", "Three-phase energy meter"}},
        {8, {"phase-monitor.mbmap.json", "Phase and voltage monitor"}},
        {5, {"eev-controller.mbmap.json", "EEV controller"}},
        {15, {"irrigation-plc.mbmap.json", "Irrigation PLC"}},
        {12, {"valve-expansion.mbmap.json", "Valve expansion module"}},
        {8, {"relay-output-module.mbmap.json", "Relay output module"}},
    };
    // The maps belong to no single connection, so used_by stays empty; "Cold-room controller"
    // alone serves devices on three buses. The count is an int in the table and is cast to the
    // unsigned type that demo_project_item takes.
    for (const auto& [count, names] : maps)
      out.push_back(demo_project_item("Register map", names.first, names.second, std::nullopt,
                                      static_cast<std::uint64_t>(count), korv::kind_modbus, "map"));
    return out;
  }
  // The counts 12, 5 and 2 are also written into the subscription details of opcua_demo_actions,
  // for example "12 items" for Intake overview.
  if (kind == korv::kind_opcua)
    return {demo_project_item("Watch list", "intake-overview.uawatch.yaml", "Intake overview", "wtp", 12, korv::kind_opcua, "watch"),
            demo_project_item("Watch list", "extruder.uawatch.yaml", "Extruder", "lab", 5, korv::kind_opcua, "watch"),
            demo_project_item("Watch list", "shift-report.uawatch.yaml", "Historian, 8 h report", "hist", 2, korv::kind_opcua, "watch")};
  return {demo_project_item("Topic map", "cold-storage.mqmap.yaml", "Cold storage topics", "broker", 12, korv::kind_mqtt, "map")};
}

// Uses the last part of the path: "Intake.P101" gives "P101" and then "Pump P-101", and
// "Filtration.F202" gives "Filter F-202". A path without a dot is used whole.
std::string demo_object_label(std::string_view object_path) {
  const std::size_t dot = object_path.rfind('.');
  const std::string_view seg = dot == std::string_view::npos ? object_path : object_path.substr(dot + 1);
  // Catches an empty path and one that ends in a dot; without it seg[0] and substr(1) would reach
  // past the end of the view.
  if (seg.empty()) return "Unit -";
  // The first letter alone chooses the word, and it is case-sensitive; other letters give "Unit",
  // so "X7" becomes "Unit X-7".
  const char* word = seg[0] == 'F' ? "Filter" : seg[0] == 'P' ? "Pump" : seg[0] == 'T' ? "Tank" : "Unit";
  return fmt::format("{} {}-{}", word, seg[0], seg.substr(1));
}

namespace {

using ActionTarget = std::variant<std::string, korv::ShellTarget>;

// A target opening the demo tab of a connection's view.
ActionTarget tab_target(std::string_view view, std::string_view conn, std::optional<std::string_view> item) {
  // The result owns its text, so the views passed in need to live no longer than this call. The
  // string alternative of the variant marks a target that the demo itself handles.
  return ActionTarget(demo_open_target(view, conn, item));
}
// A target running one of the demo front end's actions.
ActionTarget action_id(std::string id) { return ActionTarget(std::move(id)); }

// The Modbus palette: its actions, then its devices and a few registers of three of them.
void modbus_demo_actions(std::vector<korv::Action>& out) {
  // The action ids are plain strings, some with a session id after the colon, as in "scan:bench".
  // The label names the session in words, so both parts need the same edit when the session
  // changes.
  out.push_back(korv::action("Actions", "Scan unit IDs on Bench RS-485")
                    .detail("Modbus")
                    .target(action_id("scan:bench"))
                    .glyph(DEMO_GLYPH("radar")));
  out.push_back(korv::action("Actions", "Scan for serial ports")
                    .detail("Modbus")
                    .target(action_id("ports"))
                    .glyph(DEMO_GLYPH("usb")));
  out.push_back(korv::action("Actions", "Pause Modbus polling")
                    .detail("every Modbus connection")
                    .target(action_id("pause"))
                    .glyph(DEMO_GLYPH("pause")));
  // The "3 sessions" text is written by hand and matches the three entries that demo_recordings
  // returns for Modbus.
  out.push_back(korv::action("Actions", "Open Modbus recordings")
                    .detail("3 sessions")
                    .target(app_view("recordings"))
                    .glyph(DEMO_GLYPH("circle-dot")));
  struct Device {
    const char *conn, *unit, *device, *map;
  };
  // Repeats the devices of demo_modbus_buses with the title of their register map. The connection
  // and unit must match a device_row there, since they become the target; a wrong pair would still
  // compile.
  const Device devices[] = {
      {"bench", "10", "Cold room 1 controller", "Cold-room controller"},
      {"bench", "21", "Main panel meter", "Three-phase energy meter"},
      {"bench", "30", "Phase monitor", "Phase and voltage monitor"},
      {"bench", "41", "EEV controller", "EEV controller"},
      {"bench", "50", "Relay output board", "Relay output module"},
      {"mbsim", "10", "Simulated cold room", "Cold-room controller"},
      {"linea", "1", "Cold room 1", "Cold-room controller"},
      {"linea", "2", "Cold room 2", "Cold-room controller"},
      {"linea", "3", "Cold room 3", "Cold-room controller"},
      {"linea", "4", "Antechamber", "Cold-room controller"},
      {"irr", "1", "Fertigation PLC", "Irrigation PLC"},
      {"irr", "2", "Valve module, sectors C-D", "Valve expansion module"},
  };
  // The second row gives "unit 21 · Main panel meter" with the target "open:device:bench:21". The
  // session name is looked up by id, so a renamed session needs no change here.
  for (const auto& d : devices)
    out.push_back(korv::action("Devices", fmt::format("unit {} \xC2\xB7 {}", d.unit, d.device))
                      .detail(fmt::format("{} \xC2\xB7 {}", d.map, demo_session_name(d.conn)))
                      .connection(d.conn)
                      .target(tab_target("device", d.conn, d.unit))
                      .glyph(DEMO_GLYPH("cpu")));
  // The icon is a std::string because DEMO_GLYPH yields a temporary string; a const char* taken
  // from it would dangle.
  struct Reg {
    const char* name;
    int address;
    std::string icon;
  };
  // The pencil marks the setpoint and the differential, the other registers get the hash sign. The
  // address is shown as a decimal number at the start of the detail.
  const Reg regs[] = {{"temp_room", 0, DEMO_GLYPH("hash")},      {"temp_evaporator", 1, DEMO_GLYPH("hash")},
                      {"temp_aux", 2, DEMO_GLYPH("hash")},       {"setpoint", 3, DEMO_GLYPH("pencil")},
                      {"differential", 4, DEMO_GLYPH("pencil")}, {"status", 5, DEMO_GLYPH("hash")},
                      {"energy_total", 12, DEMO_GLYPH("hash")}};
  // The three places are devices with the same register map, "Cold-room controller", so one
  // register list fits them. Seven registers at three places give 21 entries.
  const std::pair<const char*, const char*> places[] = {{"bench", "10"}, {"linea", "1"}, {"linea", "2"}};
  // The register is the outer loop, so one name stands together for its three devices. The target
  // opens the device and does not name the register.
  for (const auto& r : regs)
    for (const auto& [conn, unit] : places)
      out.push_back(
          korv::action("Registers", r.name)
              .detail(fmt::format("{} \xC2\xB7 unit {} \xC2\xB7 {}", r.address, unit, demo_session_name(conn)))
              .connection(conn)
              .target(tab_target("device", conn, unit))
              .glyph(r.icon)
              .mono());
}

// The OPC UA palette: its actions, the nodes and methods of both servers, and subscriptions.
void opcua_demo_actions(std::vector<korv::Action>& out) {
  out.push_back(korv::action("Actions", "Pause OPC UA publishing")
                    .detail("SetPublishingMode on every subscription")
                    .target(action_id("publishing"))
                    .glyph(DEMO_GLYPH("pause")));
  out.push_back(korv::action("Actions", "Discover OPC UA servers (GetEndpoints)")
                    .target(action_id("discover"))
                    .glyph(DEMO_GLYPH("radar")));
  out.push_back(
      korv::action("Actions", "OPC UA certificates").target(app_view("certs")).glyph(DEMO_GLYPH("shield-check")));
  // Opens the simulator's view with no item, which gives the target "open:sim:uasim:".
  out.push_back(korv::action("Actions", "OPC UA simulator: faults")
                    .target(tab_target("sim", "uasim", std::nullopt))
                    .glyph(DEMO_GLYPH("flask-conical")));
  // The path is kept apart from the member because demo_object_label needs the object alone, while
  // the node id needs both joined by a dot.
  const std::pair<const char*, const char*> nodes[] = {
      {"Intake.P101", "Speed"},        {"Intake.P101", "SpeedSetpoint"}, {"Intake.P101", "MotorCurrent"},
      {"Intake.P101", "Running"},      {"Intake.P102", "Speed"},         {"Storage.T301", "Level"},
      {"Filtration.F202", "Turbidity"}};
  const std::pair<const char*, const char*> methods[] = {
      {"Intake.P101", "Start"}, {"Intake.P101", "Stop"}, {"Filtration.F201", "StartBackwash"}};
  // The treatment server and the simulator offer the same objects, so the two tables are run once
  // for each: 2 times 7 nodes and 3 methods make 20 entries. The session name in the detail tells
  // the twins apart.
  for (const char* conn : {"wtp", "uasim"}) {
    const std::string name = demo_session_name(conn);
    for (const auto& [path, member] : nodes) {
      // "Intake.P101" and "Speed" give "Intake.P101.Speed", which is shown after "ns=2;s=" and
      // also serves as the item of the tab. The label reads "Pump P-101 · Speed".
      const std::string node = fmt::format("{}.{}", path, member);
      out.push_back(korv::action("Nodes", fmt::format("{} \xC2\xB7 {}", demo_object_label(path), member))
                        .detail(fmt::format("ns=2;s={} \xC2\xB7 {}", node, name))
                        .connection(conn)
                        .target(tab_target("node", conn, node))
                        .glyph(DEMO_GLYPH("tag")));
    }
    // Methods differ from nodes in their target: the id "call:wtp:Intake.P101.Start" names a call
    // to run, where a node entry opens a tab.
    for (const auto& [path, member] : methods) {
      const std::string node = fmt::format("{}.{}", path, member);
      out.push_back(korv::action("Methods", fmt::format("{} \xC2\xB7 {}", demo_object_label(path), member))
                        .detail(fmt::format("ns=2;s={} \xC2\xB7 {}", node, name))
                        .connection(conn)
                        .target(action_id(fmt::format("call:{}:{}", conn, node)))
                        .glyph(DEMO_GLYPH("function-square")));
    }
  }
  struct Sub {
    const char *label, *detail, *conn, *item;
  };
  // The session names inside the details are fixed text, unlike in the device entries, so a
  // renamed session must be edited here too. The last field is the subscription number and must
  // match the subscription_row of that session.
  const Sub subs[] = {{"Intake overview", "12 items \xC2\xB7 500 ms \xC2\xB7 Treatment SCADA", "wtp", "1"},
                      {"Fast trend", "3 items \xC2\xB7 250 ms \xC2\xB7 Treatment SCADA", "wtp", "2"},
                      {"Historian check", "2 items \xC2\xB7 5 s \xC2\xB7 Plant historian", "hist", "1"},
                      {"Extruder", "5 items \xC2\xB7 1 s \xC2\xB7 Lab PLC", "lab", "1"}};
  for (const auto& s : subs)
    out.push_back(korv::action("Subscriptions", s.label)
                      .detail(s.detail)
                      .connection(s.conn)
                      .target(tab_target("items", s.conn, s.item))
                      .glyph(DEMO_GLYPH("list")));
}

// The MQTT palette: its actions, topics and Sparkplug nodes.
void mqtt_demo_actions(std::vector<korv::Action>& out) {
  // The ids name the session "broker" after the colon, while the labels call it "Plant broker".
  // The bytes E2 80 A6 at the end of the label are the UTF-8 form of an ellipsis.
  out.push_back(korv::action("Actions", "Publish to Plant broker\xE2\x80\xA6")
                    .detail("MQTT")
                    .target(action_id("publish:broker"))
                    .glyph(DEMO_GLYPH("send")));
  out.push_back(korv::action("Actions", "Rebirth gw-line-a\xE2\x80\xA6")
                    .detail("Plant broker \xC2\xB7 NCMD")
                    .target(action_id("rebirth:broker"))
                    .glyph(DEMO_GLYPH("repeat")));
  out.push_back(korv::action("Actions", "Find MQTT brokers (mDNS)")
                    .detail("Discover")
                    .target(action_id("discover"))
                    .glyph(DEMO_GLYPH("radar")));
  // The radio glyph marks the Sparkplug messages of the edge node and its device, the rss glyph
  // the rest, including the STATE topic.
  const std::pair<const char*, std::string> topics[] = {
      {"spBv1.0/STATE/scada-host", DEMO_GLYPH("rss")},
      {"cold/line-a/compressor/c1/status", DEMO_GLYPH("rss")},
      {"cold/line-a/compressor/c2/status", DEMO_GLYPH("rss")},
      {"spBv1.0/ColdStorage/DCMD/gw-line-a/cold-room-2", DEMO_GLYPH("radio")},
      {"spBv1.0/ColdStorage/NBIRTH/gw-line-a", DEMO_GLYPH("radio")},
      {"spBv1.0/ColdStorage/DDATA/gw-line-a/cold-room-1", DEMO_GLYPH("radio")},
      {"$SYS/broker/version", DEMO_GLYPH("rss")}};
  // The entries open the same tab of the broker, because the target has no item; the topic itself
  // appears in the label alone.
  for (const auto& [label, icon] : topics)
    out.push_back(korv::action("Topics", label)
                      .detail("Plant broker")
                      .connection("broker")
                      .target(tab_target("topics", "broker", std::nullopt))
                      .glyph(icon)
                      .mono());
  // The second text is more than a caption: the loop below reads the connection from its beginning
  // and the glyph from its end. A reworded detail can thus change where an entry leads.
  const std::pair<const char*, const char*> nodes[] = {{"ColdStorage/gw-line-a", "Plant broker \xC2\xB7 edge node"},
                                                       {"gw-line-a/cold-room-1", "Plant broker \xC2\xB7 device"},
                                                       {"gw-line-a/cold-room-2", "Plant broker \xC2\xB7 device"},
                                                       {"gw-line-a/antechamber", "Plant broker \xC2\xB7 dead device"},
                                                       {"Bench/bench-edge", "MQTT simulator \xC2\xB7 edge node"}};
  for (const auto& [path, detail] : nodes) {
    const std::string_view p(path), d(detail);
    // "MQTT simulator · edge node" leads to "mqsim"; other beginnings lead to "broker", so a node
    // of a third broker would need a case of its own.
    const std::string conn = d.starts_with("MQTT simulator") ? "mqsim" : "broker";
    // Keeps what follows the last slash: "ColdStorage/gw-line-a" gives "gw-line-a", the item that
    // sparkplug_row sets. Without a slash rfind returns npos, npos + 1 wraps to 0, and the whole
    // path is kept.
    const std::string item(p.substr(p.rfind('/') + 1));
    out.push_back(korv::action("Sparkplug", path)
                      .detail(detail)
                      .connection(conn)
                      .target(tab_target("sparkplug", conn, item))
                      .glyph(d.ends_with("edge node") ? DEMO_GLYPH("router") : DEMO_GLYPH("radio"))
                      .mono());
  }
}

}  // namespace

// The helpers append to the vector they are given and keep its order, so the general actions stand
// before the entries for devices, nodes or topics.
std::vector<korv::Action> demo_actions(korv::ProtocolKind kind) {
  std::vector<korv::Action> out;
  if (kind == korv::kind_modbus) modbus_demo_actions(out);
  else if (kind == korv::kind_opcua) opcua_demo_actions(out);
  else mqtt_demo_actions(out);
  return out;
}

std::vector<korv::Problem> demo_problems(korv::ProtocolKind kind) {
  // Wraps demo_tab_ref in the optional that demo_problem expects; the item may be left out, as for
  // the alarms view.
  auto t = [](std::string view, std::string conn, std::optional<std::string> item = std::nullopt) {
    return std::optional<korv::TabRef>(demo_tab_ref(std::move(view), std::move(conn), std::move(item)));
  };
  // Makes the button of a problem: a label to show and an action id such as "retry:pump", with the
  // session after the colon.
  auto a = [](std::string label, std::string id) { return std::optional<korv::ProblemAction>({std::move(label), std::move(id)}); };
  // One nullopt converts to both optional types, so it can stand for a missing tab as well as for
  // a missing action.
  const auto none = std::nullopt;
  // A problem that opens a side view of the shell.
  auto in_view = [](korv::Problem p, std::string_view side_view) {
    // Takes the problem by value, adds the side view and hands it back. The problems passed in
    // have neither tab nor action, so the view is the one place they lead to.
    p.view = app_view(side_view);
    return p;
  };
  // The entries run from errors over warnings to infos; put a new one into its group. Where a text
  // ends in a hex escape and the next character is a hex digit, the literal is split, as in "\xB0"
  // "C": unsplit, the C would be read as part of the escape.
  if (kind == korv::kind_modbus)
    return {
        demo_problem(korv::Severity::error, "bench", "Unit not answering", "unit 41 \xC2\xB7 EEV controller",
                     "11 consecutive timeouts; backing off, next try in 8 s", t("device", "bench", "41"), none),
        demo_problem(korv::Severity::error, "pump", "Connection refused", "192.168.50.31:502",
                     "The first connect failed 12 min ago; nothing is polled until you retry", none,
                     a("Retry", "retry:pump")),
        demo_problem(korv::Severity::warning, "linea", "Door open too long", "unit 3 \xC2\xB7 Cold room 3",
                     "alarm_code 3 \xC2\xB7 room at -12.1 \xC2\xB0" "C", t("device", "linea", "3"), none),
        demo_problem(korv::Severity::info, "bench", "Sentinel value", "unit 10 \xC2\xB7 temp_aux", "reads 32767: probe not fitted",
                     t("device", "bench", "10"), none),
        demo_problem(korv::Severity::info, "bench", "Adapter latency timer at 16 ms", "/dev/ttyUSB0",
                     "Adds ~15 ms to every request; 1 ms is safe on FTDI", t("bus", "bench"), none),
    };
  if (kind == korv::kind_opcua)
    return {
        // The first two errors belong to the sessions without cells and children. Several texts
        // echo other tables: the revised interval of 250 ms is the "250 ms*" badge of Fast trend,
        // and its item "2" is that subscription's number.
        demo_problem(korv::Severity::error, "gw2", "Server certificate not trusted", "CN=edge-gw-l2", "Review the thumbprint before trusting it",
                     none, a("Review", "review:gw2")),
        demo_problem(korv::Severity::error, "pal", "Server rejected this client's certificate", "10.4.2.31:4840",
                     "ERR Bad_SecurityChecksFailed on OpenSecureChannel", none, a("Retry", "retry:pal")),
        demo_problem(korv::Severity::warning, "wtp", "Bad_SensorFailure", "Filter F-202 \xC2\xB7 Turbidity",
                     "There has been a failure in the sensor from which the value is derived", t("items", "wtp", "1"), none),
        demo_problem(korv::Severity::warning, "wtp", "Uncertain_LastUsableValue", "Remote RTU-7 \xC2\xB7 OutletFlow", "No update for 6 min",
                     t("items", "wtp", "1"), none),
        demo_problem(korv::Severity::warning, "wtp", "Queue overflow", "Fast trend \xC2\xB7 MotorCurrent",
                     "Sampled every 50 ms, published every 250 ms, queue 4: samples dropped", t("items", "wtp", "2"), none),
        demo_problem(korv::Severity::warning, "wtp", "2 unacknowledged alarms", "Alarms & events", "Highest severity 700: Tank T-301 level high",
                     t("alarms", "wtp"), none),
        demo_problem(korv::Severity::warning, "uasim", "Bad_SensorFailure", "Filter F-202 \xC2\xB7 Turbidity",
                     "There has been a failure in the sensor from which the value is derived", t("items", "uasim", "1"),
                     none),
        demo_problem(korv::Severity::warning, "uasim", "Uncertain_LastUsableValue", "Remote RTU-7 \xC2\xB7 OutletFlow", "No update for 6 min",
                     t("items", "uasim", "1"), none),
        demo_problem(korv::Severity::info, "wtp", "Publishing interval revised", "Fast trend", "Requested 100 ms, the server granted 250 ms",
                     t("items", "wtp", "2"), none),
        demo_problem(korv::Severity::info, "wtp", "Source clock 74 s behind the server", "Pump P-101, P-102",
                     "SourceTimestamp lags ServerTimestamp by 74.0 s", t("items", "wtp", "1"), none),
        in_view(demo_problem(korv::Severity::info, "wtp", "Server certificate expires in 23 days",
                             fmt::format("CN={}", scada_host), "Valid to 2026-11-05", none, none),
                "certs"),
        demo_problem(korv::Severity::info, "lab", "Session timeout revised to 5 min", "Lab PLC", "Requested 60 min; reconnect after 5 min idle",
                     t("server", "lab"), none),
        demo_problem(korv::Severity::info, "uasim", "Publishing interval revised", "Fast trend", "Requested 100 ms, the server granted 250 ms",
                     t("items", "uasim", "2"), none),
    };
  // Made with TabRef::make and not with t, because this tab is named by its view alone, without a
  // connection or an item.
  korv::TabRef tags_tab = korv::TabRef::make("tags");
  // The dead device is the "antechamber" row with the DDEATH badge, and the keep-alive of 30 s is
  // the one shown in the session's cell and badge. The register range is split before "13" for the
  // same reason as the degree sign: its digits would join the escape.
  return {
      demo_problem(korv::Severity::error, "broker", "Retained command on a Sparkplug DCMD topic", "DCMD/gw-line-a/cold-room-2",
                   "Replayed to the gateway on every reconnect: setpoint 4.0 \xC2\xB0" "C for cold-room-2",
                   t("topics", "broker"), none),
      demo_problem(korv::Severity::warning, "broker", "Published value disagrees with its Modbus source", "cold-room-2 \xC2\xB7 energy_total",
                   "The gateway decodes linea unit 2 registers 12\xE2\x80\x93" "13 as CDAB", tags_tab, none),
      demo_problem(korv::Severity::warning, "broker", "Device dead (DDEATH): metrics stale", "gw-line-a/antechamber",
                   "4 min ago \xC2\xB7 last data 4 min ago", t("sparkplug", "broker", "antechamber"), none),
      in_view(demo_problem(korv::Severity::warning, "tele", "Client certificate expires in 12 days", "CN=korvel-ops07",
                           "Valid to 2026-10-31; the TLS handshake fails after that", none, none),
              "certs"),
      demo_problem(korv::Severity::info, "broker", "Sparkplug seq gap: 3 messages lost", "gw-line-a \xC2\xB7 seq 117 \xE2\x86\x92 120",
                   "QoS 0 messages dropped while the gateway's cellular backup link flapped",
                   t("sparkplug", "broker", "gw-line-a"), none),
      demo_problem(korv::Severity::info, "broker", "Keep-alive revised to 30 s", "CONNACK Server Keep Alive", "Requested 60 s",
                   t("session", "broker"), none),
      demo_problem(korv::Severity::info, "tele", "Maximum QoS 1: a QoS 2 subscription was downgraded", "wtp/alarms/#",
                   "SUBACK granted QoS 1", t("subs", "tele"), none),
  };
}

// Turns a session id into the name shown, across the three protocols; the palette uses it for its
// details. The result is a copy, so a caller may keep or change it.
std::string demo_session_name(std::string_view id) {
  // The sample sets never change: their names are gathered once, not rebuilt at every look-up.
  static const std::vector<std::pair<std::string, std::string>> names = [] {
    std::vector<std::pair<std::string, std::string>> out;
    // Calls the builders directly, so they must not call demo_session_name themselves: entering
    // the initialization of a static again from within it is undefined behaviour.
    for (const auto& set : {demo_modbus_buses(), demo_opcua_sessions(), demo_mqtt_sessions()})
      for (const auto& s : set) out.emplace_back(s.id, s.name);
    return out;
  }();
  // A linear search over a handful of sessions. If two protocols used the same id, the first in
  // the order Modbus, OPC UA, MQTT would win, so ids should be unique across the three sets.
  for (const auto& [key, name] : names)
    if (key == id) return name;
  // An unknown id comes back unchanged, so a mistyped one shows up as raw text in a label and
  // raises no error.
  return std::string(id);
}

}  // namespace korvel
