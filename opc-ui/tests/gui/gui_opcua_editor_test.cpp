// The OPC UA connection editor of the real front end under Xvfb, against a node-opcua server
// with an open and a secured policy: Ctrl N and "OPC UA" open it, "Get endpoints" lists what the
// server offers, "Test connection" goes through the trust window to an active session, and
// "Save and connect" closes the editor with the new connection connected in the explorer.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "gui_opcua.hpp"

namespace {

using namespace std::chrono_literals;
using namespace gui_opcua;
using korv_test::read_file;

// Types `text` into the program's window, which has the keyboard focus in the field wanted.
void type(const korv_test::GuiSession& gui, const std::string& window, const std::string& text) {
  korv_test::window_keys(gui, window, {"type", "--delay", "40", text});
}

// The status bar's "N of M connected": (N, M), once the bar shows it.
std::optional<std::pair<int, int>> connected_count(const korv_test::GuiSession& gui) {
  constexpr std::string_view of = " of ", tail = " connected";
  for (const auto& t : gui.trace()) {
    const auto at = t.text.find(of);
    if (t.role != "status" || at == std::string::npos || !t.text.ends_with(tail)) continue;
    const std::string total = t.text.substr(at + of.size(), t.text.size() - at - of.size() - tail.size());
    return std::pair{std::stoi(t.text.substr(0, at)), std::stoi(total)};
  }
  return std::nullopt;
}

// The name "Line 3 PLC", then `url` on the Endpoint section, each field taking the keyboard
// from the frame after its click; an empty text when that went well, else what went wrong.
std::string type_name_and_url(const korv_test::GuiSession& gui, const std::string& window, const std::string& url) {
  if (!gui.click_text(window, "Line 3 PLC", 60s, "hint")) return "no name field";
  if (!gui.wait_for_frame_after(gui.frame_mark())) return "no frame";
  type(gui, window, "Line 3 PLC");
  if (!gui.wait_for_text("Line 3 PLC", 60s, "field")) return "the name is not shown";
  if (!gui.click_text(window, "Endpoint", 60s)) return "no Endpoint section";
  if (!gui.click_text(window, "opc.tcp://host:4840/path", 60s, "hint")) return "no URL field";
  if (!gui.wait_for_frame_after(gui.frame_mark())) return "no frame";
  type(gui, window, url);
  if (!gui.wait_for_text(url, 60s, "field")) return "the URL is not shown";
  return {};
}

TEST(GuiOpcuaEditor, NewConnectionEndpointsTestTrustAndSaveAndConnect) {
  korv_test::GuiSession gui{{.window_manager = true, .ui_trace = true}};
  const auto log = gui.root() / "requests.jsonl";
  ua_peer::UaServer server{
      ua_peer::ServerOptions{{"--policies", "None,Basic256Sha256", "--request-log", log.string()}, {}, 0, {}, {}}};
  ASSERT_TRUE(server.ready()) << server.output();
  auto opened = korv_test::open_korvel(gui, {}, {}, 60s);
  ASSERT_TRUE(opened) << opened.error();
  const std::string window = *opened;

  // Ctrl N, then the OPC UA card: the editor with its five sections.
  ASSERT_TRUE(gui.wait_for_text("Explorer", 60s)) << read_file(gui.ui_trace_file());
  // The status bar counts every protocol's connections; the new one adds one to its total. The
  // bench simulator is counted once it is up, after the first start has made our certificate.
  ASSERT_TRUE(gui.wait_for_text("OPC UA simulator", 60s)) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(korv_test::wait_until([&] { return connected_count(gui).has_value(); }, 60s))
      << read_file(gui.ui_trace_file());
  const int total_before = connected_count(gui)->second;
  ASSERT_TRUE(korv_test::window_keys(gui, window, {"key", "ctrl+n"}));
  ASSERT_TRUE(gui.wait_for_text("What does it speak? You can switch later in the dialog.", 60s))
      << read_file(gui.ui_trace_file());
  // The chooser fades in before its card takes a click.
  ASSERT_TRUE(korv_test::click_until_shown(gui, window, "OPC UA", "button", "Endpoint")) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.wait_for_text("New connection", 60s)) << read_file(gui.ui_trace_file());
  for (const char* section : {"General", "Endpoint", "Identity", "Safety", "Advanced"})
    EXPECT_TRUE(gui.wait_for_text(section, 60s)) << section;
  gui.screenshot(window, "gui_opcua_editor_open");

  // The name, then the URL on the Endpoint section and Get endpoints.
  ASSERT_EQ(type_name_and_url(gui, window, server.url()), "") << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.click_text(window, "Get endpoints", 60s, "button")) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(wait_contains(gui, "3 endpoints", 30s)) << read_file(gui.ui_trace_file());
  gui.screenshot(window, "gui_opcua_editor_endpoints");

  // Test connection: the server's certificate is new, so the trust window asks first.
  ASSERT_TRUE(gui.click_text(window, "Test connection", 60s, "button")) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.click_text(window, "Trust for this session", 60s, "button")) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(wait_contains(gui, "Session activated in", 30s)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(wait_log(log, {"\"service\":\"CloseSession\""}, 60s)) << read_file(log);
  gui.screenshot(window, "gui_opcua_editor_tested");
  // The trust window shows the outcome until it is closed.
  ASSERT_TRUE(gui.click_text(window, "Close", 60s, "button")) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.wait_for_text_gone("Trusted until Korvel quits; nothing written to disk", 60s))
      << read_file(gui.ui_trace_file());

  // Save and connect: the editor closes and the explorer shows the new connection connected.
  ASSERT_TRUE(gui.click_text(window, "Save and connect", 60s, "button")) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(gui.wait_for_text_gone("Test connection", 60s)) << read_file(gui.ui_trace_file());
  // The saved connection is revealed: its site opens and its row shows.
  auto row = row_with(gui, "Line 3 PLC", 20s);
  ASSERT_TRUE(row) << read_file(gui.ui_trace_file());
  // The engine keeps a session trust per connection: the saved connection may be asked again.
  if (gui.wait_for_text("Trust Line 3 PLC?", 60s)) {
    ASSERT_TRUE(gui.click_text(window, "Trust for this session", 60s, "button")) << read_file(gui.ui_trace_file());
    if (gui.wait_for_text("Trusted until Korvel quits; nothing written to disk", 60s))
      gui.click_text(window, "Close", 60s, "button");
  }
  // Its rows open under it, the Server row saying "Connected", and the status bar counts it.
  EXPECT_TRUE(gui.wait_for_text("Connected", 60s, "tree-row")) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(korv_test::wait_until(
      [&] {
        const auto count = connected_count(gui);
        return count && count->first >= 1 && count->second == total_before + 1;
      },
      60s))
      << read_file(gui.ui_trace_file());
  gui.screenshot(window, "gui_opcua_editor_connected");
}

// "Trust permanently" in a first Test, then a second Test (which asks nothing, the engine trusts
// the server already), then "Save and connect": the decision of the first test is written on
// save, so the saved connection comes up without asking and the certificate is in
// pki/trusted/certs.
TEST(GuiOpcuaEditor, TrustPermanentlyHoldsAcrossASecondTest) {
  korv_test::GuiSession gui{{.window_manager = true, .ui_trace = true}};
  const auto log = gui.root() / "requests.jsonl";
  ua_peer::UaServer server{
      ua_peer::ServerOptions{{"--policies", "Basic256Sha256", "--request-log", log.string()}, {}, 0, {}, {}}};
  ASSERT_TRUE(server.ready()) << server.output();
  auto opened = korv_test::open_korvel(gui, {}, {}, 60s);
  ASSERT_TRUE(opened) << opened.error();
  const std::string window = *opened;
  ASSERT_TRUE(gui.wait_for_text("OPC UA simulator", 60s)) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(korv_test::wait_until([&] { return connected_count(gui).has_value(); }, 60s))
      << read_file(gui.ui_trace_file());
  ASSERT_TRUE(korv_test::window_keys(gui, window, {"key", "ctrl+n"}));
  ASSERT_TRUE(gui.wait_for_text("What does it speak? You can switch later in the dialog.", 60s))
      << read_file(gui.ui_trace_file());
  ASSERT_TRUE(korv_test::click_until_shown(gui, window, "OPC UA", "button", "Endpoint")) << read_file(gui.ui_trace_file());
  ASSERT_EQ(type_name_and_url(gui, window, server.url()), "") << read_file(gui.ui_trace_file());

  // The first Test: the trust window asks, and the certificate is trusted permanently.
  ASSERT_TRUE(gui.click_text(window, "Test connection", 60s, "button")) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.click_text(window, "Trust permanently", 60s, "button")) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(wait_contains(gui, "Session activated in", 60s)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(wait_contains(gui, "Saved to pki/trusted/certs/", 10s)) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(wait_contains(gui, "Test session closed", 60s)) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.click_text(window, "Close", 60s, "button")) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(korv_test::wait_until([&] { return !trace_contains(gui, "Saved to pki/trusted/certs/"); }, 60s))
      << read_file(gui.ui_trace_file());
  ASSERT_TRUE(wait_log(log, {"\"service\":\"CloseSession\""}, 60s)) << read_file(log);

  // The second Test asks nothing.
  const auto closes = [&] { return log_count(log, {"\"kind\":\"request\"", "\"service\":\"CloseSession\""}); };
  const std::size_t closed = closes();
  const std::size_t sessions = log_count(log, {"\"service\":\"ActivateSession\""});
  ASSERT_TRUE(gui.click_text(window, "Test connection", 60s, "button")) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(korv_test::wait_until([&] { return closes() > closed; }, 60s)) << read_file(log);
  EXPECT_GT(log_count(log, {"\"service\":\"ActivateSession\""}), sessions);
  EXPECT_FALSE(trace_contains(gui, "Trust permanently")) << read_file(gui.ui_trace_file());

  // Save and connect: the saved connection comes up without the trust window, and the server's
  // certificate is among the trusted ones.
  ASSERT_TRUE(gui.click_text(window, "Save and connect", 60s, "button")) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.wait_for_text_gone("Test connection", 60s)) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(korv_test::wait_until(
      [&] { return gui.wait_for_text("Connected", 0s, "tree-row") || trace_contains(gui, "Trust Line 3 PLC?"); }, 60s))
      << read_file(gui.ui_trace_file());
  EXPECT_FALSE(trace_contains(gui, "Trust Line 3 PLC?")) << read_file(gui.ui_trace_file());
  const auto trusted = gui.config_dir() / "pki" / "trusted" / "certs";
  EXPECT_TRUE(korv_test::wait_until(
      [&] {
        std::error_code ec;
        if (!std::filesystem::is_directory(trusted, ec)) return false;
        for (const auto& e : std::filesystem::directory_iterator(trusted, ec))
          if (e.path().extension() == ".der") return true;
        return false;
      },
      60s))
      << trusted;
}

}  // namespace
