#pragma once
// Reading a whole file or its first bytes, with the error as a sentence that names the file.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace korv {

// The file's bytes, or "<path>: <why>": the system's error, or that the path (links followed)
// is not a regular file, or that the file is over 64 MiB. The open never waits on a named
// pipe, and interrupted reads are retried.
std::expected<std::string, std::string> read_whole_file(const std::filesystem::path& path);
// Takes one piece of a file as it is read, with the size the file had when it was opened; false
// stops the read.
using PieceTaker = std::function<bool(std::string_view piece, std::uint64_t file_size)>;
// read_whole_file handing the bytes on piece by piece as they are read, so the file is never
// whole in memory; the same errors, and no piece is handed on past the limit. A stop is no error.
std::expected<void, std::string> read_whole_file_in_pieces(const std::filesystem::path& path, const PieceTaker& take);
// At most the first `limit` bytes of the regular file, with the same errors but no size limit.
std::expected<std::string, std::string> read_file_head(const std::filesystem::path& path, std::size_t limit);
// A read's error without its "<path>: " lead, for a caller that names the file itself.
std::string read_error_reason(const std::filesystem::path& path, std::string error);

}  // namespace korv
