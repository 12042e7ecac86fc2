/*
 * Tells which process listens on a TCP port by joining two views of /proc: the socket tables give
 * the inodes of listening sockets, and a process's fd folder shows which inodes it holds. One
 * query searches all processes, another checks a given one, and the waiting function polls both
 * until the process owns the port or cannot be expected to. Each look is a snapshot that may be
 * stale by the next call.
 */
#include "korv_test/listener.hpp"

#include <signal.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>
#include <thread>
#include <vector>

#include <fmt/format.h>

namespace korv_test {
namespace {

namespace fs = std::filesystem;

// The inodes of the sockets in LISTEN (state 0A) on `port`, from /proc/net/tcp and tcp6:
// "sl local_address rem_address st tx:rx tr:when retrnsmt uid timeout inode ...".
std::vector<std::string> listening_inodes(std::uint16_t port) {
  std::vector<std::string> inodes;
  // The tables print ports as four upper-case hex digits, so 8080 is matched as ":1F90". Only the
  // end of the address is compared, so a listener on any local address counts.
  const std::string port_hex = fmt::format(":{:04X}", port);
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    std::ifstream in(table);
    std::string line;
    std::getline(in, line);  // the heading
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      std::string sl, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
      if (!(fields >> sl >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode))
        continue;
      if (state == "0A" && local.ends_with(port_hex) && inode != "0") inodes.push_back(inode);
    }
  }
  return inodes;
}

bool holds_any(pid_t pid, const std::vector<std::string>& inodes) {
  std::error_code ec;
  // With the error code, a folder that is gone or unreadable opens as an empty range, and the
  // answer is false instead of an exception.
  for (const auto& fd : fs::directory_iterator(fs::path("/proc") / std::to_string(pid) / "fd", ec)) {
    std::error_code link_error;
    const std::string target = fs::read_symlink(fd.path(), link_error).string();
    if (link_error || !target.starts_with("socket:[")) continue;
    // Drops the 8 characters of "socket:[" and the closing bracket: "socket:[12345]" has 14
    // characters, leaving 5.
    const std::string_view inode = std::string_view(target).substr(8, target.size() - 9);
    for (const auto& i : inodes)
      if (i == inode) return true;
  }
  return false;
}

}  // namespace

std::optional<pid_t> tcp_listener_pid(std::uint16_t port) {
  const auto inodes = listening_inodes(port);
  if (inodes.empty()) return std::nullopt;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    // Only all-digit names in /proc are processes; this also keeps stol from throwing on the
    // others.
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = static_cast<pid_t>(std::stol(name));
    if (holds_any(pid, inodes)) return pid;
  }
  return std::nullopt;
}

bool listens_on(pid_t pid, std::uint16_t port) {
  const auto inodes = listening_inodes(port);
  return !inodes.empty() && holds_any(pid, inodes);
}

std::expected<void, std::string> wait_for_own_listener(pid_t pid, std::uint16_t port,
                                                       std::chrono::milliseconds timeout) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  // Pauses double from 5 ms up to a ceiling of 100 ms: quick starts are seen early, slow ones cost
  // little polling.
  for (auto pause = std::chrono::milliseconds(5);; pause = std::min(pause * 2, std::chrono::milliseconds(100))) {
    if (listens_on(pid, port)) return {};
    // Signal 0 delivers nothing and only asks whether the process can be signalled.
    if (::kill(pid, 0) != 0)
      return std::unexpected(fmt::format("process {} ended before it listened on {}", pid, port));
    if (!listening_inodes(port).empty()) {
      // Stays empty when no readable fd folder holds the socket, which the message below words as
      // another user's process.
      const auto other = tcp_listener_pid(port);
      // Seen again: the program may have bound it between the two looks.
      if (listens_on(pid, port)) return {};
      return std::unexpected(
          fmt::format("port {} was taken by {} before process {} bound it", port,
                      other ? fmt::format("process {}", *other) : std::string("another user's process"), pid));
    }
    // Tested after the look at the port, so even a zero timeout gets one full check.
    if (std::chrono::steady_clock::now() >= until)
      return std::unexpected(fmt::format("process {} did not listen on {} within {} ms", pid, port, timeout.count()));
    std::this_thread::sleep_for(pause);
  }
}

}  // namespace korv_test
