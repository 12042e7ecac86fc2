// The device page's banners in the program under Xvfb against pymodbus: a unit the peer does
// not serve is "not answering" with no good read yet; a peer that goes away shows the refused
// connection in a danger band; once the peer is back on the same port, Retry clears it. A
// bastion (the tests' sshd) whose host key is not the one pinned is named in the band, with the
// change and both fingerprints.
#include <pwd.h>
#include <unistd.h>

#include "korv_test/sshd.hpp"
#include "mb_device_gui.hpp"

namespace {

using namespace mb_device_gui;
using korv_test::read_file;

int channel(const std::string& hex, std::size_t at) { return std::stoi(hex.substr(at, 2), nullptr, 16); }

// "SHA256:…" as ssh-keygen prints it for a public key.
std::string fingerprint_of(const std::filesystem::path& pub) {
  auto r = korv_test::run_capture({"ssh-keygen", "-lf", pub.string()});
  auto first = r.out.find(' ');
  auto second = r.out.find(' ', first + 1);
  return first == std::string::npos ? std::string() : r.out.substr(first + 1, second - first - 1);
}

TEST(GuiMbDeviceBanners, AChangedHostKeyNamesTheBastionAndBothFingerprints) {
  korv_test::SshdFixture sshd;
  ASSERT_TRUE(sshd.setup_error().empty()) << sshd.setup_error();
  const int device_port = korv_test::free_port();  // the tunnel is never opened: the key is refused first
  ASSERT_TRUE(sshd.start("hk2", {device_port})) << sshd.log();
  const std::string pinned = fingerprint_of(sshd.key("hk1.pub"));
  const std::string offered = fingerprint_of(sshd.key("hk2.pub"));
  ASSERT_TRUE(pinned.starts_with("SHA256:") && offered.starts_with("SHA256:") && pinned != offered) << pinned << offered;
  const auto* pw = ::getpwuid(::getuid());
  ASSERT_NE(pw, nullptr);

  korv_test::GuiSession gui({.window_manager = true, .ui_trace = true});
  const auto modbus = gui.config_dir() / "modbus";
  fs::create_directories(modbus / "maps");
  fs::copy_file(fixtures + "/bench-plc.mbmap.json", modbus / "maps" / "bench-plc.mbmap.json");
  const std::string bastion = fmt::format("127.0.0.1:{}", sshd.port());
  korv_test::write_file(modbus / "ssh_known_hosts.json", fmt::format("{{\n  \"{}\": \"{}\"\n}}", bastion, pinned));
  korv_test::write_file(
      modbus / "connections.json",
      fmt::format(R"([{{"id":"bench-plc","name":"Bench PLC","site":"Bench","color":"#3574F0",)"
                  R"("transport":{{"type":"tcp","host":"127.0.0.1","port":{},"ssh":{{"host":"127.0.0.1","port":{},)"
                  R"("user":"{}","auth":{{"method":"key","path":"{}"}}}}}},"timeout_ms":300,"interval_ms":1000,)"
                  R"("devices":[{{"unit":1,"name":"Bench controller","map_file":"bench-plc.mbmap.json"}}]}}])",
                  device_port, sshd.port(), pw->pw_name, sshd.key("id_rsa").string()));
  gui.write_settings(R"({"window": [1800, 1000], "side_width": 260})");
  auto window = korv_test::open_korvel(gui, {}, "Bench PLC", 60s);
  ASSERT_TRUE(window) << window.error();
  ASSERT_TRUE(korv_test::run_palette_entry(gui, *window, "unit 1 Bench controller")) << read_file(gui.ui_trace_file());
  const std::string title = "SSH host key of the bastion " + bastion + " changed.";
  ASSERT_TRUE(gui.wait_for_text(title, 60s)) << read_file(gui.ui_trace_file()) << sshd.log();
  // The detail, on as many rows as it takes: both fingerprints, the pinned one first.
  std::string detail;
  ASSERT_TRUE(korv_test::wait_until(
      [&] {
        for (const auto& t : gui.trace()) {
          std::string text = t.text;
          std::erase(text, '\n');
          if (text.find(offered) != std::string::npos) detail = text;
        }
        return !detail.empty();
      },
      60s))
      << read_file(gui.ui_trace_file());
  const auto expected = detail.find(pinned);
  ASSERT_NE(expected, std::string::npos) << detail;
  EXPECT_LT(expected, detail.find(offered)) << detail;
  EXPECT_NE(detail.find("host key"), std::string::npos) << detail;
  // The device's own address is not given as the failing one.
  for (const auto& t : gui.trace()) EXPECT_EQ(t.text.find("Connection failed"), std::string::npos) << t.text;
  // The pinned key stays as it was.
  EXPECT_NE(read_file(modbus / "ssh_known_hosts.json").find(pinned), std::string::npos);
  gui.program().stop(10s);
}

TEST(GuiMbDeviceBanners, NotAnsweringRefusedAndRetry) {
  Bench bench;
  ASSERT_TRUE(bench.start_server());
  const int port = bench.port;
  korv_test::GuiSession gui({.window_manager = true, .ui_trace = true});
  write_config(gui, port, 1000, true);
  auto window = korv_test::open_korvel(gui, {}, "Bench PLC", 60s);
  ASSERT_TRUE(window) << window.error();
  ASSERT_TRUE(korv_test::run_palette_entry(gui, *window, "unit 7 Ghost")) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.wait_for_text("Unit 7 is not answering.", 60s)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(wait_for_prefix(gui, "", 60s, "Values below are the last good read, none yet.")) << read_file(gui.ui_trace_file());

  // The peer goes away: the next connect is refused.
  bench.server.reset();
  const std::string refused = "Connection refused 127.0.0.1:" + std::to_string(port) + ".";
  const auto band = gui.wait_for_text(refused, 60s);
  ASSERT_TRUE(band) << read_file(gui.ui_trace_file());
  // Between the band's glyph and its title: the danger colour at 9 % over the window colour,
  // once the band is drawn in full.
  const auto title = gui.wait_for_text(refused, 60s);
  ASSERT_TRUE(title);
  const std::string want = "302527";
  const auto matches = [&](const std::string& pixel) {
    if (pixel.size() != 6) return false;
    for (std::size_t i = 0; i < 6; i += 2)
      if (std::abs(channel(pixel, i) - channel(want, i)) > 1) return false;
    return true;
  };
  const auto at = [&](const std::filesystem::path& shot) {
    return korv_test::png_pixel(shot, static_cast<int>(title->x) - 4, title->centre_y());
  };
  const auto shot = korv_test::screenshot_when(gui, *window, "gui_mb_device_banners",
                                               [&](const std::filesystem::path& p) { return matches(at(p)); });
  const std::string pixel = at(shot);
  ASSERT_EQ(pixel.size(), 6u) << pixel;
  for (std::size_t i = 0; i < 6; i += 2) EXPECT_LE(std::abs(channel(pixel, i) - channel(want, i)), 1) << pixel;

  // The peer is back on the same port: Retry connects and the band goes.
  ASSERT_TRUE(bench.start_server(port));
  ASSERT_TRUE(gui.click_text(*window, "Retry")) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(gui.wait_for_text_gone(refused, 60s)) << read_file(gui.ui_trace_file());
  gui.program().stop(10s);
}

// A unit whose every reply names another unit answers: the page says so and how often, not that
// it is silent.
TEST(GuiMbDeviceBanners, AUnitAnsweringForAnotherIsNamedByWhatCame) {
  korv_test::TempDir dir("gui-mb-bad-replies");
  auto peer = probe::start_peer({"/usr/bin/python3", probe::peers_dir() + "/bad_peer.py", "tcp", "127.0.0.1:0",
                                 (dir.path() / "peer.log").string(), "unit2"},
                                dir.path(), "bad");
  ASSERT_TRUE(peer);
  korv_test::GuiSession gui({.window_manager = true, .ui_trace = true});
  write_config(gui, peer->port(), 1000, false);
  auto window = korv_test::open_korvel(gui, {}, "Bench PLC", 60s);
  ASSERT_TRUE(window) << window.error();
  ASSERT_TRUE(korv_test::run_palette_entry(gui, *window, "unit 1 Bench controller")) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.wait_for_text("Unit 1 answers, but its replies cannot be used.", 60s)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(wait_for_prefix(gui, "", 60s, "from another unit in a row; polling backs off"))
      << read_file(gui.ui_trace_file());
  EXPECT_FALSE(wait_for_prefix(gui, "Unit 1 is not answering", 0ms)) << read_file(gui.ui_trace_file());
  gui.program().stop(10s);
}

}  // namespace
