/*
 * Runs blocking calls to the secret store on one worker thread, started on first use, and
 * remembers which secrets are known to exist. run_secret_job puts a job in the worker's queue, and
 * the loop takes it out and runs it against the SavedSecrets object. Inside a job, the read, save
 * and delete calls wait for the source, call it under the same storage key and record the outcome
 * in `known_`. secret_state answers from that table alone. Source, table and queue have a mutex
 * each, and none of them is held during a read, write or delete, so a slow store does not delay a
 * state query.
 */
#include "store/saved_secrets.hpp"

#include <fmt/format.h>

#include "korv/log.hpp"
#include "korv/thread.hpp"

namespace opc::ui {

namespace {
constexpr std::string_view log_target = "opc_ui::secrets";
}

// Shared by SavedSecrets and the thread's own closure, so the mutex and the queue outlive the
// owner while the loop is still returning. `running` and `thread` are set inside the call_once of
// run_secret_job, before `worker_` is published.
struct SavedSecrets::Worker {
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<SecretJob> jobs;
  bool closed = false;
  bool running = false;
  std::thread thread;

  // The owner is held weakly, as a strong reference in the thread would keep SavedSecrets alive
  // for good and its destructor would never stop the loop.
  void loop(std::weak_ptr<SavedSecrets> owner) {
    for (;;) {
      SecretJob job;
      {
        std::unique_lock lock(mutex);
        wake.wait(lock, [&] { return closed || !jobs.empty(); });
        // Being closed is not enough to leave: the loop ends only once the queue is empty.
        if (jobs.empty()) return;
        job = std::move(jobs.front());
        jobs.pop_front();
      }
      // The lock on the queue is released by now, so other threads can queue while the job runs.
      // The strong reference keeps the owner alive for the length of the job; if the owner is
      // gone, the job is destroyed unrun.
      auto secrets = owner.lock();
      if (!secrets) return;
      job(*secrets);
    }
  }
};

std::string_view secret_kind_word(SecretKind kind) {
  return kind == SecretKind::Password ? "password" : "key-passphrase";
}

// Stored secrets are found only by this text, so a changed format would leave those already saved
// out of reach.
std::string secret_storage_key(std::string_view profile_id, SecretKind kind) {
  return fmt::format("opcua/{}/{}", profile_id, secret_kind_word(kind));
}

SavedSecrets::SavedSecrets(std::shared_ptr<korv::SecretBackend> source) : source_(std::move(source)) {}

SavedSecrets::~SavedSecrets() {
  {
    std::lock_guard lock(source_mutex_);
    closing_ = true;
  }
  source_ready_.notify_all();
  if (!worker_) return;
  {
    std::lock_guard lock(worker_->mutex);
    worker_->closed = true;
    // Jobs still waiting are destroyed without being run; whatever they captured is released here.
    worker_->jobs.clear();
  }
  worker_->wake.notify_all();
  if (!worker_->thread.joinable()) return;
  // The last reference may be the worker's own, released after a job: it cannot join itself.
  if (worker_->thread.get_id() == std::this_thread::get_id()) worker_->thread.detach();
  else worker_->thread.join();
}

// Once set, the source is never replaced. A null pointer is refused too, so false does not prove
// that a source is present.
bool SavedSecrets::set_source(std::shared_ptr<korv::SecretBackend> source) {
  {
    std::lock_guard lock(source_mutex_);
    if (source_ || !source) return false;
    source_ = std::move(source);
  }
  source_ready_.notify_all();
  return true;
}

bool SavedSecrets::has_source() const {
  std::lock_guard lock(source_mutex_);
  return source_ != nullptr;
}

std::optional<korv::SecretBackendKind> SavedSecrets::source_kind() const {
  std::lock_guard lock(source_mutex_);
  return source_ ? source_->kind() : std::nullopt;
}

std::shared_ptr<korv::SecretBackend> SavedSecrets::wait_for_source() {
  std::unique_lock lock(source_mutex_);
  // The result is null only when closing began with no source set; a source that is there is
  // returned even while closing.
  source_ready_.wait(lock, [&] { return source_ != nullptr || closing_; });
  return source_;
}

std::expected<std::optional<std::string>, std::string> SavedSecrets::read_saved_secret(std::string_view profile_id,
                                                                                       SecretKind kind) {
  auto source = wait_for_source();
  if (!source) return std::unexpected(std::string("the secret store is closing"));
  auto value = source->read(secret_storage_key(profile_id, kind));
  if (!value) return std::unexpected(std::move(value.error()));
  // A successful read without a value records NotSaved, while a failed read returned above and
  // leaves the earlier state as it was.
  record_secret_state(profile_id, kind, value->has_value());
  return std::move(*value);
}

std::expected<void, std::string> SavedSecrets::delete_saved_secret(std::string_view profile_id, SecretKind kind) {
  auto source = wait_for_source();
  if (!source) return std::unexpected(std::string("the secret store is closing"));
  auto done = source->delete_(secret_storage_key(profile_id, kind));
  if (!done) return std::unexpected(std::move(done.error()));
  // Recorded only after the store succeeded, so a failed delete does not make a secret look gone.
  record_secret_state(profile_id, kind, false);
  return {};
}

std::expected<void, std::string> SavedSecrets::save_saved_secret(std::string_view profile_id, SecretKind kind,
                                                                 std::string_view secret) {
  auto source = wait_for_source();
  if (!source) return std::unexpected(std::string("the secret store is closing"));
  auto done = source->write(secret_storage_key(profile_id, kind), secret);
  if (!done) return std::unexpected(std::move(done.error()));
  record_secret_state(profile_id, kind, true);
  return {};
}

void SavedSecrets::record_secret_state(std::string_view profile_id, SecretKind kind, bool saved) {
  std::lock_guard lock(known_mutex_);
  known_[{std::string(profile_id), kind}] = saved;
}

SecretState SavedSecrets::secret_state(std::string_view profile_id, SecretKind kind) const {
  std::lock_guard lock(known_mutex_);
  auto it = known_.find(std::pair<std::string, SecretKind>{std::string(profile_id), kind});
  if (it == known_.end()) return SecretState::Unknown;
  return it->second ? SecretState::Saved : SecretState::NotSaved;
}

void run_secret_job(const std::shared_ptr<SavedSecrets>& secrets, SecretJob job) {
  if (!secrets) return;
  // Concurrent first callers wait here until `worker_` is set. A failed start also completes the
  // call, so it is not tried again.
  std::call_once(secrets->worker_once_, [&] {
    auto worker = std::make_shared<SavedSecrets::Worker>();
    std::weak_ptr<SavedSecrets> owner = secrets;
    auto thread = korv::spawn_thread("opc-secrets", [worker, owner] { worker->loop(owner); });
    if (thread) {
      worker->thread = std::move(*thread);
      worker->running = true;
    } else {
      korv::log_warn(log_target, fmt::format("the secret worker did not start: {}", thread.error().message()));
    }
    secrets->worker_ = std::move(worker);
  });
  auto& worker = secrets->worker_;
  // Returning destroys the job, which drain_secret_worker relies on to notice that its job will
  // not run.
  if (!worker->running) return;  // the job is dropped unrun
  {
    std::lock_guard lock(worker->mutex);
    if (worker->closed) return;
    worker->jobs.push_back(std::move(job));
  }
  worker->wake.notify_one();
}

}  // namespace opc::ui
