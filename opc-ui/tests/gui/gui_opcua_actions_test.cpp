// The OPC UA part of the Certificates view under Xvfb: with the bench simulator listed, the
// fourth button of the activity bar shows the "Application instance" section with the
// program's own certificate, whose subject is the one in its PKI folder. And the palette's
// "Go to an OPC UA NodeId…" opens the go-to dialog, which Escape closes again; its "Discover OPC
// UA servers" opens the editor of a new connection in "Unsorted" on its Endpoint section. The
// go-to dialog's field takes keys at once, and still takes them after Enter was refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <expected>
#include <sstream>

#include "gui_opcua.hpp"
#include "korv_test/gui_app.hpp"
#include "korv_test/listener.hpp"
#include "korv_test/ports.hpp"

namespace {

using namespace std::chrono_literals;
using korv_test::read_file;
namespace fs = std::filesystem;

// The commonName of the own certificate (pki/own/…/*.der under the folder), read by OpenSSL;
// empty when there is none.
std::string own_common_name(const fs::path& folder) {
  std::error_code ec;
  for (const auto& e : fs::recursive_directory_iterator(folder, ec)) {
    if (e.path().extension() != ".der" || e.path().string().find("/pki/own/") == std::string::npos) continue;
    auto out = korv_test::run_capture({"openssl", "x509", "-inform", "DER", "-in", e.path().string(), "-noout",
                                       "-subject", "-nameopt", "multiline"});
    std::istringstream lines(out.out);
    std::string line;
    while (std::getline(lines, line)) {
      const auto at = line.find("commonName");
      if (at == std::string::npos) continue;
      const auto eq = line.find("= ", at);
      if (eq != std::string::npos) return line.substr(eq + 2);
    }
  }
  return {};
}

// The program on a free simulator port, once its explorer lists the bench: its window, or what
// went wrong.
std::expected<std::string, std::string> open_with_bench(korv_test::GuiSession& gui) {
  const auto port = static_cast<std::uint16_t>(korv_test::free_port());
  auto window = korv_test::open_korvel(gui, {{"OPC_UI_SIM_PORT", std::to_string(port)}}, {}, 60s);
  if (!window) return window;
  // The program's own listener: the port was only free when it was picked.
  if (auto listening = korv_test::wait_for_own_listener(gui.program().pid(), port, 60s); !listening)
    return std::unexpected(listening.error() + "\n" + read_file(gui.log_file()));
  if (!gui.wait_for_text("Bench", 60s, "tree-row"))
    return std::unexpected("no Bench row in the explorer\n" + read_file(gui.ui_trace_file()));
  return window;
}

TEST(GuiOpcuaActions, CertificatesViewShowsTheApplicationInstance) {
  korv_test::GuiSession gui({.window_manager = true, .ui_trace = true});
  auto window = open_with_bench(gui);
  ASSERT_TRUE(window) << window.error();

  ASSERT_TRUE(gui_opcua::click_stripe_button(gui, *window, 3)) << read_file(gui.ui_trace_file());
  const auto section = gui.wait_for_text("Application instance", 60s);
  ASSERT_TRUE(section) << read_file(gui.ui_trace_file());

  // The own certificate is made in the background at the first start, which a loaded machine
  // can finish after the section is drawn.
  std::string name;
  korv_test::wait_until([&] { return !(name = own_common_name(gui.config_dir())).empty(); }, 60s);
  ASSERT_FALSE(name.empty()) << "no own certificate under " << gui.config_dir();
  // The row under the section: the subject with that name, right of the row's glyph.
  EXPECT_TRUE(korv_test::wait_until([&] {
    for (const auto& t : gui.trace())
      if (t.y > section->y && t.text.find(name) != std::string::npos) return true;
    return false;
  }, 20s)) << name << "\n" << read_file(gui.ui_trace_file());
  gui.screenshot(*window, "gui_opcua_actions_certificates");
}

TEST(GuiOpcuaActions, PaletteDiscoverOpensANewConnectionOnItsEndpointSection) {
  korv_test::GuiSession gui({.window_manager = true, .ui_trace = true});
  auto window = open_with_bench(gui);
  ASSERT_TRUE(window) << window.error();

  ASSERT_TRUE(korv_test::run_palette_entry(gui, *window, "Discover OPC UA servers")) << read_file(gui.ui_trace_file());
  // The editor of a new connection, open on its Endpoint section: the URL and Get endpoints,
  // not the General section's name and site.
  ASSERT_TRUE(gui.wait_for_text("New connection", 60s)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(gui.wait_for_text("Get endpoints", 60s, "button")) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(gui.wait_for_text("opc.tcp://host:4840/path", 60s, "hint")) << read_file(gui.ui_trace_file());
  const auto drawn = gui.trace();
  EXPECT_TRUE(std::none_of(drawn.begin(), drawn.end(), [](const korv_test::TraceText& t) {
    return t.text.starts_with("Type a new name to start a site");
  })) << read_file(gui.ui_trace_file());
  gui.screenshot(*window, "gui_opcua_actions_discover");

  // Its site is "Unsorted".
  ASSERT_TRUE(gui.click_text(*window, "General", 60s)) << read_file(gui.ui_trace_file());
  // The site's hint stands under the site field, wrapped to its column.
  const auto site_hint = [&] {
    const auto texts = gui.trace();
    return std::any_of(texts.begin(), texts.end(), [](const korv_test::TraceText& t) {
      std::string flat = t.text;
      std::erase(flat, '\n');
      return flat == "Type a new name to start a site; the explorer groups connections by site.";
    });
  };
  EXPECT_TRUE(korv_test::wait_until(site_hint, 60s)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(gui.wait_for_text("Unsorted", 60s, "field")) << read_file(gui.ui_trace_file());
}

TEST(GuiOpcuaActions, PaletteGoToOpensTheDialogAndEscapeClosesIt) {
  korv_test::GuiSession gui({.window_manager = true, .ui_trace = true});
  auto window = open_with_bench(gui);
  ASSERT_TRUE(window) << window.error();
  // Nothing titled so before the palette entry runs (the connection menu's own entry is
  // "Go to a NodeId…", drawn only when that menu is open).
  ASSERT_FALSE(gui.wait_for_text("Go to a NodeId", 1s)) << read_file(gui.ui_trace_file());

  ASSERT_TRUE(korv_test::run_palette_entry(gui, *window, "Go to an OPC UA NodeId")) << read_file(gui.ui_trace_file());
  const auto title = gui.wait_for_text("Go to a NodeId", 60s);
  ASSERT_TRUE(title) << read_file(gui.ui_trace_file());
  EXPECT_EQ(title->text, "Go to a NodeId");
  EXPECT_TRUE(gui.wait_for_text("Open node", 60s)) << read_file(gui.ui_trace_file());
  gui.screenshot(*window, "gui_opcua_actions_go_to");

  ASSERT_TRUE(korv_test::window_keys(gui, *window, {"key", "Escape"}));
  EXPECT_TRUE(gui.wait_for_text_gone("Go to a NodeId", 60s)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(gui.wait_for_text_gone("Open node", 60s)) << read_file(gui.ui_trace_file());
}

// Typed without a click: the field has the keyboard focus on the first frame, and after Enter is
// refused (no server is connected) the error shows and the next keys still reach the field, also
// those sent right after Enter without a pause.
TEST(GuiOpcuaActions, GoToFieldKeepsTheKeysAfterARefusedEnter) {
  korv_test::GuiSession gui({.window_manager = true, .ui_trace = true});
  auto window = open_with_bench(gui);
  ASSERT_TRUE(window) << window.error();
  ASSERT_TRUE(korv_test::run_palette_entry(gui, *window, "Go to an OPC UA NodeId")) << read_file(gui.ui_trace_file());
  const auto hint = gui.wait_for_text("No OPC UA server is connected: connect one first.", 60s);
  ASSERT_TRUE(hint) << read_file(gui.ui_trace_file());
  // The hint line's glyph, left of its text: the plug until Enter turns the line into the error.
  const auto glyph_of_hint = [&]() -> std::string {
    for (const auto& t : gui.trace())
      if (t.font == "icons" && std::abs(t.centre_y() - hint->centre_y()) <= 3 && t.x < hint->x) return t.text;
    return {};
  };
  const std::string plug = glyph_of_hint();
  ASSERT_FALSE(plug.empty()) << read_file(gui.ui_trace_file());

  ASSERT_TRUE(korv_test::window_keys(gui, *window, {"type", "--delay", "40", "hello"}));
  ASSERT_TRUE(gui.wait_for_text("hello", 20s, "field")) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(korv_test::window_keys(gui, *window, {"key", "Return"}));
  ASSERT_TRUE(korv_test::wait_until([&] {
    const std::string g = glyph_of_hint();
    return !g.empty() && g != plug;
  }, 20s)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(gui.wait_for_text("Open node", 5s)) << "the dialog closed\n" << read_file(gui.ui_trace_file());

  ASSERT_TRUE(korv_test::window_keys(gui, *window, {"type", "--delay", "40", "2"}));
  EXPECT_TRUE(gui.wait_for_text("hello2", 20s, "field")) << read_file(gui.ui_trace_file());
  // Typing cleared the error: the plug is back.
  EXPECT_TRUE(korv_test::wait_until([&] { return glyph_of_hint() == plug; }, 20s)) << read_file(gui.ui_trace_file());

  // Enter refused again, and at once, in one burst with no delay between the keys, the field
  // emptied and typed anew.
  ASSERT_TRUE(korv_test::window_keys(
      gui, *window,
      {"key", "--delay", "0", "Return", "ctrl+a", "ctrl", "BackSpace", "type", "--delay", "0", "i=2258"}));
  EXPECT_TRUE(gui.wait_for_text("i=2258", 20s, "field")) << "the field lost keys after Enter\n"
                                                          << read_file(gui.ui_trace_file());
  EXPECT_TRUE(gui.wait_for_text("Open node", 5s)) << "the dialog closed\n" << read_file(gui.ui_trace_file());
}

}  // namespace
