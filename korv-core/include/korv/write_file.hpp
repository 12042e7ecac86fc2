#pragma once
// The atomic file write every stored file goes through.
#include <expected>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>
#include <sys/types.h>

namespace korv {

// The step of an atomic write that failed, for callers whose message names the path concerned.
enum class WriteStep {
  folder,     // creating the missing parent folders
  temporary,  // creating, writing or flushing "<path>.tmp"
  rename,     // moving "<path>.tmp" over the target
};

struct WriteOptions {
  std::optional<mode_t> mode;  // the new file's mode (0600 for secret files); default 0644
  bool create_parents = true;  // create missing parent folders first
  WriteStep* failed_step = nullptr;  // when given, set to the step that failed (untouched on success)
};

// The error of a write that accepted no byte ("write zero").
std::error_code write_zero_error();

// Writes every byte to the descriptor: continues after a partial write and retries after an
// interruption; a write that accepts no byte fails with write_zero_error().
std::expected<void, std::error_code> write_all_fd(int fd, std::string_view bytes);

// Writes `bytes` to "<path>.tmp" beside the target, flushes it to disk, renames it over the
// target and flushes the folder. On failure the old file is intact and the error returned;
// a temporary file it opened is removed again.
// The temporary file's path for a target.
std::filesystem::path temporary_path_for(const std::filesystem::path& path);
std::expected<void, std::error_code> write_text_file(const std::filesystem::path& path,
                                                     std::string_view bytes,
                                                     WriteOptions options = {});

}  // namespace korv
