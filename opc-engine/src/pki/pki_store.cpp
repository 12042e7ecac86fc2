// The certificate store's layout, paths and atomic writes.
#include "opc/pki/pki_store.hpp"

#include <sys/stat.h>

#include <fmt/format.h>

#include "korv/version.hpp"
#include "korv/write_file.hpp"

namespace opc {

// Defines where things lie in the certificate store and how files get written there.
// make_pki_store fills in the names and the root without touching the disk; pki_store_dirs creates
// the folders, and the path functions only join names, so the folders must exist before
// write_file_atomically is called, as it creates no parents.
std::string korvel_application_name() { return std::string("Korvel ") + korv::version; }

std::shared_ptr<PkiStore> make_pki_store(std::filesystem::path root, std::string host_name) {
  auto store = std::make_shared<PkiStore>();
  store->application_name = korvel_application_name();
  // "localhost" stands in for a missing name in the ApplicationUri only: a certificate made at the
  // first start or at a renewal names the host as found, and no host when none was.
  store->application_uri = fmt::format("urn:{}:korvel", host_name.empty() ? std::string("localhost") : host_name);
  store->certificate_uri = store->application_uri;
  // Moved only after the ApplicationUri above has been built from it.
  store->host_name = std::move(host_name);
  store->root = std::move(root);
  return store;
}

std::filesystem::path own_certificate_path(const std::filesystem::path& root) { return root / "own" / "cert.der"; }
std::filesystem::path own_key_path(const std::filesystem::path& root) { return root / "own" / "private" / "key.pem"; }
std::filesystem::path trusted_certs_dir(const std::filesystem::path& root) { return root / "trusted" / "certs"; }
std::filesystem::path rejected_certs_dir(const std::filesystem::path& root) { return root / "rejected" / "certs"; }
std::filesystem::path issuers_certs_dir(const std::filesystem::path& root) { return root / "issuers" / "certs"; }

// Can be repeated on an existing store, as folders already there are no error. It stops at the
// first failure and leaves the folders made so far.
std::expected<void, std::error_code> pki_store_dirs(const std::filesystem::path& root) {
  for (const char* sub : {"own/private", "trusted/certs", "trusted/crl", "rejected/certs", "issuers/certs", "issuers/crl"}) {
    std::error_code ec;
    std::filesystem::create_directories(root / sub, ec);
    if (ec) return std::unexpected(ec);
    // The mode is set on each call, so a private folder that already existed with wider rights is
    // narrowed too.
    if (std::string_view(sub) == "own/private" && ::chmod((root / sub).c_str(), 0700) != 0)
      return std::unexpected(std::error_code(errno, std::generic_category()));
  }
  return {};
}

std::string write_error_text(const std::filesystem::path& path, const std::error_code& error) {
  return fmt::format("cannot write {}: {}", path.string(), error.message());
}

std::expected<void, std::error_code> write_file_atomically(const std::filesystem::path& path,
                                                           std::span<const std::uint8_t> bytes) {
  // The size is passed along because DER may contain zero bytes. Mode 0644 suits public
  // certificates; the private key is written elsewhere with 0600.
  return korv::write_text_file(path, {reinterpret_cast<const char*>(bytes.data()), bytes.size()},
                               {.mode = 0644, .create_parents = false});
}

// Brings a thumbprint to the form used as a lookup key: "ab:0f" becomes "AB0F". Characters other
// than colons and a-z pass unchanged, spaces included.
std::string normalise_thumbprint(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == ':') continue;
    out += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  return out;
}

}  // namespace opc
