/*
 * Maps a file read-only and lends its bytes out as text or as raw bytes. The object owns the
 * mapping: it can be moved but not copied, and views taken from it must not outlive it.
 */
#pragma once
// A file mapped read-only for one walk over its bytes.
#include <sys/mman.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <expected>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <utility>

#include "mqtt/types.hpp"

namespace mqtt::engine {

class MappedFile {
 public:
  static std::expected<MappedFile, std::error_code> open(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(std::error_code(errno, std::generic_category()));
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
      // Saved first, because close may change errno.
      const int err = errno;
      ::close(fd);
      return std::unexpected(std::error_code(err, std::generic_category()));
    }
    MappedFile f;
    // mmap refuses a length of zero, so an empty file succeeds with no mapping at all.
    if (st.st_size > 0) {
      void* p = ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
      if (p == MAP_FAILED) {
        const int err = errno;
        ::close(fd);
        return std::unexpected(std::error_code(err, std::generic_category()));
      }
      f.data_ = static_cast<const char*>(p);
      f.size_ = static_cast<std::size_t>(st.st_size);
    }
    ::close(fd);
    // The mapping stays valid after the descriptor is closed.
    return f;
  }
  MappedFile() = default;
  MappedFile(MappedFile&& o) noexcept : data_(std::exchange(o.data_, nullptr)), size_(std::exchange(o.size_, 0)) {}
  // The old mapping passes to `o` and is unmapped when that object is destroyed.
  MappedFile& operator=(MappedFile&& o) noexcept {
    std::swap(data_, o.data_);
    std::swap(size_, o.size_);
    return *this;
  }
  ~MappedFile() {
    if (data_) ::munmap(const_cast<char*>(data_), size_);
  }
  // An empty file gives a view of "" here, whereas bytes() gives a null pointer with size 0.
  std::string_view view() const { return {data_ ? data_ : "", size_}; }
  ByteView bytes() const { return {reinterpret_cast<const std::uint8_t*>(data_), size_}; }

 private:
  const char* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace mqtt::engine
