// The trust window of the real OPC UA front end under Xvfb: a secured plant with a certificate
// new to Korvel opens "Trust …?" by itself; trusting it permanently saves the certificate and the
// profile's thumbprint, which agree with the server's own; after a restart the connection comes up
// without asking.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <fstream>

#include <fmt/format.h>

#include "gui_opcua.hpp"
#include "korv_test/process.hpp"

namespace {

using namespace std::chrono_literals;
using namespace gui_opcua;
using korv_test::read_file;

// "SHA1 Fingerprint=AB:CD:…" of a certificate file, upper-case hex with colons.
std::string fingerprint(const std::filesystem::path& file, bool der) {
  std::vector<std::string> argv = {"openssl", "x509"};
  if (der) argv.insert(argv.end(), {"-inform", "DER"});
  argv.insert(argv.end(), {"-in", file.string(), "-noout", "-fingerprint", "-sha1"});
  const auto out = korv_test::run_capture(argv);
  const auto eq = out.out.find('=');
  if (eq == std::string::npos) return {};
  std::string f = out.out.substr(eq + 1);
  while (!f.empty() && std::isspace(static_cast<unsigned char>(f.back()))) f.pop_back();
  return f;
}

std::vector<std::filesystem::path> files_in(const std::filesystem::path& folder, std::string_view extension) {
  std::vector<std::filesystem::path> out;
  std::error_code ec;
  if (!std::filesystem::exists(folder, ec)) return out;
  for (const auto& e : std::filesystem::recursive_directory_iterator(folder, ec))
    if (e.is_regular_file() && e.path().extension() == extension) out.push_back(e.path());
  return out;
}

// How many ActivateSession requests the server's log holds.
std::size_t activations(const std::filesystem::path& log) { return log_count(log, {"\"service\":\"ActivateSession\""}); }

std::string bare(std::string s) {
  std::erase(s, ':');
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// "2026-12-27" for a time of that day, UTC.
std::string utc_day(std::time_t when) {
  std::tm day{};
  gmtime_r(&when, &day);
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", &day);
  return text;
}

TEST(GuiOpcuaTrustNew, TrustedPermanentlyTheFilesAgreeAndARestartAsksNothing) {
  const std::time_t started = std::time(nullptr);
  korv_test::GuiSession gui{{.window_manager = true, .ui_trace = true}};
  const auto log = gui.root() / "requests.jsonl";
  const auto server_pki = gui.root() / "server-pki";
  ua_peer::UaServer server{ua_peer::ServerOptions{
      {"--workbench", "--request-log", log.string(), "--policies", "Basic256Sha256"}, {}, 0, server_pki, {}}};
  ASSERT_TRUE(server.ready()) << server.output();
  save_line1(gui, server.url(), "Basic256Sha256", "SignAndEncrypt");
  auto opened = korv_test::open_korvel(gui, {}, "Line 1 bench", 60s);
  ASSERT_TRUE(opened) << opened.error();
  const std::string window = *opened;

  // Connect: the trust window opens by itself.
  ASSERT_EQ(click_line1_connect(gui, window), "") << read_file(gui.ui_trace_file());
  ASSERT_TRUE(wait_contains(gui, "Trust Line 1 bench?", 30s)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(wait_contains(gui, "sent a certificate this computer has not seen", 5s));
  gui.screenshot(window, "gui_opcua_trust_new_review");
  EXPECT_FALSE(log_has(log, {"\"service\":\"ActivateSession\""}));

  ASSERT_TRUE(gui.click_text(window, "Trust permanently", 60s, "button")) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(wait_contains(gui, "Saved to ", 20s)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(wait_contains(gui, "Session open", 30s)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(wait_contains(gui, "SignAndEncrypt", 5s)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(wait_log(log, {"\"service\":\"ActivateSession\""}, 60s)) << read_file(log);
  gui.screenshot(window, "gui_opcua_trust_new_open");

  // The trusted file, the server's own certificate and the profile name one thumbprint.
  const auto trusted = files_in(gui.config_dir() / "pki" / "trusted" / "certs", ".der");
  ASSERT_EQ(trusted.size(), 1u);
  const std::string trusted_print = fingerprint(trusted[0], true);
  ASSERT_FALSE(trusted_print.empty());
  std::string own_print;
  for (const auto& pem : files_in(server_pki / "own" / "certs", ".pem")) own_print = fingerprint(pem, false);
  if (own_print.empty())
    for (const auto& der : files_in(server_pki / "own" / "certs", ".der")) own_print = fingerprint(der, true);
  EXPECT_EQ(trusted_print, own_print);
  korv_test::wait_until([&] { return read_file(gui.config_dir() / "opcua" / "workspace.json").find("last_trusted_thumbprint") != std::string::npos; }, 60s);
  const auto jq = korv_test::run_capture(
      {"jq", "-r", ".profiles[0].last_trusted_thumbprint", (gui.config_dir() / "opcua" / "workspace.json").string()});
  std::string saved = jq.out;
  while (!saved.empty() && std::isspace(static_cast<unsigned char>(saved.back()))) saved.pop_back();
  EXPECT_EQ(bare(saved), bare(trusted_print));

  // After a restart the connection comes up without a trust window.
  ASSERT_TRUE(gui.click_text(window, "Close", 60s, "button")) << read_file(gui.ui_trace_file());
  gui.program().stop();
  const std::size_t sessions_before = activations(log);
  auto again = korv_test::open_korvel(gui, {}, "Line 1 bench", 60s);
  ASSERT_TRUE(again) << again.error();
  // The connection open when the program quit comes up again by itself; else it is connected.
  auto activated = [&] { return activations(log) > sessions_before; };
  if (!korv_test::wait_until(activated, 60s)) {
    ASSERT_EQ(click_line1_connect(gui, *again), "") << read_file(gui.ui_trace_file());
  }
  EXPECT_TRUE(korv_test::wait_until(activated, 60s)) << read_file(gui.ui_trace_file());
  EXPECT_FALSE(trace_contains(gui, "Trust Line 1 bench?"));

  // The server's certificate made anew: the review says it differs from the one trusted today.
  gui.program().stop();
  const auto log2 = gui.root() / "requests2.jsonl";
  ua_peer::UaServer renewed{ua_peer::ServerOptions{
      {"--workbench", "--request-log", log2.string(), "--policies", "Basic256Sha256"}, {}, 0, gui.root() / "server-pki-2", {}}};
  ASSERT_TRUE(renewed.ready()) << renewed.output();
  const auto workspace = gui.config_dir() / "opcua" / "workspace.json";
  std::string text = read_file(workspace);
  const auto at = text.find(server.url());
  ASSERT_NE(at, std::string::npos) << text;
  text.replace(at, server.url().size(), renewed.url());
  std::ofstream(workspace, std::ios::trunc) << text;
  auto third = korv_test::open_korvel(gui, {}, "Line 1 bench", 60s);
  ASSERT_TRUE(third) << third.error();
  if (!korv_test::wait_until([&] { return trace_contains(gui, "Trust Line 1 bench?"); }, 60s)) {
    ASSERT_EQ(click_line1_connect(gui, *third), "") << read_file(gui.ui_trace_file());
  }
  ASSERT_TRUE(wait_contains(gui, "Trust Line 1 bench?", 30s)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(wait_contains(gui, "This certificate differs from the one", 10s)) << read_file(gui.ui_trace_file());
  // The certificate was trusted today, or yesterday when the run crossed midnight UTC.
  EXPECT_TRUE(trace_contains(gui, "on " + utc_day(started)) || trace_contains(gui, "on " + utc_day(std::time(nullptr))))
      << read_file(gui.ui_trace_file());
  gui.screenshot(*third, "gui_opcua_trust_new_changed");
}

// The server's own certificate file (PEM, else DER) under a node-opcua PKI folder, fingerprinted.
std::string server_fingerprint(const std::filesystem::path& server_pki) {
  for (const auto& pem : files_in(server_pki / "own" / "certs", ".pem")) return fingerprint(pem, false);
  for (const auto& der : files_in(server_pki / "own" / "certs", ".der")) return fingerprint(der, true);
  return {};
}

// Two secured plants: one trusted permanently, one rejected; the Certificates view lists each in
// its section, its row naming the certificate's thumbprint as openssl prints it ("AB:CD:…"),
// as far as the row's one line has room for it.
TEST(GuiOpcuaTrustNew, TheCertificatesViewListsWhatWasTrustedAndRejected) {
  korv_test::GuiSession gui{{.window_manager = true, .ui_trace = true}};
  const auto pki_one = gui.root() / "server-pki-1";
  const auto pki_two = gui.root() / "server-pki-2";
  ua_peer::UaServer one{ua_peer::ServerOptions{{"--workbench", "--policies", "Basic256Sha256"}, {}, 0, pki_one, {}}};
  ua_peer::UaServer two{ua_peer::ServerOptions{{"--workbench", "--policies", "Basic256Sha256"}, {}, 0, pki_two, {}}};
  ASSERT_TRUE(one.ready()) << one.output();
  ASSERT_TRUE(two.ready()) << two.output();
  const auto folder = gui.config_dir() / "opcua";
  std::filesystem::create_directories(folder);
  auto profile = [](std::string_view id, std::string_view name, const std::string& url) {
    return fmt::format(R"({{"id": "{}", "name": "{}", "site": "bench", "color": "#4FA25A", "url": "{}",
      "policy": "Basic256Sha256", "mode": "SignAndEncrypt", "login": {{"kind": "Anonymous"}}}})",
                       id, name, url);
  };
  std::ofstream(folder / "workspace.json") << R"({"version": 1, "sites": ["bench"], "profiles": [)"
                                           << profile("line1", "Line 1 bench", one.url()) << ", "
                                           << profile("line2", "Line 2 bench", two.url()) << "]}";
  auto opened = korv_test::open_korvel(gui, {}, "Line 1 bench", 60s);
  ASSERT_TRUE(opened) << opened.error();
  const std::string window = *opened;

  ASSERT_EQ(click_bench_row_link(gui, window, "Line 1 bench", "Connect"), "") << read_file(gui.ui_trace_file());
  ASSERT_TRUE(wait_contains(gui, "Trust Line 1 bench?", 30s)) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.click_text(window, "Trust permanently", 60s, "button")) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(wait_contains(gui, "Saved to ", 20s)) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.click_text(window, "Close", 60s, "button")) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.wait_for_text_gone("Trust Line 1 bench?", 20s)) << read_file(gui.ui_trace_file());

  ASSERT_EQ(click_bench_row_link(gui, window, "Line 2 bench", "Connect"), "") << read_file(gui.ui_trace_file());
  ASSERT_TRUE(wait_contains(gui, "Trust Line 2 bench?", 30s)) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.click_text(window, "Reject", 60s, "button")) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.wait_for_text_gone("Trust Line 2 bench?", 20s)) << read_file(gui.ui_trace_file());

  // The certificates view: the fourth button of the left stripe.
  ASSERT_TRUE(click_stripe_button(gui, window, 3)) << read_file(gui.ui_trace_file());

  const std::string trusted_print = server_fingerprint(pki_one);
  const std::string rejected_print = server_fingerprint(pki_two);
  ASSERT_EQ(trusted_print.size(), 59u) << trusted_print;
  ASSERT_EQ(rejected_print.size(), 59u) << rejected_print;
  // The row under `section` whose detail names the first four bytes of `print`.
  auto row_under = [&](std::string_view section, const std::string& print) {
    const std::string needle = "SHA-1 " + print.substr(0, 11);
    return korv_test::wait_until([&] {
      const auto texts = gui.trace();
      const korv_test::TraceText* head = korv_test::find_trace_text(texts, section);
      if (head == nullptr) return false;
      for (const auto& t : texts)
        if (t.y > head->y && t.y < head->y + 100 && t.text.find(needle) != std::string::npos) return true;
      return false;
    }, 30s);
  };
  EXPECT_TRUE(row_under("Trusted servers", trusted_print)) << trusted_print << "\n" << read_file(gui.ui_trace_file());
  EXPECT_TRUE(row_under("Rejected", rejected_print)) << rejected_print << "\n" << read_file(gui.ui_trace_file());
  EXPECT_TRUE(gui.wait_for_text("waiting for review", 10s)) << read_file(gui.ui_trace_file());
  gui.screenshot(window, "gui_opcua_trust_new_certificates");
}

}  // namespace
