#pragma once
// Runs a step of a test where a folder cannot be written, for root too: a forked child enters
// a user and a mount namespace of its own, bind-mounts the folder over itself read-only and
// runs the step, whose text comes back on a pipe. Call it while no other thread of the test
// runs (an application's engine stopped), since the child has only the forking thread.
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

namespace read_only_folder_test {

// What `step` returned in the child, or none (with the test failed) when the namespace could
// not be set up or the child did not end well.
inline std::optional<std::string> with_read_only_folder(const std::filesystem::path& folder,
                                                        const std::function<std::string()>& step) {
  int fds[2];
  if (::pipe(fds) != 0) {
    ADD_FAILURE() << "pipe";
    return std::nullopt;
  }
  const pid_t child = ::fork();
  if (child < 0) {
    ADD_FAILURE() << "fork";
    return std::nullopt;
  }
  if (child == 0) {
    ::close(fds[0]);
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) ::_exit(3);
    {
      std::ofstream("/proc/self/setgroups") << "deny";
      std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
      std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
    }
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) ::_exit(4);
    if (::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0) ::_exit(5);
    if (::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) ::_exit(6);
    const std::string out = step();
    (void)!::write(fds[1], out.data(), out.size());
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string got;
  char buf[512];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) got.append(buf, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    ADD_FAILURE() << "the namespace could not be set up (status " << status << ")";
    return std::nullopt;
  }
  return got;
}

}  // namespace read_only_folder_test
