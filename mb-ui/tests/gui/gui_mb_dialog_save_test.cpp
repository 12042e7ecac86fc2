// The Modbus connection dialog saving in the program under Xvfb: a Modbus TCP connection
// "Line 7 PLC" through OpenSSH's sshd with key authentication (the key chosen through a zenity
// stub, its passphrase typed), tested and saved: connections.json holds the profile and the
// key's path, the passphrase is nowhere in the configuration folder but in the encrypted secret
// store; then "Save and connect" on a direct connection opens its tab and pymodbus logs its
// first FC03 requests.
#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include "korv_test/mb_engine_probe.hpp"
#include "korv_test/program.hpp"
#include "korv_test/sshd.hpp"
#include "mb_dialog_gui.hpp"

namespace {

using namespace std::chrono_literals;
using korv_test::read_file;
using mb_gui::open_modbus_form;
using mb_gui::type_at;
using mb_gui::type_into;
namespace probe = mb::engine::probe;

std::string login_user() {
  if (auto* pw = ::getpwuid(::getuid())) return pw->pw_name;
  return "root";
}

constexpr const char* passphrase = "Quartz-Meadow-4719-tunnel";

// Types into the field under a caption that has no hint (its text is empty).
bool type_under(const korv_test::GuiSession& gui, const std::string& window, std::string_view caption,
                const std::string& text) {
  auto label = gui.wait_for_text(caption);
  if (!label) return false;
  type_at(gui, window, label->centre_x() + 20, static_cast<int>(label->y + label->h + 6 + 16), text);
  return gui.wait_for_text(text, 60s, "field").has_value();
}

// Name, Modbus TCP, host and port of the device, on the General and Network sections.
bool fill_tcp(korv_test::GuiSession& gui, const std::string& window, const std::string& name, int port) {
  return mb_gui::type_into_empty(gui, window, "Cold rooms, line B", name) && gui.click_text(window, "Modbus TCP") &&
         gui.click_text(window, "Network") && type_into(gui, window, "192.168.50.10", "hint", "127.0.0.1") &&
         type_into(gui, window, "502", "field", std::to_string(port));
}

}  // namespace

TEST(GuiMbDialogSave, ATunnelWithAKeyAndADirectConnection) {
  korv_test::SshdFixture sshd;
  ASSERT_TRUE(sshd.setup_error().empty()) << sshd.setup_error();
  korv_test::GuiSession gui({.window_manager = true, .ui_trace = true});
  const auto pm_log = gui.root() / "pm.log";
  auto pm = probe::start_peer({"/usr/bin/python3", probe::peers_dir() + "/pm_server.py", "--log", pm_log.string(), "tcp",
                               "127.0.0.1:0"},
                              gui.root(), "pm");
  ASSERT_TRUE(pm);
  ASSERT_TRUE(sshd.start("hk1", {pm->port()})) << sshd.log();
  // The key under a passphrase of its own, and the zenity stub that chooses it.
  const auto key = gui.root() / "keys" / "id_line7";
  std::filesystem::create_directories(key.parent_path());
  std::filesystem::copy_file(sshd.key("id_ed25519"), key);
  ::chmod(key.c_str(), 0600);
  auto rekey = korv_test::run_capture({"ssh-keygen", "-q", "-p", "-f", key.string(), "-P", "pp1", "-N", passphrase});
  ASSERT_EQ(rekey.status.code, 0) << rekey.err;
  const auto stub = gui.root() / "stub";
  std::filesystem::create_directories(stub);
  korv_test::write_file(stub / "zenity", "#!/bin/sh\necho '" + key.string() + "'\n");
  ::chmod((stub / "zenity").c_str(), 0755);
  const char* path = std::getenv("PATH");
  auto window = korv_test::open_korvel(gui, {{"PATH", stub.string() + ":" + (path ? path : "/usr/bin:/bin")}}, "Bench", 60s);
  ASSERT_TRUE(window) << window.error();

  ASSERT_TRUE(open_modbus_form(gui, *window)) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(fill_tcp(gui, *window, "Line 7 PLC", pm->port())) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.click_text(*window, "SSH tunnel")) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.click_text(*window, "Connect through an SSH tunnel")) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(type_into(gui, *window, "bastion.plant.example", "hint", "127.0.0.1"))
      << read_file(gui.ui_trace_file()) << read_file(gui.log_file());
  ASSERT_TRUE(type_into(gui, *window, "22", "field", std::to_string(sshd.port())));
  ASSERT_TRUE(type_under(gui, *window, "Username", login_user()));
  ASSERT_TRUE(gui.click_text(*window, "Private key"));
  ASSERT_TRUE(gui.click_text(*window, "Browse\xE2\x80\xA6")) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.wait_for_text(key.string(), 60s, "field")) << read_file(gui.ui_trace_file()) << read_file(gui.log_file());
  ASSERT_TRUE(type_into(gui, *window, "Only if the key is encrypted", "hint", passphrase, true));
  ASSERT_TRUE(gui.click_text(*window, "Test connection", 60s, "button"));
  ASSERT_TRUE(korv_test::wait_until(
      [&] {
        for (const auto& t : gui.trace())
          if (t.text.starts_with("Connected\xC2\xB7 through 127.0.0.1 \xC2\xB7 ")) return true;
        return false;
      },
      60s))
      << read_file(gui.ui_trace_file()) << read_file(gui.log_file());
  ASSERT_TRUE(gui.click_text(*window, "Save", 60s, "button"));
  ASSERT_TRUE(gui.wait_for_text("Connection saved", 60s)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(gui.wait_for_text_gone("Cold rooms, line B"));

  // The profile, read by Python's json; the passphrase only in the encrypted store.
  const auto file = gui.config_dir() / "modbus" / "connections.json";
  auto py = korv_test::run_capture(
      {"/usr/bin/python3", "-c",
       "import json,sys\n"
       "c=[p for p in json.load(open(sys.argv[1])) if p['id']=='line-7-plc'][0]\n"
       "t=c['transport']\n"
       "print(t['type'], t['ssh']['auth']['method'], t['ssh']['auth']['path'], t['ssh']['host'])\n",
       file.string()});
  EXPECT_EQ(py.out, "tcp key " + key.string() + " 127.0.0.1\n") << py.err << read_file(file);
  auto grep = korv_test::run_capture({"grep", "-r", "-a", "-l", passphrase, gui.config_dir().string()});
  EXPECT_EQ(grep.out, "");
  auto saved = korv_test::read_saved_secret(gui.config_dir(), "modbus/line-7-plc/ssh-key-passphrase");
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(saved->value_or(""), passphrase);

  // "Save and connect" on a direct connection with the first device: its tab, and the device
  // sees its reads.
  ASSERT_TRUE(open_modbus_form(gui, *window)) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(fill_tcp(gui, *window, "Line 8 direct", pm->port())) << read_file(gui.ui_trace_file());
  // The first map by name is the first device's map already.
  ASSERT_TRUE(gui.wait_for_text("cold-room-controller.mbmap.json", 60s)) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.click_text(*window, "Save and connect", 60s, "button"));
  ASSERT_TRUE(gui.wait_for_text("Connecting", 60s)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(gui.wait_for_text("Line 8 direct", 60s, "tab")) << read_file(gui.ui_trace_file());
  // The first device's tab opens with it.
  EXPECT_TRUE(korv_test::wait_until(
      [&] {
        for (const auto& t : gui.trace())
          if (t.role == "tab" && t.text.starts_with("unit 1 \xC2\xB7 ")) return true;
        return false;
      },
      60s))
      << read_file(gui.ui_trace_file());
  EXPECT_TRUE(korv_test::wait_until([&] { return read_file(pm_log).find("\"fc\": 3") != std::string::npos; }, 60s))
      << read_file(pm_log) << read_file(gui.log_file());
}
