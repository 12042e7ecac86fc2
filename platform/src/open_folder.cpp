#include "platform/open_folder.hpp"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

extern char** environ;

namespace platform {

std::expected<void, std::string> open_folder(const std::filesystem::path& folder) {
  std::string program = "xdg-open";
  std::string path = folder.string();
  std::vector<char*> argv{program.data(), path.data(), nullptr};
  pid_t pid = -1;
  const int rc = ::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
  if (rc != 0) return std::unexpected(std::string(std::strerror(rc)) + " (os error " + std::to_string(rc) + ")");
  // The file manager outlives the call; a waiter collects its status so no zombie is left.
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return {};
}

}  // namespace platform
