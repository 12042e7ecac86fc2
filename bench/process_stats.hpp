#pragma once
// What the server benchmarks share: whether a loopback port is free, a whole file's text, and a
// process's or thread's CPU time from its /proc stat file, and a thread's found by its name.
#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

namespace bench_procs {

inline bool port_free(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool ok = fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  if (fd >= 0) close(fd);
  return ok;
}

inline std::string read_text(const std::filesystem::path& p) {
  std::ifstream in(p);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// User and system CPU seconds from a stat file: /proc/PID/stat or /proc/self/task/TID/stat.
inline double cpu_seconds(const std::filesystem::path& stat_path) {
  const std::string stat = read_text(stat_path);
  const auto close_paren = stat.rfind(')');
  if (close_paren == std::string::npos) return 0;
  std::istringstream in(stat.substr(close_paren + 2));
  std::string field;
  double utime = 0, stime = 0;
  for (int i = 3; i <= 15 && in >> field; ++i) {
    if (i == 14) utime = std::stod(field);
    if (i == 15) stime = std::stod(field);
  }
  return (utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

inline double cpu_seconds_of(pid_t pid) { return cpu_seconds("/proc/" + std::to_string(pid) + "/stat"); }

// The CPU seconds of this process's thread named `name`, to the nanosecond (its schedstat);
// none when no thread has that name.
inline std::optional<double> named_thread_cpu_seconds(std::string_view name) {
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::string comm = read_text(task.path() / "comm");
    if (!comm.empty() && comm.back() == '\n') comm.pop_back();
    if (comm != name) continue;
    std::istringstream schedstat(read_text(task.path() / "schedstat"));
    std::uint64_t ns = 0;
    if (!(schedstat >> ns)) return std::nullopt;
    return static_cast<double>(ns) / 1e9;
  }
  return std::nullopt;
}

}  // namespace bench_procs
