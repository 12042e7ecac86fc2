// The wire trace of a live connection under Xvfb against the node-opcua plant: the explorer's
// Trace row opens the trace, whose grid pairs the Reads, whose message panel shows the pair and
// copies the masked hex to the clipboard, whose Problems only and Pause change the list, and
// whose Open in Decoder shows the message in the workbench's decoder.
#include <gtest/gtest.h>

#include "gui_opcua.hpp"
#include "korv_test/process.hpp"

namespace {

using namespace std::chrono_literals;
using namespace gui_opcua;
using korv_test::read_file;

std::string clipboard(const korv_test::GuiSession& gui) {
  auto r = gui.run({"xclip", "-selection", "clipboard", "-o"});
  return r.status.code == 0 ? r.out : std::string();
}

TEST(GuiOpcuaTrace, ConnectionTracePairsPanelAndDecoder) {
  ConnectedPlant plant;
  ASSERT_EQ(plant.start(), "");
  auto& gui = plant.gui;
  const std::string& window = plant.window;

  ASSERT_TRUE(gui.click_text(window, "Trace", 60s, "tree-row")) << read_file(gui.ui_trace_file());
  for (const char* text : {"Publish Request", "Publish Response", "no security: this is the wire"})
    EXPECT_TRUE(gui.wait_for_text(text, 60s)) << text << "\n" << read_file(gui.ui_trace_file());
  gui.screenshot(window, "gui_opcua_trace");
  // The publishes fill the view; the Read / Write class lists the connect's reads.
  ASSERT_TRUE(gui.click_text(window, "Read / Write", 60s)) << read_file(gui.ui_trace_file());
  for (const char* text : {"Read Request", "Read Response"})
    EXPECT_TRUE(gui.wait_for_text(text, 60s)) << text << "\n" << read_file(gui.ui_trace_file());
  EXPECT_TRUE(gui.wait_for_text_gone("Publish Request", 60s)) << read_file(gui.ui_trace_file());

  ASSERT_TRUE(gui.click_text(window, "Read Response", 60s)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(gui.wait_for_text("ReadResponse", 60s)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(gui.wait_for_text("answers the request", 60s)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(wait_contains(gui, " after the request")) << read_file(gui.ui_trace_file());

  ASSERT_TRUE(gui.click_text(window, "Copy hex", 60s)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(korv_test::wait_until([&] { return clipboard(gui).starts_with("4D 53 47 46 "); }, 60s)) << clipboard(gui);
  EXPECT_TRUE(gui.wait_for_text("Hex copied", 60s)) << read_file(gui.ui_trace_file());

  // Problems only hides the requests, which carry no status.
  ASSERT_TRUE(gui.click_text(window, "Problems only", 60s)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(gui.wait_for_text_gone("Read Request", 60s)) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.click_text(window, "Problems only", 60s));
  EXPECT_TRUE(gui.wait_for_text("Read Request", 60s)) << read_file(gui.ui_trace_file());

  ASSERT_TRUE(gui.click_text(window, "Pause", 60s)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(gui.wait_for_text("Follow", 60s)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(gui.wait_for_text("paused", 60s)) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.click_text(window, "Follow", 60s));
  EXPECT_TRUE(gui.wait_for_text_gone("paused", 60s));

  ASSERT_TRUE(gui.click_text(window, "Open in Decoder ›", 60s)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(wait_contains(gui, "MSG · ")) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(wait_contains(gui, "MessageSize ")) << read_file(gui.ui_trace_file());
  gui.screenshot(window, "gui_opcua_trace_decoder");
}

}  // namespace
