// Loading the private key of an SSH login: the file is read here, its encryption judged from
// its own text, PuTTY keys converted, and the rest handed to libssh with a passphrase always
// given, so that OpenSSL never prompts on a terminal.
#include "ssh/keys.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fmt/format.h>
#include <libssh/libssh.h>
#include <sys/stat.h>
#include <unistd.h>

#include "korv/base64.hpp"
#include "korv/secrets.hpp"
#include "ssh/ppk.hpp"

namespace mb::engine {

void SshKeyFree::operator()(ssh_key_struct* key) const { ssh_key_free(key); }

std::string expand_key_path(const std::string& path) {
  if (path.size() < 2 || path[0] != '~' || path[1] != '/') return path;
  const char* home = std::getenv("HOME");
  if (!home || !*home) return path;
  return (std::filesystem::path(home) / path.substr(2)).string();
}

namespace {

struct Wiped {
  std::string text;
  ~Wiped() { korv::wipe_secret(text); }
};

// Whether an OpenSSH private key names a cipher other than "none".
bool openssh_is_encrypted(const std::string& text) {
  static constexpr std::string_view begin = "-----BEGIN OPENSSH PRIVATE KEY-----";
  static constexpr std::string_view end = "-----END OPENSSH PRIVATE KEY-----";
  auto b = text.find(begin);
  auto e = text.find(end);
  if (b == std::string::npos || e == std::string::npos || e < b) return false;
  std::string body;
  for (std::size_t i = b + begin.size(); i < e; ++i)
    if (!std::isspace(static_cast<unsigned char>(text[i]))) body += text[i];
  // Only the header is needed: the magic, then the cipher name as an SSH string.
  body.resize(std::min<std::size_t>(body.size(), 64) / 4 * 4);
  auto raw = korv::base64_decode(body);
  if (!raw) return false;
  static constexpr std::string_view magic("openssh-key-v1\0", 15);
  const std::string& r = *raw;
  if (r.size() < magic.size() + 4 || r.compare(0, magic.size(), magic) != 0) return false;
  std::size_t at = magic.size();
  std::uint32_t len = (static_cast<std::uint8_t>(r[at]) << 24) | (static_cast<std::uint8_t>(r[at + 1]) << 16) |
                      (static_cast<std::uint8_t>(r[at + 2]) << 8) | static_cast<std::uint8_t>(r[at + 3]);
  at += 4;
  if (len > r.size() - at) return true;  // a cipher name longer than the header: surely not "none"
  return r.compare(at, len, "none") != 0;
}

bool pem_is_encrypted(const std::string& text) {
  return text.find("-----BEGIN ENCRYPTED PRIVATE KEY-----") != std::string::npos ||
         (text.find("PRIVATE KEY-----") != std::string::npos && text.find("ENCRYPTED") != std::string::npos);
}

// The file's text and whether it is encrypted, or a failure text.
std::expected<std::string, std::string> decode_key(const std::string& text, const std::optional<std::string>& passphrase,
                                                   SshKey& out) {
  Wiped converted;
  const std::string* source = &text;
  bool encrypted = false;
  if (is_ppk(text)) {
    auto c = ppk_to_openssh(text, passphrase);
    if (!c) return std::unexpected(c.error());
    converted.text = std::move(*c);
    source = &converted.text;
  } else {
    encrypted = openssh_is_encrypted(text) || pem_is_encrypted(text);
    if (encrypted && !passphrase) return std::unexpected(std::string("the key is encrypted and no passphrase was given"));
  }
  ssh_key key = nullptr;
  // Never a null passphrase: for an encrypted PEM key libssh would leave the question to
  // OpenSSL, which asks on the terminal.
  const char* pass = passphrase && source == &text ? passphrase->c_str() : "";
  if (ssh_pki_import_privkey_base64(source->c_str(), pass, nullptr, nullptr, &key) != SSH_OK || !key) {
    if (encrypted) return std::unexpected(std::string("could not decrypt the key with this passphrase"));
    return std::unexpected(std::string("the file is not a private key that can be read"));
  }
  out.reset(key);
  return std::string();
}

}  // namespace

std::expected<SshKey, TransportError> load_private_key(const std::string& path,
                                                      const std::optional<std::string>& passphrase) {
  const std::string expanded = expand_key_path(path);
  auto fail = [&](std::string message) {
    return std::unexpected(TransportError{std::move(message), "Key file: " + expanded});
  };
  Wiped file;
  // The open never waits (a named pipe with no writer would hold the worker for good), and
  // only a regular file is read; a folder fails on its read in the system's words.
  int fd = ::open(expanded.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return fail(fmt::format("failed to load private key: {}", std::strerror(errno)));
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    int err = errno;
    ::close(fd);
    return fail(fmt::format("failed to load private key: {}", std::strerror(err)));
  }
  if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
    ::close(fd);
    return fail("failed to load private key: it is not a regular file");
  }
  char buf[4096];
  for (;;) {
    auto n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int err = errno;
      ::close(fd);
      explicit_bzero(buf, sizeof buf);
      return fail(fmt::format("failed to load private key: {}", std::strerror(err)));
    }
    if (n == 0) break;
    if (file.text.size() + static_cast<std::size_t>(n) > (1u << 20)) {
      ::close(fd);
      explicit_bzero(buf, sizeof buf);
      return fail("failed to load private key: the file is larger than any key file");
    }
    // Grown by hand, so that no reallocation leaves key bytes behind unwiped.
    if (file.text.capacity() < file.text.size() + static_cast<std::size_t>(n)) {
      std::string bigger;
      bigger.reserve(std::max<std::size_t>(file.text.capacity() * 2, file.text.size() + static_cast<std::size_t>(n)));
      bigger = file.text;
      korv::wipe_secret(file.text);
      file.text = std::move(bigger);
    }
    file.text.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  explicit_bzero(buf, sizeof buf);
  SshKey key;
  auto decoded = decode_key(file.text, passphrase, key);
  if (decoded) return key;
  std::string lower = decoded.error();
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  if (!passphrase && lower.find("encrypted") != std::string::npos)
    return fail("The private key is protected by a passphrase: fill in the key passphrase.");
  if (passphrase && (lower.find("cryptographic") != std::string::npos || lower.find("decrypt") != std::string::npos))
    return fail("Couldn't unlock the private key: the passphrase is wrong.");
  return fail("failed to load private key: " + decoded.error());
}

}  // namespace mb::engine
