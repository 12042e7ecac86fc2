// A watch-list file opened from the subscription page's menu under Xvfb: a zenity of the test's
// own, first on PATH, answers a prepared tanks.uawatch.yaml; the node-opcua plant gets its
// subscription and two items, and the watch-list page, shown from the subscription's header,
// holds the chips, the unresolved item, the alias row and the file.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>

#include "gui_opcua.hpp"
#include "korv_test/process.hpp"

namespace {

using namespace std::chrono_literals;
using namespace gui_opcua;
using korv_test::read_file;

// A zenity that writes its arguments beside itself and answers `answer`.
std::filesystem::path stub_zenity(const std::filesystem::path& folder, const std::filesystem::path& answer) {
  std::filesystem::create_directories(folder);
  const auto script = folder / "zenity";
  korv_test::write_file(script, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + (folder / "zenity.args").string() +
                                    "\"\nprintf '%s\\n' '" + answer.string() + "'\n");
  ::chmod(script.c_str(), 0700);
  return folder;
}

// Whether a drawn text is one icon glyph (a code point of the private use area).
bool is_glyph(std::string_view text) {
  return text.size() == 3 && (static_cast<unsigned char>(text[0]) == 0xEE || static_cast<unsigned char>(text[0]) == 0xEF);
}

// The ellipsis button right of the header's watch-list button: the nearest glyph-only button
// on its row.
std::optional<korv_test::TraceText> more_button(const korv_test::GuiSession& gui) {
  const auto trace = gui.trace();
  std::optional<korv_test::TraceText> label, found;
  for (const auto& t : trace)
    if (t.text == "Save as watch list") label = t;
  if (!label) return std::nullopt;
  for (const auto& t : trace) {
    if (!is_glyph(t.text) || t.role != "button" || t.x <= label->x + label->w) continue;
    if (std::abs(t.centre_y() - label->centre_y()) > 6) continue;
    if (!found || t.x < found->x) found = t;
  }
  return found;
}

// "Open watch list..." from the Project tags page's menu; an empty text when that went well,
// else what went wrong.
std::string open_watch_list(const korv_test::GuiSession& gui, const std::string& window) {
  if (!gui.click_text(window, "Project tags", 60s, "tree-row")) return "no Project tags row";
  if (!gui.wait_for_text("Save as watch list", 60s)) return "no Save as watch list";
  std::optional<korv_test::TraceText> more;
  korv_test::wait_until([&] { return (more = more_button(gui)).has_value(); }, 60s);
  if (!more) return "no menu button";
  if (!gui.click_at(window, more->centre_x(), more->centre_y())) return "the click failed";
  if (!gui.click_text(window, "Open watch list...", 60s)) return "no Open watch list...";
  return {};
}

TEST(GuiOpcuaWatch, AWatchListOpensOnItsPageAndSubscribes) {
  ConnectedPlant plant;
  auto& gui = plant.gui;
  const auto file = gui.root() / "tanks.uawatch.yaml";
  // An alias for the plant's namespace, keep-alive 20, two items on the alias and one on a
  // namespace the server does not have.
  std::filesystem::copy_file(std::filesystem::path(KORVEL_SOURCE_DIR) / "opc-ui/tests/actions/tanks.uawatch.yaml", file);
  const auto stub = stub_zenity(gui.root() / "stub-bin", file);
  const char* path = std::getenv("PATH");
  plant.environment["PATH"] = stub.string() + ":" + (path != nullptr ? path : "/usr/bin:/bin");
  ASSERT_EQ(plant.start(), "");
  const auto& log = plant.log;
  const std::string& window = plant.window;

  ASSERT_EQ(open_watch_list(gui, window), "") << read_file(gui.ui_trace_file());

  // The dialog was asked with its title, the plant got the subscription and two items.
  // The program runs the dialog a moment after the click: until then there is no arguments file.
  const auto zenity_args = [&] {
    const auto args = stub / "zenity.args";
    return std::filesystem::exists(args) ? read_file(args) : std::string("(zenity not run)");
  };
  EXPECT_TRUE(
      korv_test::wait_until([&] { return zenity_args().find("--title=Open watch list") != std::string::npos; }, 60s))
      << zenity_args();
  EXPECT_TRUE(wait_log(log, {"\"service\":\"CreateSubscription\"", "\"keepalive\":20", "\"lifetime\":100"}))
      << read_file(log);
  EXPECT_TRUE(wait_log(log, {"\"service\":\"CreateMonitoredItems\"", "Line1.P101.Speed", "Line1.P101.Setpoint"}))
      << read_file(log);
  EXPECT_TRUE(wait_contains(gui, "1 of 3 items did not resolve")) << read_file(gui.ui_trace_file());

  // The Tanks page in front names its file on the header's watch-list button, which shows the
  // watch-list page and subscribes nothing again.
  const auto creates = [&] { return korv_test::count_of(read_file(log), "\"kind\":\"request\",\"service\":\"CreateSubscription\""); };
  const std::size_t created = creates();
  ASSERT_TRUE(gui.click_text(window, "tanks.uawatch.yaml", 60s, "button")) << read_file(gui.ui_trace_file());
  for (const char* text : {"YAML valid", "2 of 3 nodes resolve on Line 1 bench", "not resolved", "Not resolved"})
    EXPECT_TRUE(gui.wait_for_text(text, 60s)) << text << "\n" << read_file(gui.ui_trace_file());
  for (const char* part : {"ns=2 today \xC2\xB7 2 items", "namespace urn:x is not in this server's NamespaceArray",
                           "Tanks", "keepAliveCount"})
    EXPECT_TRUE(wait_contains(gui, part)) << part << "\n" << read_file(gui.ui_trace_file());
  gui.screenshot(window, "gui_opcua_watch_page");
  EXPECT_EQ(creates(), created) << read_file(log);
}

// A labelled item on an alias whose namespace the server does not have: the "Not resolved" row
// names its node as the file writes it, the reason after it; the label stays in the Items section.
TEST(GuiOpcuaWatch, ANotResolvedRowNamesTheNode) {
  ConnectedPlant plant;
  auto& gui = plant.gui;
  const auto file = gui.root() / "ghost.uawatch.yaml";
  korv_test::write_file(file, "version: 1\nserver:\n  applicationUri: urn:korvel:test:plant\nnamespaces:\n"
                              "  p: urn:korvel:test:plant\n  zz: urn:ghost\nsubscription:\n  name: Ghosts\n  publishingInterval: 500ms\n"
                              "items:\n  - node: p:s=Line1.P101.Speed\n  - node: zz:s=Ghost\n    label: Ghost item\n");
  const auto stub = stub_zenity(gui.root() / "stub-bin", file);
  const char* path = std::getenv("PATH");
  plant.environment["PATH"] = stub.string() + ":" + (path != nullptr ? path : "/usr/bin:/bin");
  ASSERT_EQ(plant.start(), "");
  const std::string& window = plant.window;

  ASSERT_EQ(open_watch_list(gui, window), "") << read_file(gui.ui_trace_file());
  ASSERT_TRUE(wait_contains(gui, "1 of 2 items did not resolve")) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.click_text(window, "ghost.uawatch.yaml", 60s, "button")) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.wait_for_text("Not resolved", 60s)) << read_file(gui.ui_trace_file());

  // The text on the reason's row, left of it.
  const std::string reason = "namespace urn:ghost is not in this server's NamespaceArray";
  std::optional<korv_test::TraceText> named;
  ASSERT_TRUE(korv_test::wait_until(
      [&] {
        const auto texts = gui.trace();
        const korv_test::TraceText* why = nullptr;
        for (const auto& t : texts)
          if (t.text.starts_with(reason.substr(0, 19))) why = &t;
        if (why == nullptr) return false;
        for (const auto& t : texts)
          if (t.x < why->x && std::abs(t.centre_y() - why->centre_y()) <= 4 && t.text.size() > 3 &&
              (!named || t.x > named->x))
            named = t;
        return named.has_value();
      },
      60s))
      << read_file(gui.ui_trace_file());
  EXPECT_EQ(named->text, "zz:s=Ghost") << read_file(gui.ui_trace_file());
  EXPECT_TRUE(gui.wait_for_text("Ghost item", 5s)) << read_file(gui.ui_trace_file());
  gui.screenshot(window, "gui_opcua_watch_not_resolved");
}

}  // namespace
