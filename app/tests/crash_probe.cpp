// A test-only program that crashes on purpose, so the crash tests can look at what it leaves
// behind. Usage: crash_probe <mode> <folder> [argument]; the crash folder is <folder>/crash and
// the log <folder>/logs/korvel.log.
#include <sys/mman.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>

#include <korv/log.hpp>
#include <korv/panic.hpp>
#include <korv/thread.hpp>
#include <platform/home.hpp>

#include "app/crash.hpp"

namespace {

// Exit code 2 means a wrong call and 3 means the probe could not set up its crash; the tests look
// for death by a signal, so neither passes for one.
[[noreturn]] void usage() {
  std::fprintf(stderr,
               "usage: crash_probe panic-main|panic-worker|panic-unnamed|panic-long|segv|segv-worker|"
               "fault|fpe|abort|terminate-foreign|terminate-std <folder> [argument]\n");
  std::exit(2);
}

// Nothing catches it: the exception ends in std::terminate.
[[noreturn]] void throw_uncaught(auto value) { throw value; }

// The name given here is what the report's thread line shows. A crash in the body ends the whole
// process, so join only returns if the body did not crash.
void run_joined(std::string name, std::function<void()> body) {
  auto thread = korv::spawn_thread(std::move(name), std::move(body));
  if (!thread) {
    std::fprintf(stderr, "cannot start thread: %s\n", thread.error().message().c_str());
    std::exit(3);
  }
  thread->join();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) usage();
  const std::string mode = argv[1];
  const std::filesystem::path folder = argv[2];
  const std::string argument = argc > 3 ? argv[3] : "";

  // Reports from the first thread must read "thread: main", so the name is set before anything can
  // crash.
  korv::set_current_thread_name("main", false);
  korv::install_logger(korv::LogFilter::default_filter(), folder / "logs" / "korvel.log");
  // A failed install is only printed: the probe goes on to crash, and the message lands in the
  // stderr that the tests print on failure.
  if (auto installed = korvel::install_crash_handler(folder / "crash", platform::home_folder()); !installed) {
    std::fprintf(stderr, "fatal-signal handlers not installed: %s\n", installed.error().message().c_str());
  }

  // The default message holds a path below the folder, which lets a test set HOME above it and
  // look for the tilde.
  const std::string message = argument.empty() ? "probe panic in " + (folder / "plant.yaml").string() : argument;
  if (mode == "panic-main") {
    korv::panic(message);
  } else if (mode == "panic-worker") {
    // In this mode the argument is the thread's name, so the message is built without it.
    run_joined(argument.empty() ? "opc-recordings-scan" : argument,
               [&] { korv::panic("probe panic in " + (folder / "plant.yaml").string()); });
  } else if (mode == "panic-unnamed") {
    // A plain std::thread skips spawn_thread, so no name is ever given to it.
    std::thread([&] { korv::panic(message); }).join();
  } else if (mode == "panic-long") {
    // 3000 two-byte characters.
    std::string text;
    for (int i = 0; i < 3000; ++i) text += "\xC3\xA4";
    korv::panic(text);
  } else if (mode == "segv") {
    std::raise(SIGSEGV);
  } else if (mode == "segv-worker") {
    run_joined(argument, [] { std::raise(SIGSEGV); });
  } else if (mode == "fault") {
    // A real fault: a store to a page that allows no access.
    void* page = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (page == MAP_FAILED) return 3;
    *static_cast<volatile int*>(page) = 1;
  } else if (mode == "fpe") {
    std::raise(SIGFPE);
  } else if (mode == "abort") {
    std::abort();
  } else if (mode == "terminate-foreign") {
    // An int is not a std::exception, so there is no what() text to report.
    throw_uncaught(42);
  } else if (mode == "terminate-std") {
    throw_uncaught(std::runtime_error("probe terminate"));
  } else {
    usage();
  }
  return 0;
}
