#pragma once
// What the tests of the real MQTT front end under Xvfb share: wrapped trace texts read as one
// line, a trace text found by a part of it, file digests and the window manager's close.
#include <gtest/gtest.h>

#include <cmath>
#include <expected>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "korv_test/gui_app.hpp"
#include "korv_test/mosquitto.hpp"

namespace gui_mqtt {

using namespace std::chrono_literals;
using korv_test::read_file;
namespace fs = std::filesystem;

inline constexpr auto close_timeout = 30s;

// A wrapped text as one line: the layout breaks after a blank.
inline std::string unwrapped(std::string text) {
  std::erase(text, '\n');
  return text;
}

inline std::string sha256(const fs::path& file) {
  return korv_test::run_capture({"sha256sum", file.string()}).out.substr(0, 64);
}

// Waits, bounded, for a trace text that holds `part`.
inline std::optional<korv_test::TraceText> wait_for_text_holding(const korv_test::GuiSession& gui, std::string_view part,
                                                           std::chrono::milliseconds timeout) {
  std::optional<korv_test::TraceText> found;
  korv_test::wait_until(
      [&] {
        for (const auto& t : gui.trace())
          if (t.text.find(part) != std::string::npos) {
            found = t;
            return true;
          }
        return false;
      },
      timeout);
  return found;
}

// Writes connections.json with one saved connection "e2e" named "E2E broker" on the port,
// with the JSON members `more` (each after a comma) added to it.
inline void save_e2e_connection(const korv_test::GuiSession& gui, int port, std::string_view more = {}) {
  const fs::path mqtt = gui.config_dir() / "mqtt";
  fs::create_directories(mqtt);
  std::ofstream out(mqtt / "connections.json");
  out << "{\"version\": 1, \"connections\": [{\"id\": \"e2e\", \"name\": \"E2E broker\", \"color\": \"#C9912C\", "
         "\"site\": \"bench\", \"url\": \"mqtt://127.0.0.1:"
      << port << "\", \"client_id\": \"korvel-e2e\"" << more << "}]}";
}

// "e2e" with a subscription to "#", so the session receives what is published.
inline void save_subscribed_connection(const korv_test::GuiSession& gui, int port) {
  save_e2e_connection(gui, port, ", \"subs\": [{\"id\": 1, \"filter\": \"#\", \"qos\": 1}]");
}

// Unfolds the explorer row of the connection that starts with `name` by its chevron, the
// row's first glyph, unless its child row `child` already shows; false when the row never
// appeared or has no chevron.
inline bool unfold_connection_row(const korv_test::GuiSession& gui, const std::string& window, std::string_view name,
                                  std::string_view child) {
  std::optional<korv_test::TraceText> row;
  korv_test::wait_until(
      [&] {
        for (const auto& t : gui.trace())
          if (t.role == "tree-row" && t.text.starts_with(name)) row = t;
        return row.has_value();
      },
      60s);
  if (!row) return false;
  if (gui.wait_for_text(child, 2s, "tree-row")) return true;
  std::optional<korv_test::TraceText> chevron;
  for (const auto& t : gui.trace())
    if (t.role == "tree-row" && t.id == row->id && (!chevron || t.x < chevron->x)) chevron = t;
  return chevron && gui.click_at(window, chevron->centre_x(), static_cast<int>(chevron->y + chevron->h / 2));
}

// Opens the explorer row of the connection `name` unless its "Topics" child already shows.
inline bool expand_connection_row(const korv_test::GuiSession& gui, const std::string& window, const std::string& name) {
  return unfold_connection_row(gui, window, name, "Topics");
}

// A secondary click on the first trace text of `role` that starts with `text` (a row draws
// its label and note as one text), as a user opens a row's menu.
inline bool secondary_click(const korv_test::GuiSession& gui, const std::string& window, std::string_view text,
                            std::string_view role) {
  std::optional<korv_test::TraceText> r;
  korv_test::wait_until(
      [&] {
        for (const auto& t : gui.trace())
          if (t.role == role && t.text.starts_with(text)) {
            r = t;
            return true;
          }
        return false;
      },
      60s);
  return r && gui.click_on(window, *r, 0, 0, 60s, 3);
}

// The clipboard's text once it satisfies `done`, as xclip reads it, or its last text.
template <class Done>
std::string clipboard_when(const korv_test::GuiSession& gui, Done done, std::chrono::milliseconds timeout = 60s) {
  std::string clip;
  korv_test::wait_until(
      [&] {
        clip = gui.run({"xclip", "-selection", "clipboard", "-o"}).out;
        return done(clip);
      },
      timeout);
  return clip;
}

// Opens the connection named `name` as a user does: the palette, the name typed, Return.
inline void open_through_palette(const korv_test::GuiSession& gui, const std::string& window, const std::string& name) {
  gui.run({"xdotool", "windowactivate", "--sync", window});
  korv_test::run_palette_entry(gui, window, name);
}

// The program started with the connections saved, "E2E broker" opened through the palette,
// and `log_line` in the broker's log: the window's id, or what went wrong.
inline std::expected<std::string, std::string> open_saved_session(korv_test::GuiSession& gui, const korv_test::Mosquitto& broker,
                                                                  std::string_view log_line) {
  auto window = korv_test::open_korvel(gui, {}, "E2E broker", std::chrono::seconds(60));
  if (!window) return window;
  open_through_palette(gui, *window, "E2E broker");
  if (!broker.wait_log(log_line, std::chrono::seconds(60))) return std::unexpected(broker.log());
  return window;
}

// "e2e" saved on the broker's port and connected as saved (see open_saved_session).
inline std::expected<std::string, std::string> open_e2e_session(korv_test::GuiSession& gui, const korv_test::Mosquitto& broker) {
  save_e2e_connection(gui, broker.port());
  return open_saved_session(gui, broker, "as korvel-e2e (p5, c1, k60)");
}

// "e2e" saved on the broker's port subscribed to "#", open once the broker logged the
// subscription (see open_saved_session).
inline std::expected<std::string, std::string> open_subscribed_session(korv_test::GuiSession& gui,
                                                                       const korv_test::Mosquitto& broker) {
  save_subscribed_connection(gui, broker.port());
  return open_saved_session(gui, broker, "korvel-e2e 1 #");
}

// Publishes through mosquitto_pub on the broker's port with `args` (such as "-t", a topic,
// "-m", a payload); a failure carries what mosquitto_pub wrote.
inline testing::AssertionResult publish(const korv_test::Mosquitto& broker, std::vector<std::string> args) {
  std::vector<std::string> argv{"mosquitto_pub", "-h", "127.0.0.1", "-p", std::to_string(broker.port())};
  argv.insert(argv.end(), std::make_move_iterator(args.begin()), std::make_move_iterator(args.end()));
  const auto r = korv_test::run_capture(std::move(argv));
  if (r.status.code == 0) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "mosquitto_pub: " << r.err;
}

// Opens a page of the connection whose explorer row starts with `connection` through its
// row under it (`page`, such as "Subscriptions"), unfolding the row by its chevron first.
inline void open_explorer_page(korv_test::GuiSession& gui, const std::string& window, std::string_view connection,
                               std::string_view page) {
  ASSERT_TRUE(unfold_connection_row(gui, window, connection, page)) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.click_text(window, page, 60s, "tree-row")) << read_file(gui.ui_trace_file());
}

// Opens the decoder page and types `hex` into its paste box, as a user does.
inline void paste_into_decoder(korv_test::GuiSession& gui, const std::string& window, const std::string& hex) {
  korv_test::open_decoder_page(gui, window);
  auto caption = wait_for_text_holding(gui, " bytes \xC2\xB7 ", 60s);
  ASSERT_TRUE(caption) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.click_on(window, *caption, 0, static_cast<int>(caption->y) - 30 - caption->centre_y()));
  // The box takes the keyboard from the frame after the click.
  ASSERT_TRUE(gui.wait_for_frame_after(gui.frame_mark()));
  auto mark = gui.frame_mark();
  gui.run({"xdotool", "key", "ctrl+a"});
  ASSERT_TRUE(gui.wait_for_frame_after(mark));
  gui.run({"xdotool", "type", "--delay", "30", hex});
}

// Closes the window through the window manager and checks the program ended with 0.
inline void close_by_window_manager(korv_test::GuiSession& gui) {
  auto r = gui.run({"wmctrl", "-c", "Korvel"});
  EXPECT_EQ(r.status.code, 0) << r.err;
  auto status = gui.program().wait_for(close_timeout);
  ASSERT_TRUE(status) << "still running after wmctrl -c";
  EXPECT_TRUE(status->exited) << "signal " << status->signal;
  EXPECT_EQ(status->code, 0) << read_file(gui.program_stderr());
}

// Whether the grid beside an inspector draws every one of `titles` whole left of the
// inspector's edge, 12 points left of its title `inspector` (in the inspector's face), once
// that title shows. The header row is the one that holds `anchor`, a title no other text of
// the page has, in the header's face.
inline testing::AssertionResult column_titles_beside_inspector(const korv_test::GuiSession& gui,
                                                               std::string_view inspector, std::string_view anchor,
                                                               std::initializer_list<std::string_view> titles) {
  std::optional<korv_test::TraceText> title;
  korv_test::wait_until(
      [&] {
        for (const auto& t : gui.trace())
          if (t.text == inspector && t.font == "inter-semibold") title = t;
        return title.has_value();
      },
      60s);
  if (!title)
    return testing::AssertionFailure() << "no inspector titled " << inspector << "\n" << read_file(gui.ui_trace_file());
  const double right = title->x - 12;
  const auto trace = gui.trace();
  std::optional<double> header_y;
  for (const auto& t : trace)
    if (t.text == anchor && t.font == "inter-medium") header_y = t.y;
  std::string cut;
  for (std::string_view name : titles) {
    const korv_test::TraceText* found = nullptr;
    for (const auto& t : trace)
      if (header_y && t.text == name && t.font == "inter-medium" && std::abs(t.y - *header_y) < 1) found = &t;
    if (!found) cut += std::string(name) + ": not drawn\n";
    else if (found->x + found->w > right + 0.5)
      cut += std::string(name) + " ends at " + std::to_string(found->x + found->w) + ", past " + std::to_string(right) +
             "\n";
  }
  if (!cut.empty()) return testing::AssertionFailure() << cut << read_file(gui.ui_trace_file());
  return testing::AssertionSuccess();
}

}  // namespace gui_mqtt
