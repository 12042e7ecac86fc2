#include "korv/thread.hpp"

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <memory>

namespace korv {
namespace {

// The owning copy of the name lives on the heap; the two trivially initialised thread-locals
// below mirror it, so readers (a fatal-signal handler among them) never run a thread-local
// constructor or allocate.
thread_local constinit const char* name_data = nullptr;
thread_local constinit std::size_t name_size = 0;
struct NameOwner {
  std::unique_ptr<std::string> text;
  ~NameOwner() {
    name_data = nullptr;
    name_size = 0;
  }
};
thread_local NameOwner name_owner;

// The longest prefix of `name` that fits in 15 bytes and ends on a UTF-8 character boundary.
std::string kernel_name(std::string_view name) {
  constexpr std::size_t max_bytes = 15;
  if (name.size() <= max_bytes) return std::string(name);
  std::size_t cut = max_bytes;
  // Back up while the first byte left out continues a character (10xxxxxx).
  while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
  return std::string(name.substr(0, cut));
}

bool is_first_thread() { return static_cast<pid_t>(::syscall(SYS_gettid)) == ::getpid(); }

}  // namespace

std::string_view current_thread_name() {
  if (name_data != nullptr) return {name_data, name_size};
  // The process's first thread is "main" even before anyone named it.
  if (is_first_thread()) return "main";
  return "(unnamed)";
}

void set_current_thread_name(std::string_view name, bool kernel) {
  auto owner = std::make_unique<std::string>(name);
  name_data = nullptr;
  name_size = owner->size();
  name_data = owner->data();
  name_owner.text = std::move(owner);
  if (kernel) {
    std::string short_name = kernel_name(name);
    ::pthread_setname_np(::pthread_self(), short_name.c_str());
  }
}

std::expected<std::thread, std::error_code> spawn_thread(std::string name, std::function<void()> body) {
  try {
    return std::thread([name = std::move(name), body = std::move(body)]() mutable {
      set_current_thread_name(name, true);
      body();
    });
  } catch (const std::system_error& e) {
    return std::unexpected(e.code());
  }
}

}  // namespace korv
