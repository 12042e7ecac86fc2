#pragma once
// The last word of a small file on a full disk: a recording's manifest must say it failed even
// when the disk that failed it has no room for the temporary file of an atomic write.
#include <expected>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "korv/write_file.hpp"

namespace korv {

// Writes `bytes` atomically (write_text_file). When that fails because the disk is full, the
// existing file is written over in place instead, if the blocks it holds already take the
// bytes, so no new block is needed: the bytes, then the length cut, then a flush. Any other
// failure, or bytes that do not fit, give the atomic write's error.
std::expected<void, std::error_code> write_text_file_or_in_place(const std::filesystem::path& path,
                                                                 std::string_view bytes, WriteOptions options = {});

}  // namespace korv
