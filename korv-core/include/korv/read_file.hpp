#pragma once
// Reading a whole file, with the error as a sentence that names the file.
#include <expected>
#include <filesystem>
#include <string>

namespace korv {

// The file's bytes, or "<path>: <system error>" (interrupted reads are retried).
std::expected<std::string, std::string> read_whole_file(const std::filesystem::path& path);

}  // namespace korv
