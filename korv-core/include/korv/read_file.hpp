#pragma once
// Reading a whole file or its first bytes, with the error as a sentence that names the file.
#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>

namespace korv {

// The file's bytes, or "<path>: <system error>" (interrupted reads are retried).
std::expected<std::string, std::string> read_whole_file(const std::filesystem::path& path);
// At most the first `limit` bytes of the file, with the same error.
std::expected<std::string, std::string> read_file_head(const std::filesystem::path& path, std::size_t limit);

}  // namespace korv
