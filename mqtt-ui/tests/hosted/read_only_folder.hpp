#pragma once
// Runs a step of a test where a folder cannot be written, for root too: a forked child enters
// a user and a mount namespace of its own, bind-mounts the folder over itself read-only and
// runs the step, whose text comes back on a pipe. Call it while no other thread of the test
// runs (the front end's engine stopped), since the child has only the forking thread.
#include <gtest/gtest.h>

#include <sys/mount.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "korv_test/mount_namespace.hpp"

namespace read_only_folder_test {

// What `step` returned in the child, or none (with the test failed) when the namespace could
// not be set up or the child did not end well.
inline std::optional<std::string> with_read_only_folder(const std::filesystem::path& folder,
                                                        const std::function<std::string()>& step) {
  auto got = korv_test::in_mount_namespace(
      [&] {
        return ::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
               ::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
      },
      step);
  if (!got) {
    ADD_FAILURE() << got.error();
    return std::nullopt;
  }
  return *got;
}

}  // namespace read_only_folder_test
