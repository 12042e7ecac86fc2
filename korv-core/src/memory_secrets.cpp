// Secrets kept in memory only, and wiping the texts that held them.
#include <string.h>

#include "korv/secrets.hpp"

namespace korv {

void wipe_secret(std::string& text) {
  // The spare capacity may hold the tail of an earlier, longer value: wipe it too.
  text.resize(text.capacity());
  if (!text.empty()) ::explicit_bzero(text.data(), text.size());
  text.clear();
}

MemorySecrets::~MemorySecrets() {
  for (auto& [key, value] : keys_) wipe_secret(value);
}

std::string MemorySecrets::describe() const {
  std::lock_guard lock(mutex_);
  std::string out = "MemorySecrets { keys: [";
  bool first = true;
  for (const auto& [key, value] : keys_) {  // a std::map lists its keys in ascending byte order
    if (!first) out += ", ";
    first = false;
    out += quote_for_diagnostics(key);
  }
  out += "] }";
  return out;
}

std::expected<std::optional<std::string>, std::string> MemorySecrets::read(std::string_view key) {
  std::lock_guard lock(mutex_);
  auto it = keys_.find(key);
  if (it == keys_.end()) return std::optional<std::string>{};
  return std::optional<std::string>{it->second};
}

std::expected<void, std::string> MemorySecrets::write(std::string_view key, std::string_view value) {
  std::lock_guard lock(mutex_);
  auto it = keys_.find(key);
  if (it == keys_.end()) {
    keys_.emplace(std::string(key), std::string(value));
  } else {
    wipe_secret(it->second);
    it->second.assign(value);
  }
  return {};
}

std::expected<void, std::string> MemorySecrets::delete_(std::string_view key) {
  std::lock_guard lock(mutex_);
  auto it = keys_.find(key);
  if (it != keys_.end()) {
    wipe_secret(it->second);
    keys_.erase(it);
  }
  return {};
}

}  // namespace korv
