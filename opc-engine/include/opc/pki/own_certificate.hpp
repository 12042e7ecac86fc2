#pragma once
// The program's own application certificate: loaded, archived under a time stamp, made anew.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "opc/pki/pki_store.hpp"

namespace opc {

struct OwnCertificate {
  Bytes der;
  std::string application_uri;
};

std::optional<OwnCertificate> load_own_certificate(const std::filesystem::path& root);
// Renames own/cert.der and own/private/key.pem to "<name>.<stamp>"; never fails as a whole.
void archive_own_certificate(const std::filesystem::path& root);
std::expected<OwnCertificate, std::string> create_own_certificate(const std::filesystem::path& root,
                                                                  const std::string& application_uri,
                                                                  const std::string& host_name);
// The blocking job of a renewal: layout, archive, a new pair keeping the old ApplicationUri.
std::expected<OwnCertificate, std::string> replace_own_certificate(PkiStore& store);
// The start-up check: load, or warn, archive and make a new one.
std::expected<OwnCertificate, std::string> load_or_create_own_certificate(PkiStore& store);

// "the own certificate or key is unreadable or has no ApplicationUri; replacing it".
void pki_warning();

}  // namespace opc
