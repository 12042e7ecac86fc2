// Moving the per-protocol secret files of older builds into the store.
#include <algorithm>
#include <cerrno>
#include <system_error>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "app/secrets_file.hpp"
#include "app/secrets_migration.hpp"
#include "korv/log.hpp"
#include "platform/secure_random.hpp"

namespace korvel {
namespace {

constexpr std::string_view log_target = "korvel::secrets";

void warn_folder(const std::filesystem::path& folder, const std::string& error) {
  korv::log_warn(log_target, fmt::format("old secrets not moved: {}", error), {{"folder", folder.string()}});
}

// Removes a file; one that is already gone counts as removed.
std::expected<void, std::string> remove_file(const std::filesystem::path& path) {
  if (::unlink(path.c_str()) == 0 || errno == ENOENT) return {};
  return std::unexpected(std::error_code(errno, std::generic_category()).message());
}

// Moves one folder's entries and reports through the outcome instead of an error. A bad entry is
// counted and the rest still run, but the old files stay unless all entries succeeded, so a later
// run can try again. With three entries and one failure, moved is 2 and failed 1; the next run
// finds those two in the target and counts them as kept.
OldFolderOutcome migrate_folder(const std::filesystem::path& folder, korv::SecretBackend& target) {
  OldFolderOutcome outcome;
  outcome.folder = folder;
  const std::filesystem::path key_path = folder / secret_key_file_name;
  struct stat st {};
  if (::stat(key_path.c_str(), &st) != 0) return outcome;  // nothing there (or nothing to see): skip silently

  auto key = read_key_file(key_path);
  if (!key) {
    warn_folder(folder, key.error());
    return outcome;
  }
  auto old = EncryptedFile::open(folder, *key);
  // A missing secrets file loads as an empty map, so a folder with just a key file passes through
  // with zero counts and has its key removed.
  auto entries = load_secret_file(old->path());
  if (!entries) {
    warn_folder(folder, entries.error());
    return outcome;
  }
  outcome.processed = true;

  // SecretEntries is ordered by key text in ascending byte order already.
  for (const auto& [name, entry] : *entries) {
    auto fail = [&](const std::string& error) {
      ++outcome.failed;
      korv::log_warn(log_target, fmt::format("an old secret was not moved: {}", error), {{"key", name}});
    };
    auto value = old->decrypt(entry);
    if (!value) {
      fail(value.error());
      continue;
    }
    // The target may be a backend that does not check names itself, so an unfit one is refused
    // here, after wiping its decrypted value.
    if (auto checked = korv::check_secret_id(name); !checked) {
      platform::cleanse(*value);
      fail(checked.error());
      continue;
    }
    auto present = target.read(name);
    if (!present) {
      fail(present.error());
    } else if (*present) {
      // Only the presence matters here, so the text read from the store is wiped at once.
      platform::cleanse(**present);
      ++outcome.kept;  // the store's value wins
    } else if (auto written = target.write(name, *value); !written) {
      fail(written.error());
    } else {
      ++outcome.moved;
    }
    platform::cleanse(*value);
  }

  if (outcome.failed == 0) {
    // The secrets file goes before the key. If the second removal fails, a lone key is left, which
    // the next run can clear; the other way round would leave entries nobody can decrypt, in a
    // folder the key check above skips silently.
    for (const auto& path : {old->path(), key_path}) {
      if (auto removed = remove_file(path); !removed) {
        korv::log_warn(log_target, fmt::format("old secrets not moved: {}: {}", path.string(), removed.error()),
                       {{"folder", folder.string()}});
        return outcome;
      }
    }
    outcome.files_removed = true;
  }
  const std::size_t total = outcome.moved + outcome.kept + outcome.failed;
  // A folder without entries is not worth a log line, even when its files were removed.
  if (total > 0) {
    korv::log_info(log_target, "old secrets moved into the shell's store",
                   {{"folder", folder.string()},
                    {"moved", outcome.moved},
                    {"kept", outcome.kept},
                    {"failed", outcome.failed}});
  }
  return outcome;
}

}  // namespace

// Folders are handled in the given order and outcomes keep it. When two folders hold the same
// name, the earlier one's value is stored and the later one counts as kept.
std::vector<OldFolderOutcome> migrate_old_secrets(std::span<const std::filesystem::path> folders,
                                                  korv::SecretBackend& target) {
  std::vector<OldFolderOutcome> outcomes;
  outcomes.reserve(folders.size());
  for (const auto& folder : folders) outcomes.push_back(migrate_folder(folder, target));
  return outcomes;
}

}  // namespace korvel
