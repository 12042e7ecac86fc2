// The process-wide logger can be installed once per process, so every test that installs it
// runs in a forked child of its own (gtest's exit tests). The parent has no other thread
// when it forks, and its temporary folder, shared with the child, is removed by the parent.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "korv/log.hpp"
#include "korv/text/unicode.hpp"
#include "korv_test/temp_dir.hpp"
#include "log_line_shape.hpp"

namespace {

namespace fs = std::filesystem;
using korv::Level;
using korv::LogFilter;
using korv_test::read_file;
using korv_test::TempDir;

using korv_test_log::has_line_start;

// Ends the child: 0 when every check held, else 1 with the reason on stderr.
#define CHILD_CHECK(cond)                                              \
  do {                                                                 \
    if (!(cond)) {                                                     \
      std::fprintf(stderr, "check failed: %s (line %d)\n", #cond, __LINE__); \
      std::_Exit(1);                                                   \
    }                                                                  \
  } while (0)

// Splits at each newline. The newline that ends the text adds no empty entry, so "a\nb\n" gives
// two lines and an empty text none. A last line without its newline is kept, so that the callers'
// counts and comparisons notice it.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      out.push_back(text.substr(start));  // a torn last line
      break;
    }
    out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

class Logger : public ::testing::Test {
 protected:
  // In the "fast" style the child is forked where the test stands and goes on with the parent's
  // TempDir. The "threadsafe" style would run the test again from its start in a new process, with
  // a folder of its own.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "fast"); }
};

// Runs in the parent itself. That works only as long as no test installs a logger outside its
// child, since an install lasts for the whole process.
TEST_F(Logger, NothingIsWrittenBeforeInstall) {
  EXPECT_FALSE(korv::log_enabled(Level::error, "korvel"));
  korv::log_error("korvel", "nowhere to go");  // a no-op, not a crash
}

// A message or field with bytes that are not UTF-8 leaves korvel.log valid UTF-8 text.
TEST_F(Logger, TheFileStaysUtf8) {
  // Made before the fork, so the child gets the same path. The child leaves through std::exit or
  // std::_Exit, which run no destructors of locals, so only the parent removes the folder.
  TempDir dir;
  // The block runs in the child and the parent judges its exit code: 0 from the std::exit at the
  // end, 1 from a failed CHILD_CHECK. The empty pattern accepts any stderr output.
  EXPECT_EXIT(
      {
        const fs::path log = dir / "logs" / "korvel.log";
        CHILD_CHECK(korv::install_logger(*LogFilter::parse("info"), log));
        korv::log_warn("korvel::shell", "read \xFF\xFE from a peer", {{"name", std::string("Stra\xDF" "e")}});
        const std::string text = read_file(log);
        CHILD_CHECK(korv::text::is_valid_utf8(text));
        CHILD_CHECK(text.ends_with("WARN korvel::shell: read \\xff\\xfe from a peer name=Stra\\xdfe\n"));
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

// The second install returns false and must leave no trace: the level stays at the first filter's
// info, so the debug message is dropped, and the second path's folder is not created. One line in
// the first file is all that remains.
TEST_F(Logger, OnlyTheFirstInstallTakesEffect) {
  TempDir dir;
  EXPECT_EXIT(
      {
        CHILD_CHECK(korv::install_logger(*LogFilter::parse("info"), dir / "first" / "logs" / "korvel.log"));
        CHILD_CHECK(!korv::install_logger(LogFilter::default_filter(), dir / "second" / "logs" / "korvel.log"));
        CHILD_CHECK(korv::log_enabled(Level::info, "korvel"));
        CHILD_CHECK(!korv::log_enabled(Level::debug, "korvel"));
        korv::log_info("korvel::shell", "settings saved", {{"bytes", 120}});
        korv::log_debug("korvel::shell", "filtered out");
        CHILD_CHECK(!fs::exists(dir / "second"));
        const auto lines = lines_of(read_file(dir / "first" / "logs" / "korvel.log"));
        CHILD_CHECK(lines.size() == 1);
        CHILD_CHECK(lines[0].ends_with("Z  INFO korvel::shell: settings saved bytes=120"));
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

// Installing with an empty filter still succeeds, but every level is off, for foreign messages
// too. The missing folder shows that installing alone does not create it.
TEST_F(Logger, EmptyFilterNeverCreatesTheLogFolder) {
  TempDir dir;
  EXPECT_EXIT(
      {
        CHILD_CHECK(korv::install_logger(LogFilter::from_env(""), dir / "logs" / "korvel.log"));
        for (Level level : {Level::trace, Level::debug, Level::info, Level::warn, Level::error})
          korv::log(level, "korvel::crash", "dropped");
        korv::log_foreign(Level::error, "korvel::ssh", "dropped too");
        CHILD_CHECK(!fs::exists(dir / "logs"));
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

// Open spans are written before the target, outermost first and joined by colons, as in
// "session{conn=linea}:poll:". Spans belong to the thread that opened them: the second line comes
// from another thread while two spans are open here, and has no prefix. Joining that thread at
// once keeps the order of the lines fixed. Each closing scope takes its span off again, until
// innermost() is null.
TEST_F(Logger, SpansAndForeignMessagesReachTheLine) {
  TempDir dir;
  EXPECT_EXIT(
      {
        const fs::path log = dir / "korvel.log";
        CHILD_CHECK(korv::install_logger(*LogFilter::parse("trace"), log));
        {
          korv::LogSpan outer("session", {{"conn", "linea"}});
          {
            korv::LogSpan inner("poll");
            korv::log_warn("korvel::modbus", "timeout", {{"unit", 1}});
            std::thread([] { korv::log_warn("korvel::worker", "other thread"); }).join();
          }
          korv::log_warn("korvel::modbus", "after inner");
        }
        korv::log_foreign(Level::info, "korvel::openssl", "handshake");
        const auto lines = lines_of(read_file(log));
        CHILD_CHECK(lines.size() == 4);
        CHILD_CHECK(lines[0].ends_with("Z  WARN session{conn=linea}:poll: korvel::modbus: timeout unit=1"));
        CHILD_CHECK(lines[1].ends_with("Z  WARN korvel::worker: other thread"));
        CHILD_CHECK(lines[2].ends_with("Z  WARN session{conn=linea}: korvel::modbus: after inner"));
        CHILD_CHECK(lines[3].ends_with("Z  INFO korvel::openssl: handshake"));
        CHILD_CHECK(korv::LogSpan::innermost() == nullptr);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

// A record names the module it comes from beside its target: a watch sees both, the filter
// goes by the target, and the file's line keeps its shape (no module path in it). Run in a
// child, which it ends.
[[noreturn]] void module_path_child(const fs::path& dir) {
  // Holds copies of the record's texts, so the checks below do not depend on how long a record
  // lives after the callback.
  struct Seen {
    Level level;
    std::string target, module_path, message, fields;
  };
  std::vector<Seen> seen;
  // Fields are flattened to "name=value;" each, so one string comparison covers names, values and
  // order, for example "file=settings.json;".
  korv::LogWatch watch([&seen](const korv::LogRecord& r) {
    std::string fields;
    for (const auto& f : r.fields) fields += std::string(f.name) + "=" + f.value + ";";
    seen.push_back({r.level, std::string(r.target), std::string(r.module_path), std::string(r.message), fields});
  });
  // Before a logger is installed the watch still sees what is logged.
  korv::log_from("mb_ui::ops", Level::debug, "modbus", "early");
  // The size is tested first in the same condition, so seen[0] is not touched when nothing
  // arrived.
  CHILD_CHECK(seen.size() == 1 && seen[0].module_path == "mb_ui::ops" && seen[0].target == "modbus");

  const fs::path log = dir / "korvel.log";
  // Warn is the level for targets not named, and store is let through from info on. Of the four
  // records below, only the info record for modbus is dropped.
  CHILD_CHECK(korv::install_logger(*LogFilter::parse("warn,store=info"), log));
  korv::log_from("mb_ui", Level::warn, "store", "Modbus settings not saved: disk full", {{"file", "settings.json"}});
  korv::log_from("mb_ui::ops", Level::info, "modbus", "below the filter");  // modbus is at warn
  korv::log_from("mb_ui::dialogs::transfer", Level::info, "store", "transfer file written");
  korv::log_warn("korvel::ready", "no module named");
  // Four are the early record and the three that pass the filter. Once a logger is installed, the
  // dropped modbus record does not reach the watch either.
  CHILD_CHECK(seen.size() == 4);
  CHILD_CHECK(seen[1].level == Level::warn && seen[1].target == "store" && seen[1].module_path == "mb_ui");
  CHILD_CHECK(seen[1].message == "Modbus settings not saved: disk full" && seen[1].fields == "file=settings.json;");
  CHILD_CHECK(seen[2].module_path == "mb_ui::dialogs::transfer" && seen[2].message == "transfer file written");
  CHILD_CHECK(seen[3].target == "korvel::ready" && seen[3].module_path.empty());
  const auto lines = lines_of(read_file(log));
  // The early record came before the install and is not in the file, so lines[0] belongs to
  // seen[1], and so on.
  CHILD_CHECK(lines.size() == 3);
  CHILD_CHECK(lines[0].ends_with("Z  WARN store: Modbus settings not saved: disk full file=settings.json"));
  CHILD_CHECK(lines[1].ends_with("Z  INFO store: transfer file written"));
  CHILD_CHECK(lines[2].ends_with("Z  WARN korvel::ready: no module named"));
  for (const auto& line : lines) CHILD_CHECK(line.find("mb_ui") == std::string::npos);
  std::exit(0);
}

TEST_F(Logger, ARecordCarriesItsModulePathBesideItsTarget) {
  TempDir dir;
  EXPECT_EXIT(module_path_child(dir.path()), ::testing::ExitedWithCode(0), "");
}

// Eight threads write 1000 lines each. The file must hold exactly 8000, each of them whole; the
// order between threads is left open. The korvel::quiet records are warnings under an error-level
// filter, so a single one let through would spoil the count.
TEST_F(Logger, ConcurrentLinesStayWhole) {
  TempDir dir;
  EXPECT_EXIT(
      {
        const fs::path log = dir / "korvel.log";
        CHILD_CHECK(korv::install_logger(*LogFilter::parse("warn,korvel::quiet=error"), log));
        constexpr int threads = 8;
        constexpr int per_thread = 1000;
        std::vector<std::thread> pool;
        for (int t = 0; t < threads; ++t) {
          // t is captured by value, because the loop changes it while the threads are already
          // running.
          pool.emplace_back([t] {
            // The thread's number goes into the span here and into a field of each record, so the
            // two can be compared when the line is read back.
            korv::LogSpan span("worker", {{"n", t}});
            for (int i = 0; i < per_thread; ++i) {
              // The padding makes each line longer, which gives pieces of two lines more chance to
              // show up if they were mixed.
              korv::log_warn("korvel::bench", "tick", {{"thread", t}, {"i", i}, {"pad", std::string(40, 'p')}});
              korv::log_warn("korvel::quiet", "never");
            }
          });
        }
        for (auto& th : pool) th.join();
        const auto lines = lines_of(read_file(log));
        CHILD_CHECK(lines.size() == threads * per_thread);
        for (const auto& line : lines) {
          CHILD_CHECK(has_line_start(line));
          int n = -1;
          int t = -1;
          int i = -1;
          // Index 27 is the space after the Z. The tail therefore starts with two spaces: that one
          // and the one that pads WARN to five characters.
          const std::string tail = line.substr(27);
          // This only picks out the numbers. sscanf lets a space match any run of blanks and
          // ignores what follows i, so the exact text is checked below.
          CHILD_CHECK(std::sscanf(tail.c_str(), "  WARN worker{n=%d}: korvel::bench: tick thread=%d i=%d", &n, &t, &i) == 3);
          // A difference would mean that a record was written with another thread's span.
          CHILD_CHECK(n == t);
          // Builds the whole tail again from the parsed numbers and compares it, padding included,
          // so a missing, doubled or foreign character fails. Doubled braces are fmt's way to
          // write a literal brace.
          CHILD_CHECK(tail == fmt::format("  WARN worker{{n={}}}: korvel::bench: tick thread={} i={} pad={}", n, t, i,
                                          std::string(40, 'p')));
        }
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

// The logger is never destroyed: a thread that keeps logging while the process runs its
// exit handlers and static destructors is safe.
TEST_F(Logger, AThreadOutlivingMainCanStillLog) {
  TempDir dir;
  EXPECT_EXIT(
      {
        const fs::path log = dir / "korvel.log";
        CHILD_CHECK(korv::install_logger(*LogFilter::parse("info"), log));
        static std::atomic<int> logged{0};
        std::thread([] {
          korv::LogSpan span("late");
          // The loop has no end, so the thread is still logging when the child calls std::exit
          // after 100 records. The counter is static: the lambda needs no capture, and the counter
          // stays usable during exit because an atomic int has no destructor to run.
          for (;;) {
            korv::log_info("korvel::late", "still here", {{"n", logged.load()}});
            logged.fetch_add(1);
          }
        }).detach();
        while (logged.load() < 100) std::this_thread::yield();
        std::exit(0);  // runs static destructors while the thread logs on
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
