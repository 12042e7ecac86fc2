#pragma once
// Moving the secret files that older builds kept per protocol ("modbus", "opcua") into the
// store's backend.
#include <cstddef>
#include <filesystem>
#include <span>
#include <vector>

#include "korv/secrets.hpp"

namespace korvel {

struct OldFolderOutcome {
  std::filesystem::path folder;
  bool processed = false;  // the key file and the secrets file were read
  std::size_t moved = 0;
  std::size_t kept = 0;
  std::size_t failed = 0;
  bool files_removed = false;
};

// For each folder in order: reads its key and secrets file, writes every entry that the
// target does not hold yet, and removes both files when nothing failed.
std::vector<OldFolderOutcome> migrate_old_secrets(std::span<const std::filesystem::path> folders,
                                                  korv::SecretBackend& target);

}  // namespace korvel
