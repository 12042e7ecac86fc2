#pragma once
// Runs a step of a test in a forked child with a user and a mount namespace of its own, so
// the test can mount (a read-only bind, a small tmpfs) without touching the machine's mounts.
// Call it while no other thread of the test runs, since the child has only the forking thread.
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <expected>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace korv_test {

// In the child: maps the caller to root of a new user namespace (root keeps its own), makes
// every mount private, runs `prepare` (its mounts; false ends the child), then `step`, whose
// text comes back. The error says which part did not work.
inline std::expected<std::string, std::string> in_mount_namespace(const std::function<bool()>& prepare,
                                                                  const std::function<std::string()>& step) {
  int fds[2];
  if (::pipe(fds) != 0) return std::unexpected("pipe");
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return std::unexpected("fork");
  }
  if (child == 0) {
    ::close(fds[0]);
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    if (uid == 0) {
      // Root needs no user namespace for its mounts, and inside a chroot the kernel refuses one.
      if (::unshare(CLONE_NEWNS) != 0) ::_exit(3);
    } else {
      if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) ::_exit(3);
      std::ofstream("/proc/self/setgroups") << "deny";
      std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
      std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
    }
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) ::_exit(4);
    if (!prepare()) ::_exit(5);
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
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return std::unexpected("the namespace could not be set up (status " + std::to_string(status) + ")");
  return got;
}

// A mount step for `in_mount_namespace`: a tmpfs of `bytes` over the folder.
inline bool mount_small_tmpfs(const std::filesystem::path& folder, std::size_t bytes) {
  const std::string options = "size=" + std::to_string(bytes);
  return ::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

}  // namespace korv_test
