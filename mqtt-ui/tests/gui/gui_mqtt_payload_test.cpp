// The topics page of the program under Xvfb against mosquitto, with what users met there: a
// 2 MiB and an 8 MiB text payload (base64 lines, sent with mosquitto_pub -f) selected in turn
// keep the window drawing and SIGTERM still ends it at once; QoS 2 chosen in the inspector's
// publish box reaches mosquitto_sub as QoS 2.
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>

#include "gui_mqtt.hpp"
#include "korv_test/mosquitto.hpp"

namespace {

using namespace std::chrono_literals;
using namespace gui_mqtt;
using korv_test::read_file;

// `bytes` of base64-like text in lines of 76 characters, as `base64` writes a file.
void write_text_payload(const fs::path& file, std::size_t bytes) {
  static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  text.reserve(bytes);
  std::uint32_t x = 88172645u;
  while (text.size() < bytes) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    text += text.size() % 77 == 76 ? '\n' : alphabet[x % 64];
  }
  std::ofstream(file, std::ios::binary) << text;
}

// Whether the program writes its trace anew `times` times within the timeout: it draws frames.
bool trace_keeps_changing(const korv_test::GuiSession& gui, int times, std::chrono::milliseconds timeout) {
  auto last = gui.frame_mark().version;
  for (int i = 0; i < times; ++i) {
    const bool changed = korv_test::wait_until(
        [&] {
          const auto now = gui.frame_mark().version;
          if (now && now != last) {
            last = now;
            return true;
          }
          return false;
        },
        timeout);
    if (!changed) return false;
  }
  return true;
}

TEST(GuiMqttPayload, LargeTextPayloadsKeepTheWindowDrawingAndSigtermEndsIt) {
  korv_test::GuiSession gui({.window_manager = true, .ui_trace = true});
  korv_test::Mosquitto broker(gui.root() / "broker");
  ASSERT_TRUE(broker.ready()) << broker.log();
  auto window = open_subscribed_session(gui, broker);
  ASSERT_TRUE(window) << window.error();
  ASSERT_TRUE(expand_connection_row(gui, *window, "E2E broker")) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.click_text(*window, "Topics", 60s, "tree-row")) << read_file(gui.ui_trace_file());

  const struct {
    const char* topic;
    std::size_t bytes;
  } payloads[] = {{"site/blob/two", 2u << 20}, {"site/blob/eight", 8u << 20}};
  for (const auto& p : payloads) {
    SCOPED_TRACE(p.topic);
    const fs::path file = gui.root() / (std::string(p.topic).substr(10) + ".txt");
    write_text_payload(file, p.bytes);
    ASSERT_TRUE(publish(broker, {"-t", p.topic, "-f", file.string()}));
    ASSERT_TRUE(gui.click_text(*window, p.topic, 60s)) << read_file(gui.ui_trace_file());
    EXPECT_TRUE(wait_for_text_holding(gui, "text \xC2\xB7 " + std::to_string(p.bytes) + " B", 60s))
        << read_file(gui.ui_trace_file());
    EXPECT_TRUE(wait_for_text_holding(gui, "more not kept", 60s)) << read_file(gui.ui_trace_file());
    EXPECT_TRUE(trace_keeps_changing(gui, 3, 20s)) << "the window stopped drawing with the payload selected";
  }
  gui.screenshot(*window, "gui_mqtt_payload_8mib");

  ASSERT_EQ(::kill(gui.program().pid(), SIGTERM), 0);
  const auto status = gui.program().wait_for(3s);
  ASSERT_TRUE(status) << "still running 3 s after SIGTERM";
  EXPECT_TRUE(status->exited) << "signal " << status->signal;
  EXPECT_EQ(status->code, 0) << read_file(gui.program_stderr());
}

TEST(GuiMqttPayload, QosChosenInThePublishBoxReachesTheSubscriber) {
  korv_test::GuiSession gui({.window_manager = true, .ui_trace = true});
  korv_test::Mosquitto broker(gui.root() / "broker");
  ASSERT_TRUE(broker.ready()) << broker.log();
  const fs::path seen = gui.root() / "sub.out";
  korv_test::SpawnOptions to_file;
  to_file.stdout_file = seen;
  korv_test::Process sub({"mosquitto_sub", "-h", "127.0.0.1", "-p", std::to_string(broker.port()), "-q", "2", "-t",
                          "site/cmd", "-F", "qos=%q %t %p", "-i", "watcher"},
                         to_file);
  ASSERT_TRUE(broker.wait_log("watcher 2 site/cmd", 60s)) << broker.log();
  auto window = open_subscribed_session(gui, broker);
  ASSERT_TRUE(window) << window.error();
  ASSERT_TRUE(publish(broker, {"-t", "site/cmd", "-m", "from the bench"}));
  ASSERT_TRUE(korv_test::wait_until([&] { return read_file(seen).find("qos=0 site/cmd from the bench") != std::string::npos; }, 60s))
      << read_file(seen);
  ASSERT_TRUE(expand_connection_row(gui, *window, "E2E broker")) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.click_text(*window, "Topics", 60s, "tree-row")) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.click_text(*window, "site/cmd", 60s)) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.click_text(*window, "QoS 2", 60s)) << read_file(gui.ui_trace_file());
  // The box's button is the lowest "Publish…"; the strip's stands at the top of the page.
  std::optional<korv_test::TraceText> button;
  korv_test::wait_until(
      [&] {
        button.reset();
        for (const auto& t : gui.trace())
          if (t.text == "Publish\xE2\x80\xA6" && (!button || t.y > button->y)) button = t;
        return button && button->y > 200;
      },
      60s);
  ASSERT_TRUE(button) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.click_on(*window, *button)) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(wait_for_text_holding(gui, "Publish to cmd", 60s)) << read_file(gui.ui_trace_file());
  // The dialog's main button; the inspector's section bar also reads "Publish".
  ASSERT_TRUE(gui.click_text(*window, "Publish", 60s, "button")) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(korv_test::wait_until([&] { return read_file(seen).find("qos=2 site/cmd") != std::string::npos; }, 60s))
      << read_file(seen) << read_file(gui.ui_trace_file());
  close_by_window_manager(gui);
}

}  // namespace
