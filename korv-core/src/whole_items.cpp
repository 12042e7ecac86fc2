/*
 * Appends bytes to a descriptor and tries to undo a partial write.
 */
#include "korv/whole_items.hpp"

#include <sys/types.h>
#include <unistd.h>

#include "korv/write_file.hpp"

namespace korv {

// `whole_end` is the length to fall back to; the file offset returns there too, and the caller
// gets the write's own error.
std::expected<void, std::error_code> append_whole(int fd, std::uint64_t whole_end, std::string_view bytes) {
  auto written = write_all_fd(fd, bytes);
  if (!written) {
    (void)::ftruncate(fd, static_cast<off_t>(whole_end));
    (void)::lseek(fd, static_cast<off_t>(whole_end), SEEK_SET);
  }
  return written;
}

}  // namespace korv
