// Runs the crash probe as a child process and checks what each kind of crash leaves.
#include <gtest/gtest.h>

#include <csignal>
#include <set>
#include <sstream>

#include <korv_test/process.hpp>
#include <korv_test/temp_dir.hpp>

namespace fs = std::filesystem;
using korv_test::read_file;
using korv_test::write_file;

namespace {

// What one child run left behind. The log stays empty when the probe wrote no log file.
struct ProbeRun {
  korv_test::RunResult result;
  std::vector<fs::path> reports;  // crash-*.txt, sorted
  std::string log;
};

// With the error code overload a missing folder, or a plain file in its place, yields an empty
// list instead of an exception. The size check wants at least one character between "crash-" and
// ".txt", which take 10 together. It does not ask for digits, so crash-x1.txt would count here.
std::vector<fs::path> reports_in(const fs::path& folder) {
  std::vector<fs::path> reports;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    std::string name = entry.path().filename().string();
    if (name.rfind("crash-", 0) == 0 && name.size() > 10 && name.ends_with(".txt")) reports.push_back(entry.path());
  }
  // Sorted as text, not by number: crash-10.txt comes before crash-9.txt.
  std::sort(reports.begin(), reports.end());
  return reports;
}

// Starts the probe on the folder, waits for its end and then gathers what lies there. Reports from
// earlier runs in the same folder are gathered too, so a test that wants exactly one needs a fresh
// or emptied crash folder.
ProbeRun run_probe(const fs::path& folder, const std::string& mode, const std::string& argument = "",
                   std::optional<std::string> home = std::nullopt) {
  std::vector<std::string> argv = {(korv_test::bin_dir() / "crash_probe").string(), mode, folder.string()};
  // Left out when empty, so the probe sees only three entries in argv and falls back to its
  // defaults.
  if (!argument.empty()) argv.push_back(argument);
  korv_test::SpawnOptions options;
  // In a sanitizer build AddressSanitizer would otherwise take SIGSEGV itself and print its own
  // report; these options leave the signal to the handler under test. Leak checking is off because
  // the probe dies on purpose.
  options.env["ASAN_OPTIONS"] = "handle_segv=0:handle_abort=0:allow_user_segv_handler=1:detect_leaks=0";
  options.env["KORVEL_LOG"] = std::nullopt;
  // The default home matches no path the probe prints, so tests can compare full paths without a
  // tilde.
  options.env["HOME"] = home ? std::optional<std::string>(*home) : std::optional<std::string>("/nonexistent-home");
  ProbeRun run;
  run.result = korv_test::run_capture(argv, options, std::chrono::seconds(30));
  run.reports = reports_in(folder / "crash");
  std::error_code ec;
  if (fs::exists(folder / "logs" / "korvel.log", ec)) run.log = read_file(folder / "logs" / "korvel.log");
  return run;
}

// Empty lines in the middle are kept, so the line numbers the tests use stay fixed, but the final
// newline gives no extra line. A message with a newline in it would shift everything after it.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A probe that left through exit, whatever its code, does not count as killed.
bool killed_by(const korv_test::RunResult& result, int signal) {
  return !result.status.exited && result.status.signal == signal;
}

// The full check of a report's layout; the other tests look only at the lines that differ. The
// same panic must also reach the log and stderr.
TEST(CrashProbe, PanicOnANamedWorker) {
  korv_test::TempDir dir("korvel-crash");
  ProbeRun run = run_probe(dir.path(), "panic-worker", "opc-recordings-scan");
  EXPECT_TRUE(killed_by(run.result, SIGABRT)) << run.result.err;
  // An ASSERT, because reports[0] below would be out of bounds if the probe left nothing.
  ASSERT_EQ(run.reports.size(), 1u) << run.result.err;
  std::string text = read_file(run.reports[0]);
  auto lines = lines_of(text);
  ASSERT_GE(lines.size(), 10u) << text;
  EXPECT_EQ(lines[0], "Korvel crash report");
  EXPECT_EQ(lines[1], "version: 0.2.0");
  EXPECT_TRUE(lines[2].starts_with("time: ") && lines[2].find(" UTC (unix ") != std::string::npos) << lines[2];
  EXPECT_EQ(lines[3], "os: linux x86_64");
  EXPECT_EQ(lines[4], "thread: opc-recordings-scan");
  EXPECT_TRUE(lines[5].starts_with("location: ") && lines[5].find("crash_probe.cpp:") != std::string::npos) << lines[5];
  EXPECT_EQ(lines[6], "message: probe panic in " + (dir.path() / "plant.yaml").string());
  EXPECT_EQ(lines[7], "");
  EXPECT_EQ(lines[8], "backtrace:");
  EXPECT_NE(lines[9], "unsupported backtrace");
  EXPECT_TRUE(text.ends_with("\n"));

  // The file is named after the seconds of the report (or one more).
  std::string unix_text = lines[2].substr(lines[2].find("(unix ") + 6);
  std::uint64_t seconds = std::stoull(unix_text);
  std::string name = run.reports[0].filename().string();
  // Drops the 6 characters of "crash-" and the 4 of ".txt": "crash-1700000000.txt" has 20
  // characters, so 10 digits are taken from position 6.
  std::uint64_t number = std::stoull(name.substr(6, name.size() - 10));
  EXPECT_GE(number, seconds);
  // Up to two seconds of drift pass: a report timed 1700000000 may be named crash-1700000002.txt,
  // but not crash-1699999999.txt.
  EXPECT_LE(number, seconds + 2);

  EXPECT_NE(run.log.find("ERROR korvel::crash: panic at "), std::string::npos) << run.log;
  EXPECT_NE(run.log.find("crash_probe.cpp:"), std::string::npos) << run.log;
  EXPECT_NE(run.result.err.find("panic at "), std::string::npos) << run.result.err;
}

TEST(CrashProbe, SigsegvOnTheFirstThread) {
  // One mode raises the signal, the other really touches a forbidden page; both must leave the
  // same report.
  for (const char* mode : {"segv", "fault"}) {
    korv_test::TempDir dir("korvel-crash");
    ProbeRun run = run_probe(dir.path(), mode);
    EXPECT_TRUE(killed_by(run.result, SIGSEGV)) << mode << ": " << run.result.err;
    ASSERT_EQ(run.reports.size(), 1u) << mode;
    auto lines = lines_of(read_file(run.reports[0]));
    ASSERT_GE(lines.size(), 10u);
    EXPECT_EQ(lines[0], "Korvel crash report");
    EXPECT_EQ(lines[1], "version: 0.2.0");
    EXPECT_TRUE(lines[2].starts_with("time: 20")) << lines[2];
    EXPECT_EQ(lines[3], "os: linux x86_64");
    EXPECT_EQ(lines[4], "thread: main");
    // A panic brings its source position along, a signal does not.
    EXPECT_EQ(lines[5], "location: unknown");
    EXPECT_EQ(lines[6], "message: fatal signal SIGSEGV");
    EXPECT_EQ(lines[8], "backtrace:");
    EXPECT_FALSE(lines[9].empty());
  }
}

// Each signal must be named in the message and must still be what kills the process, so the parent
// sees the true cause.
TEST(CrashProbe, OtherFatalSignalsNameTheirSignal) {
  struct Case {
    const char* mode;
    int signal;
    const char* message;
  };
  const Case cases[] = {{"fpe", SIGFPE, "message: fatal signal SIGFPE"},
                        {"abort", SIGABRT, "message: fatal signal SIGABRT"}};
  for (const auto& c : cases) {
    korv_test::TempDir dir("korvel-crash");
    ProbeRun run = run_probe(dir.path(), c.mode);
    EXPECT_TRUE(killed_by(run.result, c.signal)) << c.mode;
    ASSERT_EQ(run.reports.size(), 1u) << c.mode;
    auto lines = lines_of(read_file(run.reports[0]));
    ASSERT_GE(lines.size(), 7u);
    EXPECT_EQ(lines[6], c.message);
  }
}

// HOME is the parent of the temporary folder. With a folder /tmp/d, HOME is /tmp and the default
// panic message must end in ~/d/plant.yaml.
TEST(CrashProbe, HomeBecomesTilde) {
  korv_test::TempDir dir("korvel-crash");
  const std::string home = dir.path().parent_path().string();
  // A home of just "/" is not replaced by a tilde, so the checks below would mean nothing there.
  ASSERT_GT(home.size(), 1u);
  // Through the panic path (the message names a file below HOME) and the signal path (the
  // thread's name does).
  const std::string worker = (dir.path() / "w").string();
  struct Case {
    const char* mode;
    std::string argument;
    std::string expected;
  };
  const Case cases[] = {
      {"panic-main", "", "message: probe panic in ~/" + (dir.path().filename() / "plant.yaml").string()},
      {"segv-worker", worker, "thread: ~/" + (dir.path().filename() / "w").string()},
  };
  for (const auto& c : cases) {
    // Both cases share one folder; without this the second run would find two reports.
    fs::remove_all(dir / "crash");
    ProbeRun run = run_probe(dir.path(), c.mode, c.argument, home);
    ASSERT_EQ(run.reports.size(), 1u) << c.mode << run.result.err;
    std::string text = read_file(run.reports[0]);
    EXPECT_NE(text.find(c.expected + "\n"), std::string::npos) << text;
    // Searches the whole report, so a home path left in the backtrace fails as well.
    EXPECT_EQ(text.find(home), std::string::npos) << text;
  }
}

// The new report is numbered by the current time, far above 12, so 13 reports exist and the three
// lowest must go. Pruning has to compare numbers: as text, crash-10.txt and crash-11.txt would
// sort before crash-2.txt and be lost in its place.
TEST(CrashProbe, TwelveOlderReportsLeaveTen) {
  for (const char* mode : {"panic-main", "segv"}) {
    korv_test::TempDir dir("korvel-crash");
    const fs::path crash = dir / "crash";
    fs::create_directories(crash);
    for (int i = 1; i <= 12; ++i) write_file(crash / ("crash-" + std::to_string(i) + ".txt"), "old");
    // Writing a report must not move the marker, or the new crash could count as already seen.
    write_file(crash / "seen", "3");
    write_file(crash / "notes.txt", "mine");
    write_file(crash / "crash-x1.txt", "not a report");
    ProbeRun run = run_probe(dir.path(), mode);
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(crash)) names.insert(entry.path().filename().string());
    std::size_t reports = 0;
    for (const auto& name : names) {
      // crash-x1.txt fits the prefix and suffix but has no number, so it is left out by hand.
      if (name != "crash-x1.txt" && name.starts_with("crash-") && name.ends_with(".txt")) ++reports;
    }
    EXPECT_EQ(reports, 10u) << mode;
    // The new report and the nine newest old ones stay.
    for (int i = 1; i <= 3; ++i) EXPECT_FALSE(names.count("crash-" + std::to_string(i) + ".txt")) << mode << i;
    for (int i = 4; i <= 12; ++i) EXPECT_TRUE(names.count("crash-" + std::to_string(i) + ".txt")) << mode << i;
    EXPECT_TRUE(names.count("seen") && names.count("notes.txt") && names.count("crash-x1.txt")) << mode;
    EXPECT_EQ(read_file(crash / "seen"), "3");
  }
}

// Exceptions that nobody catches reach the handler through std::terminate, without a source
// position. The process then aborts, which raises SIGABRT after the report is already written.
TEST(CrashProbe, TerminatePaths) {
  struct Case {
    const char* mode;
    const char* message;
  };
  const Case cases[] = {{"terminate-foreign", "message: (not a text)"},
                        {"terminate-std", "message: probe terminate"}};
  for (const auto& c : cases) {
    korv_test::TempDir dir("korvel-crash");
    ProbeRun run = run_probe(dir.path(), c.mode);
    EXPECT_TRUE(killed_by(run.result, SIGABRT)) << c.mode << run.result.err;
    // The abort that ends it gives no second report.
    ASSERT_EQ(run.reports.size(), 1u) << c.mode;
    auto lines = lines_of(read_file(run.reports[0]));
    ASSERT_GE(lines.size(), 10u);
    EXPECT_EQ(lines[4], "thread: main");
    EXPECT_EQ(lines[5], "location: unknown");
    EXPECT_EQ(lines[6], c.message);
    EXPECT_NE(run.log.find("ERROR korvel::crash: panic at unknown: "), std::string::npos) << run.log;
    // The runtime's own handler still ran.
    EXPECT_NE(run.result.err.find("terminate called"), std::string::npos) << run.result.err;
  }
}

// Two limits of the report: a thread without a name gets a placeholder, and 3000 characters are
// cut to 2000. Each character has two bytes, so the cut text is 4000 bytes long; a limit counted
// in bytes would keep only 1000 of them.
TEST(CrashProbe, UnnamedThreadAndLongMessage) {
  {
    korv_test::TempDir dir("korvel-crash");
    ProbeRun run = run_probe(dir.path(), "panic-unnamed");
    ASSERT_EQ(run.reports.size(), 1u);
    EXPECT_EQ(lines_of(read_file(run.reports[0]))[4], "thread: (unnamed)");
  }
  {
    korv_test::TempDir dir("korvel-crash");
    ProbeRun run = run_probe(dir.path(), "panic-long");
    ASSERT_EQ(run.reports.size(), 1u);
    std::string cut;
    for (int i = 0; i < 2000; ++i) cut += "\xC3\xA4";
    EXPECT_EQ(lines_of(read_file(run.reports[0]))[6], "message: " + cut);
    // The newline right after the cut shows that the log line ends there, with no mark added.
    EXPECT_NE(run.log.find(": " + cut + "\n"), std::string::npos);
    EXPECT_EQ(run.log.find(cut + "\xC3\xA4"), std::string::npos);
  }
}

// A plain file blocks the crash folder, so no report can be written. The panic must still reach
// the log and stderr, end in SIGABRT and leave the blocking file as it was.
TEST(CrashProbe, CrashFolderThatCannotBeMade) {
  korv_test::TempDir dir("korvel-crash");
  write_file(dir / "crash", "a file where the folder should be");
  ProbeRun run = run_probe(dir.path(), "panic-main");
  EXPECT_TRUE(killed_by(run.result, SIGABRT));
  EXPECT_EQ(read_file(dir / "crash"), "a file where the folder should be");
  EXPECT_NE(run.log.find("ERROR korvel::crash: panic at "), std::string::npos) << run.log;
  EXPECT_NE(run.result.err.find("panic at "), std::string::npos) << run.result.err;
}

// Both runs use one folder, so the second run's list holds the reports of both.
TEST(CrashProbe, BackToBackPanicsKeepBothReports) {
  korv_test::TempDir dir("korvel-crash");
  // Usually the same second; a name already taken moves the second report to the next number.
  ProbeRun first = run_probe(dir.path(), "panic-main", "first");
  ProbeRun second = run_probe(dir.path(), "panic-main", "second");
  ASSERT_EQ(second.reports.size(), 2u);
  std::set<std::string> messages;
  for (const auto& path : second.reports) messages.insert(lines_of(read_file(path))[6]);
  // Compared as a set, since only the survival of both messages matters and not which file holds
  // which.
  EXPECT_EQ(messages, (std::set<std::string>{"message: first", "message: second"}));
}

}  // namespace
