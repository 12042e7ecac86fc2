#pragma once
// The saved secrets of OPC UA connections: the password of a UserName login and the pass
// phrase of a Certificate login's key, kept in the shell's secret store under
// "opcua/<id>/password" and "opcua/<id>/key-passphrase", never in a file of ours.
//
// Threads: every store call runs as a job on the one "opc-secrets" worker, in the order the jobs
// were handed over (`run_secret_job`). The UI thread calls only `secret_state`, `set_source` and
// `run_secret_job`; `read_saved_secret`, `delete_saved_secret` and `record_secret_state` block
// and belong in jobs.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "korv/secrets.hpp"

namespace opc::ui {

enum class SecretKind : std::uint8_t { Password = 0, KeyPassphrase = 1 };
enum class SecretState : std::uint8_t { NotSaved = 0, Saved = 1, Unknown = 2 };

// "password", "key-passphrase".
std::string_view secret_kind_word(SecretKind kind);
// "opcua/<id>/<word>", the id unchanged.
std::string secret_storage_key(std::string_view profile_id, SecretKind kind);

class SavedSecrets;
using SecretJob = std::function<void(SavedSecrets&)>;

class SavedSecrets {
 public:
  SavedSecrets() = default;
  // With the source already set (the in-memory store of a run without a configuration folder).
  explicit SavedSecrets(std::shared_ptr<korv::SecretBackend> source);
  ~SavedSecrets();
  SavedSecrets(const SavedSecrets&) = delete;
  SavedSecrets& operator=(const SavedSecrets&) = delete;

  // Fills the source once; false when it was filled already (the given one is not taken).
  bool set_source(std::shared_ptr<korv::SecretBackend> source);
  bool has_source() const;
  // Where the source keeps its values; none before it is set or while it is not open.
  std::optional<korv::SecretBackendKind> source_kind() const;

  // Waits for the source, then reads; records whether the secret exists (not on an error).
  std::expected<std::optional<std::string>, std::string> read_saved_secret(std::string_view profile_id,
                                                                           SecretKind kind);
  // Waits for the source, then deletes; records NotSaved on success.
  std::expected<void, std::string> delete_saved_secret(std::string_view profile_id, SecretKind kind);
  // Waits for the source, then stores the secret under its key and records Saved (the
  // editor's save of a password or pass phrase).
  std::expected<void, std::string> save_saved_secret(std::string_view profile_id, SecretKind kind,
                                                     std::string_view secret);
  void record_secret_state(std::string_view profile_id, SecretKind kind, bool saved);
  // Only the table of what is known; never touches the store.
  SecretState secret_state(std::string_view profile_id, SecretKind kind) const;

 private:
  friend void run_secret_job(const std::shared_ptr<SavedSecrets>& secrets, SecretJob job);
  struct Worker;
  std::shared_ptr<korv::SecretBackend> wait_for_source();

  mutable std::mutex source_mutex_;
  std::condition_variable source_ready_;
  std::shared_ptr<korv::SecretBackend> source_;
  bool closing_ = false;

  mutable std::mutex known_mutex_;
  std::map<std::pair<std::string, SecretKind>, bool, std::less<>> known_;

  std::once_flag worker_once_;
  std::shared_ptr<Worker> worker_;
};

// Hands the job to the "opc-secrets" worker, starting it on first use. A worker that could not
// start (logged once) drops every job unrun.
void run_secret_job(const std::shared_ptr<SavedSecrets>& secrets, SecretJob job);

}  // namespace opc::ui
