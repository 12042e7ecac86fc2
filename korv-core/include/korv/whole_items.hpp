#pragma once
// Appending whole items (rows, blocks) to a file that is written as it goes: a write that fails
// part way (a full disk) is cut off again, so the file never ends inside an item.
#include <cstdint>
#include <expected>
#include <string_view>
#include <system_error>

namespace korv {

// Writes `bytes` at `whole_end`, the end of the file's last whole item, where the descriptor
// stands. On failure the file is cut back to `whole_end` (which frees what went in) and the
// descriptor put there again, and the write's error returned.
std::expected<void, std::error_code> append_whole(int fd, std::uint64_t whole_end, std::string_view bytes);

}  // namespace korv
