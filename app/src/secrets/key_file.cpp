// The key file: exactly 32 raw bytes.
#include <cerrno>
#include <cstring>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/secrets_file.hpp"
#include "korv/write_file.hpp"
#include "platform/secure_random.hpp"

namespace korvel {
namespace {

std::string os_error(int code) { return std::error_code(code, std::generic_category()).message(); }

std::string wrong_length() { return std::string(secret_key_file_name) + " is corrupt (wrong length)"; }

}  // namespace

// Wipes the key bytes whenever a SecretKey goes away, including the local ones on error returns.
SecretKey::~SecretKey() { platform::cleanse(bytes.data(), bytes.size()); }

// Reads the key through a stack buffer that is wiped on each path once reading has begun, so the
// returned SecretKey is what carries the bytes on.
std::expected<SecretKey, std::string> read_key_file(const std::filesystem::path& path) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return std::unexpected(os_error(errno));
  // A named pipe would hold the read and a device would never end; the open did not wait.
  if (struct stat st {}; ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return std::unexpected(std::string(secret_key_file_name) + " is not a regular file");
  }
  // One byte more than a key tells a long file from a key; the rest need not be read.
  unsigned char buffer[platform::aes_gcm_key_size + 1];
  std::size_t got = 0;
  // A read may return fewer bytes than asked for, so the loop runs until the end of the file or a
  // full buffer. With a 32-byte key the buffer is 33: a correct file ends with got at 32, while a
  // 40-byte file stops at 33 and is refused as too long.
  while (got < sizeof buffer) {
    const ssize_t n = ::read(fd, buffer + got, sizeof buffer - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int code = errno;
      ::close(fd);
      // Part of the key may already be in the buffer.
      platform::cleanse(buffer, sizeof buffer);
      return std::unexpected(os_error(code));
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  if (got != platform::aes_gcm_key_size) {
    platform::cleanse(buffer, sizeof buffer);
    return std::unexpected(wrong_length());
  }
  SecretKey key;
  std::memcpy(key.bytes.data(), buffer, key.bytes.size());
  platform::cleanse(buffer, sizeof buffer);
  return key;
}

// Returns the key once it has been written to the file, so a failed write does not hand out a key
// that would be lost on exit.
std::expected<SecretKey, std::string> make_key_file(const std::filesystem::path& path) {
  auto random = platform::random_bytes(platform::aes_gcm_key_size);
  if (!random) return std::unexpected(random.error());
  SecretKey key;
  std::memcpy(key.bytes.data(), random->data(), key.bytes.size());

  // Wipes the random bytes on the error returns below; the copy in key is wiped by its destructor.
  auto fail = [&](std::string error) -> std::expected<SecretKey, std::string> {
    platform::cleanse(*random);
    return std::unexpected(std::move(error));
  };
  if (auto made = make_private_folders(path.parent_path()); !made) return fail(made.error());
  std::filesystem::path temp = path;
  temp += ".tmp";
  // Clears away a leftover temporary file; ENOENT is the usual case of there being none.
  if (::unlink(temp.c_str()) != 0 && errno != ENOENT) return fail(os_error(errno));
  korv::WriteOptions options;
  options.mode = 0600;
  // The parents were made above with private modes, so the writer need not make them.
  options.create_parents = false;
  if (auto written = korv::write_text_file(path, *random, options); !written) return fail(written.error().message());
  platform::cleanse(*random);
  return key;
}

}  // namespace korvel
