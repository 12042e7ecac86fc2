// Fuzz harness: arbitrary bytes as the known-hosts file. What reads must write back in the
// one layout and read again to the same map.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "mb/engine/ssh.hpp"

namespace {

const std::string& scratch_file() {
  static const std::string path = [] {
    char name[] = "/tmp/korvel-fuzz-known-hosts-XXXXXX";
    int fd = ::mkstemp(name);
    if (fd < 0) std::abort();
    ::close(fd);
    return std::string(name);
  }();
  return path;
}

void write_all(const std::string& path, const std::uint8_t* data, std::size_t size) {
  int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) std::abort();
  while (size > 0) {
    auto n = ::write(fd, data, size);
    if (n <= 0) std::abort();
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  ::close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string& path = scratch_file();
  write_all(path, data, size);
  auto hosts = mb::engine::load_known_hosts(path);
  if (!hosts) return 0;
  const std::string text = mb::engine::known_hosts_text(*hosts);
  write_all(path, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  auto again = mb::engine::load_known_hosts(path);
  if (!again || *again != *hosts) std::abort();
  return 0;
}
