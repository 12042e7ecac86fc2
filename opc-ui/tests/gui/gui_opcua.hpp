#pragma once
// The set-up the OPC UA GUI tests share: the saved "Line 1 bench" profile, a project with tags on
// the plant's pump, the explorer rows found in the UI trace, the connect from the row's link,
// the plant connected with those tags, and the request log's lines.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korv_test/gui_app.hpp"
#include "korv_test/ua_peer.hpp"

namespace gui_opcua {

using namespace std::chrono_literals;

// "Line 1 bench" on `url`, with the security policy and mode given (None by default); `safety`
// (when given) is the profile's "safety" object, for example {"confirm_writes": false}.
inline void save_line1(const korv_test::GuiSession& gui, const std::string& url, std::string_view policy = "None",
                       std::string_view mode = "None", std::string_view safety = {}) {
  const auto folder = gui.config_dir() / "opcua";
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "workspace.json") << R"({"version": 1, "sites": ["bench"], "profiles": [{
    "id": "line1", "name": "Line 1 bench", "site": "bench", "color": "#4FA25A", "url": ")"
                                           << url << R"(", "policy": ")" << policy << R"(", "mode": ")" << mode << R"(",
    "login": {"kind": "Anonymous"})" << (safety.empty() ? "" : ", \"safety\": ") << safety << "}]}";
}

struct ProjectTag {
  std::string id;
  std::string node;  // the name under Line1.P101
  std::string eu;
};

// A project with tags on the plant's pump, opened through last_project.
inline void project_with_tags(const korv_test::GuiSession& gui, const std::vector<ProjectTag>& tags) {
  const auto project = gui.root() / "line1.korv.yaml";
  std::string text = "# Korvel project\nversion: 1\nname: Line 1\nsites:\n  - { id: bench, name: Bench }\ntags:\n";
  for (const ProjectTag& t : tags) {
    text += "  - id: " + t.id + "\n    label: " + t.id + "\n    connection: line1\n";
    text += "    node: nsu=urn:korvel:test:plant;s=Line1.P101." + t.node + "\n";
    if (!t.eu.empty()) text += "    eu: " + t.eu + "\n";
  }
  korv_test::write_file(project, text);
  gui.write_settings("{\"last_project\": \"" + project.string() + "\"}");
}

inline std::optional<korv_test::TraceText> row_with(const korv_test::GuiSession& gui, std::string_view start,
                                                    std::chrono::milliseconds timeout) {
  std::optional<korv_test::TraceText> row;
  korv_test::wait_until(
      [&] {
        for (const auto& t : gui.trace())
          if (t.role == "tree-row" && t.text.starts_with(start)) row = t;
        return row.has_value();
      },
      timeout);
  return row;
}

// The texts drawn on the same tree row as `row` (its label, marks and link).
inline std::vector<std::string> row_texts(const korv_test::GuiSession& gui, const korv_test::TraceText& row) {
  std::vector<std::string> out;
  for (const auto& t : gui.trace())
    if (t.id == row.id) out.push_back(t.text);
  return out;
}

inline bool has(const std::vector<std::string>& texts, std::string_view text) {
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// How many lines of the request log hold every one of `parts`.
inline std::size_t log_count(const std::filesystem::path& log, const std::vector<std::string>& parts) {
  std::ifstream in(log);
  std::size_t n = 0;
  for (std::string line; std::getline(in, line);)
    if (std::all_of(parts.begin(), parts.end(), [&](const std::string& p) { return line.find(p) != std::string::npos; }))
      ++n;
  return n;
}

// Whether a line of the request log holds every one of `parts`.
inline bool log_has(const std::filesystem::path& log, const std::vector<std::string>& parts) {
  return log_count(log, parts) > 0;
}

inline bool wait_log(const std::filesystem::path& log, const std::vector<std::string>& parts,
                     std::chrono::milliseconds timeout = 60s) {
  return korv_test::wait_until([&] { return log_has(log, parts); }, timeout);
}

// Whether some text of the latest trace contains `part`.
inline bool trace_contains(const korv_test::GuiSession& gui, std::string_view part) {
  for (const auto& t : gui.trace())
    if (t.text.find(part) != std::string::npos) return true;
  return false;
}

inline bool wait_contains(const korv_test::GuiSession& gui, std::string_view part,
                          std::chrono::milliseconds timeout = 60s) {
  return korv_test::wait_until([&] { return trace_contains(gui, part); }, timeout);
}

// The first trace text of `role` starting with `start` (the rightmost one when `rightmost`).
inline std::optional<korv_test::TraceText> text_starting(const korv_test::GuiSession& gui, std::string_view start,
                                                         std::string_view role, std::chrono::milliseconds timeout = 20s,
                                                         bool rightmost = false) {
  std::optional<korv_test::TraceText> found;
  korv_test::wait_until(
      [&] {
        for (const auto& t : gui.trace()) {
          if ((!role.empty() && t.role != role) || !t.text.starts_with(start)) continue;
          if (!found || (rightmost && t.x > found->x)) found = t;
        }
        return found.has_value();
      },
      timeout);
  return found;
}

// Clicks `field`, replaces its text and ends with Return when asked. Keys pressed faster than
// frames are drawn can be lost, so the field is emptied until no text shows at its place (an
// empty field draws none).
inline bool type_into_field(const korv_test::GuiSession& gui, const std::string& window,
                            const korv_test::TraceText& field, const std::string& text, bool enter) {
  auto shown = [&] {
    for (const auto& t : gui.trace())
      if (t.role == "field" && std::abs(t.x - field.x) <= 4 && std::abs(t.y - field.y) <= 4 && !t.text.empty())
        return true;
    return false;
  };
  if (!gui.click_at(window, field.centre_x(), field.centre_y())) return false;
  for (int attempt = 0; attempt < 5 && shown(); ++attempt) {
    gui.run({"xdotool", "key", "--delay", "80", "ctrl+a", "BackSpace"});
    korv_test::wait_until([&] { return !shown(); }, 2s);
  }
  if (shown()) return false;
  gui.run({"xdotool", "type", "--delay", "40", text});
  if (enter) gui.run({"xdotool", "key", "Return"});
  return true;
}

// Clicks the field holding `value`, replaces its text and ends with Return when asked.
inline bool type_into(const korv_test::GuiSession& gui, const std::string& window, std::string_view value,
                      const std::string& text, bool enter) {
  auto field = text_starting(gui, value, "field");
  return field && type_into_field(gui, window, *field, text, enter);
}

// The Project tags page opened and the row of the tag starting with `name` clicked; an empty
// text when that went well, else what went wrong.
inline std::string click_project_tag(const korv_test::GuiSession& gui, const std::string& window,
                                     std::string_view name) {
  if (!gui.click_text(window, "Project tags", 60s, "tree-row")) return "no Project tags row";
  auto row = text_starting(gui, name, "cell");
  if (!row) return "no row of " + std::string(name);
  if (!gui.click_at(window, row->centre_x(), row->centre_y())) return "the click failed";
  return {};
}

// The row of the Bench site starting with `start`, the site opened first when it is closed.
inline std::optional<korv_test::TraceText> bench_site_row(const korv_test::GuiSession& gui, const std::string& window,
                                                          std::string_view start) {
  auto row = row_with(gui, start, 3s);
  if (row) return row;
  if (!gui.click_text(window, "Bench", 60s, "tree-row")) return std::nullopt;
  return row_with(gui, start, 20s);
}

// The `index`th button (from the top) of the window's left stripe clicked, once the stripe's
// six buttons are drawn; false when they are not.
inline bool click_stripe_button(const korv_test::GuiSession& gui, const std::string& window, std::size_t index) {
  std::vector<korv_test::TraceText> stripe;
  const bool drawn = korv_test::wait_until([&] {
    stripe.clear();
    for (const auto& t : gui.trace())
      if (t.role == "button" && t.x < 44) stripe.push_back(t);
    return stripe.size() >= 6;
  }, std::chrono::seconds(20));
  if (!drawn || index >= stripe.size()) return false;
  std::sort(stripe.begin(), stripe.end(), [](const auto& a, const auto& b) { return a.y < b.y; });
  return gui.click_at(window, stripe[index].centre_x(), stripe[index].centre_y());
}

// The Bench site opened and the `link` of the row starting with `name` clicked; an empty text
// when that went well, else what went wrong.
inline std::string click_bench_row_link(const korv_test::GuiSession& gui, const std::string& window,
                                        std::string_view name, std::string_view link_text) {
  auto row = bench_site_row(gui, window, name);
  if (!row) return "no " + std::string(name) + " row";
  std::optional<korv_test::TraceText> link;
  korv_test::wait_until(
      [&] {
        for (const auto& t : gui.trace())
          if (t.id == row->id && t.text == link_text) link = t;
        return link.has_value();
      },
      60s);
  if (!link) return "no " + std::string(link_text) + " link";
  if (!gui.click_at(window, link->centre_x(), link->centre_y())) return "the click failed";
  return {};
}

// The Bench site opened and the Connect link of "Line 1 bench" clicked.
inline std::string click_line1_connect(const korv_test::GuiSession& gui, const std::string& window) {
  return click_bench_row_link(gui, window, "Line 1 bench", "Connect");
}

// The chevron of a tree row (its leftmost text) clicked; false when the row has none.
inline bool click_chevron(const korv_test::GuiSession& gui, const std::string& window, const korv_test::TraceText& row) {
  std::optional<korv_test::TraceText> chevron;
  for (const auto& t : gui.trace())
    if (t.role == "tree-row" && t.id == row.id && (!chevron || t.x < chevron->x)) chevron = t;
  if (!chevron) return false;
  gui.click_at(window, chevron->centre_x(), chevron->centre_y());
  return true;
}

// The Bench site opened, "Line 1 bench" connected from its row's link and its rows shown; an
// empty text when that went well, else what went wrong.
inline std::string connect_line1(const korv_test::GuiSession& gui, const std::string& window,
                                 const std::filesystem::path& log) {
  if (std::string clicked = click_line1_connect(gui, window); !clicked.empty()) return clicked;
  if (!wait_log(log, {"\"service\":\"ActivateSession\""}, 60s)) return "no ActivateSession";
  auto row = row_with(gui, "Line 1 bench", 5s);
  if (!row) return "the row went";
  if (!gui.wait_for_text("Address space", 3s, "tree-row") && !click_chevron(gui, window, *row)) return "no chevron";
  if (!gui.wait_for_text("Address space", 60s, "tree-row")) return "the rows did not open";
  return {};
}

// The bench started and connected from the palette ("OPC UA simulator: faults"), its page
// serving (the bench connection restores its own subscriptions); an empty text when that went
// well, else what went wrong. The page's header ("Serving") shows in the frame after the entry
// runs; on a loaded machine the palette has closed on Return without running it (the Welcome
// page stayed), so while the page is not there once the palette is gone, the entry is run
// again as the user would, three times at most; a run that did start the page only brings its
// tab to the front again.
inline std::string connect_bench(const korv_test::GuiSession& gui, const std::string& window) {
  const std::string entry = "OPC UA simulator: faults";
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (!korv_test::run_palette_entry(gui, window, entry)) return "the palette entry did not run";
    if (gui.wait_for_text("Serving", attempt == 2 ? 60s : 20s)) return {};
    // The palette still open with the query (Return was lost): Escape closes it first.
    if (gui.wait_for_text(entry, 0s, "field")) {
      korv_test::window_keys(gui, window, {"key", "Escape"});
      gui.wait_for_text_gone(entry, 10s);
    }
  }
  return "the bench is not serving";
}

// The bench connection's Trace row clicked in the explorer, its site and row opened first when
// they are closed; an empty text when that went well, else what went wrong.
inline std::string open_bench_trace(const korv_test::GuiSession& gui, const std::string& window) {
  auto row = bench_site_row(gui, window, "OPC UA simulator");
  if (!row) return "no OPC UA simulator row";
  if (!gui.wait_for_text("Trace", 3s, "tree-row") && !click_chevron(gui, window, *row)) return "no chevron";
  if (!gui.click_text(window, "Trace", 60s, "tree-row")) return "no Trace row";
  return {};
}

// A zenity that answers every file dialog with `answer`, first on PATH.
inline korv_test::Environment stub_zenity(const korv_test::GuiSession& gui, const std::filesystem::path& answer) {
  const auto bin = gui.root() / "bin";
  std::filesystem::create_directories(bin);
  korv_test::write_file(bin / "zenity", "#!/bin/sh\nprintf '%s\\n' '" + answer.string() + "'\n");
  std::filesystem::permissions(bin / "zenity", std::filesystem::perms::owner_all);
  const char* path = std::getenv("PATH");
  return {{"PATH", bin.string() + ":" + (path != nullptr ? path : "/usr/bin:/bin")}};
}

// Korvel under Xvfb against ua-server.mjs --workbench (its request log at `log`, `extra` its
// further flags), with "Line 1 bench" saved and a project holding tags on the pump's Speed,
// Sensor and Setpoint (or on `tags`).
struct ConnectedPlant {
  korv_test::GuiSession gui{{.window_manager = true, .ui_trace = true}};
  std::filesystem::path log = gui.root() / "requests.jsonl";
  ua_peer::UaServer server;
  std::string window;
  std::string safety;  // the profile's "safety" object; empty: the defaults
  korv_test::Environment environment;  // the program's, on top of the session's
  std::vector<ProjectTag> tags{{"p101.speed", "Speed", "r/min"}, {"p101.sensor", "Sensor", ""},
                               {"p101.setpoint", "Setpoint", ""}};

  ConnectedPlant() : ConnectedPlant(std::vector<std::string>{}) {}
  explicit ConnectedPlant(const std::vector<std::string>& extra) : server{server_options(log, extra)} {}

  static ua_peer::ServerOptions server_options(const std::filesystem::path& log, const std::vector<std::string>& extra) {
    std::vector<std::string> args{"--workbench", "--request-log", log.string()};
    args.insert(args.end(), extra.begin(), extra.end());
    return ua_peer::ServerOptions{args, {}, 0, {}, {}};
  }

  // Opens the program and connects "Line 1 bench"; an empty text when that went well, else
  // what went wrong.
  std::string start() {
    if (!server.ready()) return "the plant did not start: " + server.output();
    save_line1(gui, server.url(), "None", "None", safety);
    project_with_tags(gui, tags);
    auto opened = korv_test::open_korvel(gui, environment, "Line 1 bench", 60s);
    if (!opened) return opened.error();
    window = *opened;
    const std::string connected = connect_line1(gui, window, log);
    return connected.empty() ? connected : connected + "\n" + korv_test::read_file(gui.ui_trace_file());
  }
};

}  // namespace gui_opcua
