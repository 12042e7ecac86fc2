// Listing a store folder's certificate files.
#include "opc/pki/certificate_files.hpp"

#include <algorithm>

#include "korv/read_file.hpp"
#include "opc/pki/pki_store.hpp"
#include "opc/pki/trust_check.hpp"
#include "ua/pki/certificate.hpp"

namespace opc {

namespace {
// Lists the certificates found in one folder as DER, and saves a certificate into the trusted
// folder. The listing filters by extension first and then reads each file, decoding PEM text and
// passing other content on unparsed. Nothing here throws for a folder or file that cannot be read:
// the listing leaves it out, while saving returns the error as text.
bool certificate_extension(const std::string& name) {
  const auto dot = name.rfind('.');
  // A leading dot marks a hidden file, not an extension: ".der" is refused, "plant.CRT" is
  // accepted.
  if (dot == std::string::npos || dot == 0) return false;
  std::string ext = name.substr(dot + 1);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return ext == "der" || ext == "pem" || ext == "crt" || ext == "cer";
}
}  // namespace

std::vector<CertificateFile> certificate_files(const std::filesystem::path& folder) {
  std::vector<CertificateFile> files;
  std::error_code ec;
  // Subfolders are not entered, and the order of the files is whatever the file system gives. A
  // missing folder gives an empty list.
  std::filesystem::directory_iterator it(folder, ec), end;
  if (ec) return files;
  for (; it != end; it.increment(ec)) {
    if (ec) break;
    // Kept apart from ec, so that one file whose type cannot be read is skipped without ending the
    // walk.
    std::error_code type_error;
    if (!it->is_regular_file(type_error) || type_error) continue;
    if (!certificate_extension(it->path().filename().string())) continue;
    auto content = korv::read_whole_file(it->path());
    if (!content) continue;
    const std::string& bytes = *content;
    // The content decides, not the extension: DER bytes in a ".pem" file are taken as they are,
    // and PEM text in a ".der" file is decoded.
    if (bytes.size() >= 10 && bytes.starts_with("-----BEGIN")) {
      auto certificate = ua::Certificate::from_pem(bytes);
      if (!certificate) continue;
      files.push_back({it->path(), certificate->der()});
    } else {
      files.push_back({it->path(), Bytes(bytes.begin(), bytes.end())});
    }
  }
  return files;
}

std::expected<void, std::string> save_trusted_certificate(const std::filesystem::path& root,
                                                          const InspectedCertificate& certificate) {
  if (auto dirs = pki_store_dirs(root); !dirs) return std::unexpected(dirs.error().message());
  const auto path = trusted_certs_dir(root) / certificate_file_name(certificate);
  if (auto written = write_file_atomically(path, certificate.der); !written)
    return std::unexpected(write_error_text(path, written.error()));
  // Comes after the successful write, so a failed save returns earlier and leaves the rejected
  // certificate's entry alone.
  forget_rejected_certificate(root, certificate.der);
  return {};
}

}  // namespace opc
