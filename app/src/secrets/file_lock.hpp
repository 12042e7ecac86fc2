#pragma once
// An advisory lock (flock) on "secrets.enc.json.lock" beside a secrets file, so two
// processes on one folder change the file one after the other.
#include <expected>
#include <filesystem>
#include <string>

namespace korvel {

class SecretsFileLock {
 public:
  // Locks the folder's lock file, creating it (mode 0600). With `create_folder` the folder is
  // made first; without it a missing folder gives an unheld lock, since there is no file to
  // guard then.
  static std::expected<SecretsFileLock, std::string> acquire(const std::filesystem::path& folder, bool create_folder);

  SecretsFileLock(SecretsFileLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  SecretsFileLock& operator=(SecretsFileLock&&) = delete;
  SecretsFileLock(const SecretsFileLock&) = delete;
  ~SecretsFileLock();

  bool held() const { return fd_ >= 0; }

 private:
  explicit SecretsFileLock(int fd) : fd_(fd) {}
  int fd_;
};

}  // namespace korvel
