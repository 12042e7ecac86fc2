// The own application certificate: load, archive, create and the renewal job.
#include "opc/pki/own_certificate.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <ctime>

#include <fmt/format.h>

#include "korv/log.hpp"
#include "korv/read_file.hpp"
#include "korv/write_file.hpp"
#include "ua/pki/maker.hpp"

namespace opc {

namespace {

// Keeps the application's own certificate and private key as two files under the store root.
// load_or_create_own_certificate returns the stored certificate when load_own_certificate accepts
// it; otherwise, and in replace_own_certificate, the old files are archived under stamped names
// and create_own_certificate writes a new self-signed pair. Archiving has to come before creating,
// because both work on the same two paths. A failure to create comes back to the caller as text,
// while a failure to archive is logged.
constexpr std::string_view pki_target = "opc_engine::pki";

// OPENSSL_cleanse is not optimised away, as a plain memset on a dying string could be. It must run
// before clear(), which sets the size it needs to zero.
void wipe(std::string& text) {
  OPENSSL_cleanse(text.data(), text.size());
  text.clear();
}

std::string archive_stamp() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm tm{};
  gmtime_r(&now, &tm);
  // tm counts years from 1900 and months from 0, so December arrives as 11 and is written as 12.
  return fmt::format("{:04}{:02}{:02}T{:02}{:02}{:02}Z", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                     tm.tm_min, tm.tm_sec);
}

// "<name>.<stamp>", or with "-2", "-3", ... when an archive of the same second is there.
std::filesystem::path free_archive_name(const std::filesystem::path& file, const std::string& stamp) {
  std::filesystem::path candidate = file.string() + "." + stamp;
  // symlink_status does not follow links, so a dangling link also counts as a taken name. With the
  // plain name and "-2" both taken, the loop ends on "-3".
  for (int n = 2; std::filesystem::symlink_status(candidate).type() != std::filesystem::file_type::not_found; ++n)
    candidate = fmt::format("{}.{}-{}", file.string(), stamp, n);
  return candidate;
}

}  // namespace

std::optional<OwnCertificate> load_own_certificate(const std::filesystem::path& root) {
  auto content = korv::read_whole_file(own_certificate_path(root));
  if (!content) return std::nullopt;
  std::error_code ec;
  // The key only has to exist as a regular file; its content is not read here.
  if (!std::filesystem::is_regular_file(own_key_path(root), ec)) return std::nullopt;
  Bytes der(content->begin(), content->end());
  auto inspected = inspect_certificate(der);
  // A certificate without an ApplicationUri counts as unusable, which also makes front() below
  // valid.
  if (!inspected || inspected->uris.empty()) return std::nullopt;
  return OwnCertificate{std::move(der), inspected->uris.front()};
}

void archive_own_certificate(const std::filesystem::path& root) {
  // Taken once, so both files carry the same time even if the second changes between them.
  const std::string stamp = archive_stamp();
  for (const auto& file : {own_certificate_path(root), own_key_path(root)}) {
    std::error_code ec;
    if (std::filesystem::symlink_status(file, ec).type() == std::filesystem::file_type::not_found) continue;
    const auto target = free_archive_name(file, stamp);
    // link + unlink: a rename that never replaces an archive made in the same second.
    if (::link(file.c_str(), target.c_str()) != 0 || ::unlink(file.c_str()) != 0) {
      const std::error_code error(errno, std::generic_category());
      korv::log_warn(pki_target, "cannot archive the old own certificate",
                     {{"path", file.string()}, {"error", error.message()}});
    }
  }
}

std::expected<OwnCertificate, std::string> create_own_certificate(const std::filesystem::path& root,
                                                                  const std::string& application_uri,
                                                                  const std::string& host_name) {
  ua::CertificateRequest request;
  // 2048 bits is the one size inside both ranges that key_line accepts, 1024-2048 and 2048-4096.
  request.key_bits = 2048;
  request.validity_days = 730;
  request.common_name = "Korvel";
  request.organization = "Korvel";
  request.application_uri = application_uri;
  if (!host_name.empty()) request.hosts.push_back(host_name);
  auto made = ua::make_self_signed_certificate(request);
  if (!made) return std::unexpected(made.error().message());
  Bytes der = made->certificate.der();
  if (der.empty()) return std::unexpected("the new certificate cannot be encoded");
  std::string pem = made->key.pem();
  if (pem.empty()) return std::unexpected("the new private key cannot be written as PEM: no text");
  // Clears the PEM text on every return below, failures included. It holds a reference, so it must
  // be declared after pem to be destroyed before it.
  struct Wipe {
    std::string& pem;
    ~Wipe() { wipe(pem); }
  } wipe_pem{pem};

  for (const auto& folder : {root / "own", root / "own" / "private"}) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) return std::unexpected(fmt::format("cannot create {}: {}", folder.string(), ec.message()));
  }
  ::chmod((root / "own" / "private").c_str(), 0700);
  const auto key_path = own_key_path(root);
  // The key goes first, so the new cert.der appears only once its key is in place.
  if (auto written = korv::write_text_file(key_path, pem, {.mode = 0600, .create_parents = false}); !written)
    return std::unexpected(write_error_text(key_path, written.error()));
  const auto cert_path = own_certificate_path(root);
  if (auto written = write_file_atomically(cert_path, der); !written)
    return std::unexpected(write_error_text(cert_path, written.error()));
  return OwnCertificate{std::move(der), application_uri};
}

std::expected<OwnCertificate, std::string> replace_own_certificate(PkiStore& store) {
  if (auto dirs = pki_store_dirs(store.root); !dirs)
    return std::unexpected(
        fmt::format("cannot create the PKI folders under {}: {}", store.root.string(), dirs.error().message()));
  // Must be read before archiving moves the file away: a renewal keeps the ApplicationUri of the
  // certificate in use and takes the store's only when none can be loaded.
  auto current = load_own_certificate(store.root);
  const std::string uri = current ? current->application_uri : store.certificate_uri;
  archive_own_certificate(store.root);
  return create_own_certificate(store.root, uri, store.host_name);
}

std::expected<OwnCertificate, std::string> load_or_create_own_certificate(PkiStore& store) {
  if (auto dirs = pki_store_dirs(store.root); !dirs)
    return std::unexpected(
        fmt::format("cannot create the PKI folders under {}: {}", store.root.string(), dirs.error().message()));
  if (auto own = load_own_certificate(store.root)) return *own;
  pki_warning();
  // One file of the pair may still be there, such as a key without its certificate; it is kept
  // under an archive name.
  archive_own_certificate(store.root);
  return create_own_certificate(store.root, store.certificate_uri, store.host_name);
}

void pki_warning() {
  korv::log_warn(pki_target, "the own certificate or key is unreadable or has no ApplicationUri; replacing it");
}

}  // namespace opc
