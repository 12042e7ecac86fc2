// What decorates the shell's chrome for a Modbus connection: its explorer row notes, the
// status-bar cells, the Project panel's map entries and the panel buttons.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "explorer/notes.hpp"
#include "views/views.hpp"
#include "views/common/workspace.hpp"
#include "views/common/glyph.hpp"
#include "explorer/labels.hpp"

namespace mb::ui {
namespace {

using StatusKind = engine::ConnectionStatus::Kind;

// The pointer leads into the model's own vector, so the callers here use it only inside their
// `engine.read` callback and copy out what they need. It is null when the engine holds no state
// for the id.
const engine::ConnectionState* state_of(const engine::SharedModel& m, std::string_view id) {
  auto it = std::find_if(m.connections.begin(), m.connections.end(),
                         [&](const engine::ConnectionState& c) { return c.profile.id == id; });
  return it == m.connections.end() ? nullptr : &*it;
}

// Sets just the text, icon and tone. A caller that wants a badge or an action fills those fields
// in on the returned note, as the failure and retry notes do.
korv::RowNote note(std::string text, std::string glyph, korv::Tone tone) {
  korv::RowNote n;
  n.text = std::move(text);
  n.icon = std::move(glyph);
  n.tone = tone;
  return n;
}

// A cell without an action is plain text. Actions are strings, either a bare word such as
// "polling" or a verb and a connection id such as "retry:" plus the id.
korv::StatusCell cell(std::string text, std::optional<std::string> glyph = std::nullopt,
                      std::optional<std::string> action = std::nullopt) {
  korv::StatusCell c;
  c.text = std::move(text);
  c.glyph = std::move(glyph);
  c.action = std::move(action);
  return c;
}

}  // namespace

// The simulator is what remains once the three other link types are ruled out, and `serving_rtu`
// matters to it alone; for the others any value gives the same text.
std::string link_summary(const SidebarNode& node, bool serving_rtu) {
  if (const auto* s = std::get_if<SerialLink>(&node.link)) return fmt::format("RTU · {} {}", s->baud, s->line);
  if (const auto* r = std::get_if<RtuOverTcpLink>(&node.link)) return fmt::format("RTU over TCP · {}:{}", r->host, r->port);
  if (const auto* t = std::get_if<TcpLink>(&node.link)) return fmt::format("TCP · {}:{}", t->host, t->port);
  return serving_rtu ? "Simulator · RTU + TCP" : "Simulator · TCP";
}

std::string seconds_text(std::uint32_t ms) {
  // Three decimals hold every whole millisecond exactly: 250 gives "0.250", then "0.25".
  std::string out = fmt::format("{:.3f}", ms / 1000.0);
  while (out.back() == '0') out.pop_back();
  // The point stops the stripping of zeros, so those of the whole part survive: 10000 goes from
  // "10.000" to "10." and ends as "10", and 0 ends as "0".
  if (out.back() == '.') out.pop_back();
  return out;
}

// The order of the pushes is the order of the notes. A failed connection gets the failure and its
// retry and nothing else; otherwise each later note is added on its own condition.
std::vector<korv::RowNote> connection_row_notes(const std::vector<SidebarNode>& rows, const ModbusStore& store,
                                                const EngineLink& engine, const korv::ConnectionEntry& entry) {
  const SidebarNode* node = row_in(rows, entry.id);
  if (node == nullptr) return {};
  const ConnectionProfile* profile = store.find_profile(entry.id);
  // False only for a saved simulator with its RTU side off. A missing profile counts as having
  // one.
  const bool rtu = profile == nullptr || profile->transport.kind != engine::TransportProfile::Kind::Simulator ||
                   profile->transport.rtu;
  std::vector<korv::RowNote> out;
  // `build_rows` sets this text only while the connection is Failed, so its presence is the test
  // for a failure.
  if (node->status_text) {
    // The row is a snapshot and the engine may have moved on since it was built. The full message
    // is used only if the connection is still Failed and has one; otherwise the row's short
    // failure class stands in.
    std::string error = engine.read([&](const engine::SharedModel& m) {
      const auto* s = state_of(m, entry.id);
      return s && s->status.kind == StatusKind::Failed && !s->status.message.empty() ? s->status.message
                                                                                     : *node->status_text;
    });
    korv::RowNote failed = note(std::move(error), MB_GLYPH("alert-circle"), korv::Tone::danger);
    // The badge keeps the short class even when the text is the engine's longer message.
    failed.badge = *node->status_text;
    out.push_back(std::move(failed));
    korv::RowNote retry = note("Retry: a first connect that fails waits for you", MB_GLYPH("refresh-cw"), korv::Tone::neutral);
    retry.action_label = "Retry";
    retry.action = "retry:" + entry.id;
    out.push_back(std::move(retry));
    // Leaving here also keeps the failure from showing twice, because `build_rows` counts it in
    // `errors` and the problems note below would repeat it.
    return out;
  }
  // Errors and alarms share one count, and a single error sets the tone: one error and two alarms
  // read "3 problems" in danger, two alarms alone "2 problems" in warning.
  if (const auto problems = node->errors + node->alarms; problems != 0) {
    out.push_back(note(fmt::format("{} {}", problems, problems == 1 ? "problem" : "problems"), MB_GLYPH("alert-triangle"),
                       node->errors != 0 ? korv::Tone::danger : korv::Tone::warning));
  }
  if (profile && (profile->transport.kind == engine::TransportProfile::Kind::Tcp ||
                  profile->transport.kind == engine::TransportProfile::Kind::RtuOverTcp) &&
      profile->transport.ssh) {
    out.push_back(note(fmt::format("Through the SSH bastion {}", profile->transport.ssh->host), MB_GLYPH("network"),
                       korv::Tone::neutral));
  }
  // Read-only wins over live plant: with the writes hidden, there is none left to ask about.
  if (node->read_only) {
    out.push_back(note("Read-only: every write is hidden", MB_GLYPH("eye"), korv::Tone::neutral));
  } else if (node->live_plant) {
    out.push_back(note("Live plant: writes ask for the register name", MB_GLYPH("lock"), korv::Tone::neutral));
  }
  if (node->up) {
    if (std::holds_alternative<SimulatorLink>(node->link)) {
      out.push_back(note(fmt::format("{} · {}", node->serving ? "Serving" : "Stopped", link_summary(*node, rtu)),
                         MB_GLYPH("minus"), korv::Tone::highlighted));
    } else {
      out.push_back(note(fmt::format("Polling · {}", link_summary(*node, rtu)), MB_GLYPH("minus"), korv::Tone::good_second));
    }
  }
  return out;
}

// Rows give the link and devices, while the state is read afresh from the engine, so the two can
// differ until the rows are rebuilt. No connection, or one without a row, gives empty cells.
korv::StatusCells connection_status_cells(const std::vector<SidebarNode>& rows, const ModbusStore& store,
                                          const EngineLink& engine, bool polling,
                                          const korv::ConnectionEntry* connection, const korv::TabRef& tab,
                                          std::uint64_t now_us) {
  korv::StatusCells out;
  const SidebarNode* node = connection ? row_in(rows, connection->id) : nullptr;
  if (node == nullptr) return out;
  const std::string& id = node->id;
  const bool sim = std::holds_alternative<SimulatorLink>(node->link);
  // Holds copies of the few values needed, so nothing points into the model after the read. The
  // defaults describe a connection the engine does not know: disconnected and never lost.
  struct Status {
    StatusKind kind = StatusKind::Disconnected;
    bool serves_rtu = false;
    std::uint64_t lost_us = 0;
  };
  const Status status = engine.read([&](const engine::SharedModel& m) {
    const auto* s = state_of(m, id);
    return s ? Status{s->status.kind, s->status.rtu.has_value(), s->lost_us} : Status{};
  });
  const ConnectionProfile* profile = store.find_profile(id);
  // While serving, the engine's status decides whether RTU is named, so a profile that asks for
  // RTU still reads "Simulator · TCP" if the status has no RTU part. In the other states the saved
  // setting decides.
  const bool rtu = status.kind == StatusKind::Serving ? status.serves_rtu : (profile == nullptr || profile->transport.rtu);
  out.connection = link_summary(*node, rtu);
  out.protocol = "writes ask for the register name";
  switch (status.kind) {
    case StatusKind::Disconnected:
      // Only a simulator can be started from this cell, through the same "retry:" action as the
      // explorer's Retry.
      out.first.push_back(sim ? cell("Stopped", MB_GLYPH("play"), "retry:" + id) : cell("Not connected", MB_GLYPH("unplug")));
      break;
    case StatusKind::Connecting: out.first.push_back(cell("Connecting", MB_GLYPH("plug"))); break;
    case StatusKind::Connected: {
      // Both variants carry the "polling" action, so the cell can be used in either state. An
      // interval of 2500 ms reads "Polling · 2.5s".
      if (polling) {
        korv::StatusCell c = cell(fmt::format("Polling · {}s", seconds_text(node->interval_ms)), std::nullopt, "polling");
        c.kind = korv::CellKind::connection;
        out.first.push_back(std::move(c));
      } else {
        out.first.push_back(cell("Paused", MB_GLYPH("pause"), "polling"));
      }
      // Present only for a profile with a serial line that the engine has a state for, as
      // `build_rows` fills it.
      if (node->bus_load) {
        korv::StatusCell c = cell(fmt::format("Bus {}% busy", *node->bus_load), MB_GLYPH("activity"), "bus:" + id);
        c.min_width = 960;
        out.first.push_back(std::move(c));
      }
      break;
    }
    case StatusKind::Failed:
      // A link that was up and went down is retried by the engine; a first connect waits for Retry.
      out.first.push_back(status.lost_us != 0 ? cell(fmt::format("Connection lost {} · retrying",
                                                                 attempt_age_text(now_us, status.lost_us)),
                                                     MB_GLYPH("unplug"))
                                              : cell("Not connected · first connect failed", MB_GLYPH("unplug")));
      break;
    case StatusKind::Serving: {
      korv::StatusCell c = cell(status.serves_rtu ? "Serving · RTU + TCP" : "Serving · TCP", std::nullopt, "sim-stop:" + id);
      c.kind = korv::CellKind::connection_second;
      out.first.push_back(std::move(c));
      break;
    }
  }

  const auto view = ModbusView::from_tab_key(tab);
  const SidebarDevice* device = nullptr;
  // The tab must belong to the selected connection, since units repeat between connections: unit 3
  // of another one would otherwise match here.
  if (view && view->kind == ModbusView::Kind::Device && tab.connection == id) {
    for (const auto& d : node->devices)
      if (d.unit == view->unit) {
        device = &d;
        break;
      }
  }
  if (device != nullptr) {
    korv::StatusCell unit = cell(fmt::format("unit {} · {}", device->unit, device->map_file));
    unit.mono = true;
    out.second.push_back(std::move(unit));
    korv::StatusCell count = cell(fmt::format("{} {}", device->register_count, device->register_count == 1 ? "register" : "registers"));
    count.min_width = 960;
    out.second.push_back(std::move(count));
    // A simulator answers for its devices itself, so there is no reply time to look up.
    std::string reply = "served";
    if (!sim) {
      // Reads the latency live rather than from the row's `reply_ms`. Zero covers three cases: no
      // state, no such device, or no average yet.
      const std::uint64_t us = engine.read([&](const engine::SharedModel& m) -> std::uint64_t {
        const auto* s = state_of(m, id);
        if (s == nullptr) return 0;
        for (const auto& d : s->devices)
          if (d.unit == device->unit) return d.average_latency_us;
        return 0;
      });
      // Rounded up so that a measured time never reads as 0 ms: 1 to 1000 µs give "1 ms" and 1001
      // gives "2 ms".
      reply = us == 0 ? "no reply" : fmt::format("{} ms", (us + 999) / 1000);
    }
    korv::StatusCell r = cell(std::move(reply));
    r.min_width = 960;
    out.second.push_back(std::move(r));
  } else if (const auto* serial = std::get_if<SerialLink>(&node->link)) {
    korv::StatusCell port = cell(serial->label);
    port.mono = true;
    out.second.push_back(std::move(port));
    // Empty when the path's last part is not a "usb-" name, and then no blank cell is added.
    if (!serial->adapter.empty()) {
      korv::StatusCell adapter = cell(serial->adapter);
      adapter.min_width = 960;
      out.second.push_back(std::move(adapter));
    }
  } else {
    korv::StatusCell summary = cell(out.connection);
    summary.mono = true;
    out.second.push_back(std::move(summary));
  }
  return out;
}

// Walks the maps and searches the profiles for each. Files that failed to parse are listed too,
// with a count of 0.
std::vector<korv::ProjectItem> map_project_items(const ModbusStore& store) {
  std::vector<korv::ProjectItem> out;
  for (const auto& [file, entry] : store.maps) {
    korv::ProjectItem item;
    item.kind_label = "Register map";
    item.file_name = file;
    // A broken file is named in its row: two of them must not read the same.
    item.title = entry.map ? entry.map->title : file + " \u00B7 does not parse";
    item.count = entry.map ? entry.map->registers.size() : 0;
    // Used by: the first saved connection with a device on this map; the shell shows its colour.
    for (const auto& profile : store.profiles) {
      // Profiles are tried in their saved order and the first match ends the search. Devices count
      // whether enabled or not, and a map that no device names leaves `used_by` as it was
      // constructed.
      const bool uses = std::any_of(profile.devices.begin(), profile.devices.end(),
                                    [&](const auto& device) { return device.map_file == file; });
      if (uses) {
        item.used_by = profile.id;
        break;
      }
    }
    item.kind = korv::kind_modbus;
    item.glyph = MB_GLYPH("file-braces");
    out.push_back(std::move(item));
  }
  return out;
}

std::vector<korv::PanelButton> modbus_panel_buttons(korv::SideView panel, bool selection) {
  if (panel != korv::SideView::project || selection) return {};
  return {korv::PanelButton{"New map", "newmap", MB_GLYPH("file-plus"), false}};
}

}  // namespace mb::ui
