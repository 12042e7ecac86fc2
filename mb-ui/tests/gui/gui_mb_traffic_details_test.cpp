// The frame inspector of an RTU connection in the program under Xvfb, pymodbus on the far end
// of a socat pty pair: a clicked row's "Copy frames" puts TX and RX hex on the clipboard, the
// CRC row reads the reply's CRC low byte first, "Open in decoder" decodes the reply on the
// decoder page, and pasted replies read CRC ok or, with a byte changed, the CRC note; the
// "Frames copied" toast leaves the inspector's buttons uncovered.
#include <algorithm>
#include <cstdlib>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "korv_test/gui_app.hpp"
#include "mb_device_gui.hpp"
#include "korv/crc16.hpp"

namespace {

using namespace std::chrono_literals;
using korv_test::read_file;
namespace fs = std::filesystem;

// Waits until a drawn text (its line breaks removed) satisfies `match`; the text.
std::optional<korv_test::TraceText> wait_for(const korv_test::GuiSession& gui, const std::function<bool(const std::string&)>& match,
                                             std::chrono::milliseconds timeout = 60s) {
  std::optional<korv_test::TraceText> found;
  korv_test::wait_until(
      [&] {
        for (const auto& t : gui.trace()) {
          std::string joined = t.text;
          std::erase(joined, '\n');
          if (match(joined)) {
            found = t;
            return true;
          }
        }
        return false;
      },
      timeout);
  return found;
}

bool hex_pair(std::string_view s) {
  const auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); };
  return s.size() == 2 && hex(s[0]) && hex(s[1]);
}

// "TX 01 03 …\nRX 01 03 …": hex pairs separated by single spaces on both lines.
bool copied_frames_shape(std::string_view text) {
  const auto nl = text.find('\n');
  if (nl == std::string_view::npos || !text.starts_with("TX ") || text.substr(nl + 1, 3) != "RX ") return false;
  for (std::string_view line : {text.substr(3, nl - 3), text.substr(nl + 4)}) {
    if (line.empty()) return false;
    while (!line.empty()) {
      if (!hex_pair(line.substr(0, 2))) return false;
      line.remove_prefix(2);
      if (!line.empty()) {
        if (line[0] != ' ') return false;
        line.remove_prefix(1);
      }
    }
  }
  return true;
}

// "47 bytes", or "47 bytes · detected Modbus RTU".
bool byte_caption(std::string_view t) {
  const auto sp = t.find(" bytes");
  if (sp == 0 || sp == std::string_view::npos) return false;
  if (!std::all_of(t.begin(), t.begin() + static_cast<std::ptrdiff_t>(sp), [](char c) { return c >= '0' && c <= '9'; })) return false;
  const auto rest = t.substr(sp + 6);
  return rest.empty() || rest.starts_with(" \xC2\xB7 ");
}

std::string with_crc(std::vector<std::uint8_t> bytes) {
  const std::uint16_t crc = korv::crc16_modbus(bytes);
  bytes.push_back(static_cast<std::uint8_t>(crc & 0xFF));
  bytes.push_back(static_cast<std::uint8_t>(crc >> 8));
  std::string out;
  for (auto b : bytes) out += fmt::format("{}{:02X}", out.empty() ? "" : " ", b);
  return out;
}

// Types `hex` over the decoder's paste box until its byte caption counts the bytes typed: the
// box's text is not in the trace, and on a loaded machine a key of the typing can be lost.
void paste(const korv_test::GuiSession& gui, const std::string& window, const std::string& hex) {
  const std::string count = std::to_string((hex.size() + 1) / 3) + " bytes";
  bool counted = false;
  for (int attempt = 0; attempt < 3 && !counted; ++attempt) {
    const auto caption = wait_for(gui, [](const std::string& t) { return byte_caption(t); });
    ASSERT_TRUE(caption) << read_file(gui.ui_trace_file());
    // The paste box lies above its byte caption.
    ASSERT_TRUE(korv_test::edit_text(gui, window, *caption, hex, 0,
                                     static_cast<int>(caption->y) - 30 - caption->centre_y(), false, false));
    counted = wait_for(
                  gui, [&](const std::string& t) { return byte_caption(t) && t.starts_with(count); }, 15s)
                  .has_value();
  }
  ASSERT_TRUE(counted) << count << "\n" << read_file(gui.ui_trace_file());
}

// The program on the bench's RTU line, its Traffic pane open and a one-register read chosen:
// its short reply's field list fits the inspector, CRC row included.
struct GuiMbTrafficInspect : ::testing::Test {
  mb_device_gui::RtuBench bench{"gui-mb-inspect"};
  korv_test::GuiSession gui{{.window_manager = true, .ui_trace = true}};
  std::optional<std::string> window;

  void SetUp() override {
    ASSERT_TRUE(bench.start());
    mb_device_gui::write_rtu_config(gui, bench, 500, 500,
                                    R"([{"unit":1,"name":"Bench controller","map_file":"bench-plc.mbmap.json"}])",
                                    "[1800, 1000]");
    auto opened = korv_test::open_korvel(gui, {}, "Bench RTU", 60s);
    ASSERT_TRUE(opened) << opened.error();
    window = *opened;
    ASSERT_TRUE(korv_test::run_palette_entry(gui, *window, "Traffic Bench")) << read_file(gui.ui_trace_file());
    // A read that was answered: on a loaded machine an early one may have timed out, and its
    // inspector would hold the request alone.
    const auto answered_read = [&] {
      std::optional<korv_test::TraceText> row;
      korv_test::wait_until(
          [&] {
          const auto texts = gui.trace();
          for (const auto& t : texts) {
            if (!t.text.starts_with("Read HR 30")) continue;
            for (const auto& o : texts) {
              if (o.text == "ok" && std::abs(o.centre_y() - t.centre_y()) <= 3) {
                row = t;
                return true;
              }
            }
          }
          return false;
        },
        60s);
      return row;
    };
    ASSERT_TRUE(answered_read()) << read_file(gui.ui_trace_file()) << read_file(gui.log_file());
    // Paused, as a user would before picking a row: live, the newest-first list moves each row
    // down as the next poll lands, and a click can meet the row beside the one aimed at.
    ASSERT_TRUE(gui.click_text(*window, "Pause"));
    ASSERT_TRUE(gui.wait_for_text("Resume", 60s)) << read_file(gui.ui_trace_file());
    const auto row = answered_read();
    ASSERT_TRUE(row) << read_file(gui.ui_trace_file());
    ASSERT_TRUE(gui.click_on(*window, *row));
    // The inspector shows the row from the frame after the click.
    ASSERT_TRUE(gui.wait_for_frame_after(gui.frame_mark()));
  }
};

TEST_F(GuiMbTrafficInspect, CopyFramesCrcRowAndDecoder) {
  ASSERT_TRUE(gui.click_text(*window, "Copy frames"));
  std::string clip;
  korv_test::wait_until(
      [&] {
        clip = gui.run({"xclip", "-o", "-selection", "clipboard"}).out;
        return clip.starts_with("TX ");
      },
      60s);
  ASSERT_TRUE(copied_frames_shape(clip)) << clip;
  // The CRC row: "0x", then the reply's last byte, then the byte before it.
  const std::string rx = clip.substr(clip.find("\nRX ") + 4);
  const std::string last = rx.substr(rx.size() - 2), before = rx.substr(rx.size() - 5, 2);
  const auto crc = wait_for(gui, [&](const std::string& t) { return t.find("0x" + last + before) != std::string::npos; }, 10s);
  EXPECT_TRUE(crc) << "0x" << last << before << "\n" << read_file(gui.ui_trace_file());
  gui.screenshot(*window, "gui_mb_traffic_details");

  ASSERT_TRUE(gui.click_text(*window, "Open in decoder"));
  const auto summary = wait_for(gui, [](const std::string& t) {
    return t.starts_with("RTU response frame \xC2\xB7 unit 1 \xC2\xB7 FC03 \xC2\xB7 ") && t.ends_with("CRC ok");
  });
  ASSERT_TRUE(summary) << read_file(gui.ui_trace_file());

  paste(gui, *window, with_crc({0x01, 0x03, 0x04, 0x00, 0x0A, 0x00, 0x0B}));
  EXPECT_TRUE(wait_for(gui, [](const std::string& t) {
    return t == "RTU response frame \xC2\xB7 unit 1 \xC2\xB7 FC03 \xC2\xB7 2 registers \xC2\xB7 CRC ok";
  })) << read_file(gui.ui_trace_file());
  std::string changed = with_crc({0x01, 0x03, 0x04, 0x00, 0x0A, 0x00, 0x0B});
  changed.replace(12, 2, "0C");  // the first data word's low byte
  paste(gui, *window, changed);
  EXPECT_TRUE(wait_for(gui, [](const std::string& t) {
    return t.find("CRC does not match: a byte changed on the line.") != std::string::npos;
  })) << read_file(gui.ui_trace_file());
  gui.screenshot(*window, "gui_mb_traffic_details_decoder");
  gui.program().stop(10s);
}

bool overlap(const korv_test::TraceText& a, const korv_test::TraceText& b) {
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

// With the pointer left on "Copy frames", the toast it raises stands clear of the inspector's
// buttons, and "Open in decoder" clicked at once opens the decoder.
TEST_F(GuiMbTrafficInspect, TheCopyToastLeavesOpenInDecoderFree) {
  ASSERT_TRUE(gui.wait_for_text("Open in decoder", 60s)) << read_file(gui.ui_trace_file());

  ASSERT_TRUE(gui.click_text(*window, "Copy frames"));
  auto toast = gui.wait_for_text("Frames copied", 60s);
  ASSERT_TRUE(toast) << read_file(gui.ui_trace_file());
  // Risen into place: its title no longer moves.
  for (bool moved = true; moved;) {
    const double y = toast->y;
    moved = korv_test::wait_until(
        [&] {
          toast = gui.wait_for_text("Frames copied", 60s);
          return toast && toast->y != y;
        },
        1s);
    ASSERT_TRUE(toast);
  }
  // The card: 356 x 40, its title 42 from the left edge and centred on a line 20.4 below the top.
  korv_test::TraceText card = *toast;
  card.x = toast->x - 42;
  card.w = 356;
  card.y = toast->y + toast->h / 2 - 20.4;
  card.h = 40;
  for (const auto& t : gui.trace()) {
    if (t.text == "Copy frames" || t.text == "Open in decoder") {
      EXPECT_FALSE(overlap(card, t)) << t.text << " under the toast";
    }
  }
  ASSERT_TRUE(gui.click_text(*window, "Open in decoder"));
  const auto summary = wait_for(gui, [](const std::string& t) {
    return t.starts_with("RTU response frame \xC2\xB7 unit 1 \xC2\xB7 FC03 \xC2\xB7 ") && t.ends_with("CRC ok");
  });
  EXPECT_TRUE(summary) << read_file(gui.ui_trace_file());
  gui.screenshot(*window, "gui_mb_traffic_toast");
  gui.program().stop(10s);
}

}  // namespace
