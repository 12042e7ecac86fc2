/*
 * Parses X.509 certificates from DER, PEM or a file, reads names and thumbprints from them and
 * checks signatures against their keys. PEM is converted to DER and goes through the same check,
 * so a parsed Certificate keeps its DER bytes beside the OpenSSL object and public key. A chain is
 * cut into single certificates by their DER lengths before each is parsed. Trusted and rejected
 * certificates are filed under the SHA-1 of their DER, which is also the thumbprint.
 */
#include "ua/pki/certificate.hpp"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "crypto/crypto.hpp"

namespace ua {

namespace {

// The end of the DER value that starts at `at` by its tag and length, or 0 when the header
// cannot be read.
std::size_t der_end(std::span<const std::uint8_t> der, std::size_t at) {
  // A length byte below 0x80 is the length itself; otherwise its low 7 bits count the length bytes
  // that follow. 30 82 03 10 at offset 0 gives count 2, length 0x0310 = 784 and end 4 + 784 = 788.
  // The indefinite form 0x80 is refused. The end may lie past the data, so callers compare it with
  // the size.
  if (der.size() < at + 2) return 0;
  std::size_t len = der[at + 1];
  std::size_t head = 2;
  if (len & 0x80) {
    const std::size_t count = len & 0x7F;
    if (count == 0 || count > 4 || der.size() < at + 2 + count) return 0;
    len = 0;
    for (std::size_t i = 0; i < count; ++i) len = (len << 8) | der[at + 2 + i];
    head += count;
  }
  return at + head + len;
}

std::string hex(std::span<const std::uint8_t> bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  for (auto b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

}  // namespace

std::expected<Certificate, Error> Certificate::from_der(std::span<const std::uint8_t> der) {
  const std::size_t end = der_end(der, 0);
  auto refuse = [&] {
    return std::unexpected(Error{status::BadCertificateInvalid,
                                 "not a DER certificate: it ends at byte " + std::to_string(end)});
  };
  // The emptiness test must come first: with no data `end` and the size are both 0 and would
  // agree. Trailing bytes are refused too.
  if (der.empty() || der[0] != 0x30 || end != der.size()) return refuse();
  const unsigned char* p = der.data();
  X509* x = d2i_X509(nullptr, &p, static_cast<long>(der.size()));
  if (!x || p != der.data() + der.size()) {
    X509_free(x);
    return refuse();
  }
  Certificate c;
  c.der_.assign(der.begin(), der.end());
  // From here `c` owns the X509, so the error return below frees it.
  c.x509_.reset(x, X509_free);
  c.key_.reset(X509_get_pubkey(x), EVP_PKEY_free);
  if (!c.key_)
    return std::unexpected(Error{status::BadCertificateInvalid, "the certificate's public key cannot be read"});
  return c;
}

// Takes the first certificate in the text. The error queue is emptied after the read, because a
// failed PEM search leaves entries that would show up in a later message.
std::expected<Certificate, Error> Certificate::from_pem(std::string_view text) {
  BIO* bio = BIO_new_mem_buf(text.data(), static_cast<int>(text.size()));
  X509* x = bio ? PEM_read_bio_X509(bio, nullptr, nullptr, nullptr) : nullptr;
  BIO_free(bio);
  (void)openssl_error_text();
  if (!x) return std::unexpected(Error{status::BadCertificateInvalid, "no PEM certificate in the text"});
  unsigned char* out = nullptr;
  const int n = i2d_X509(x, &out);
  X509_free(x);
  if (n <= 0) return std::unexpected(Error{status::BadCertificateInvalid, "no PEM certificate in the text"});
  std::vector<std::uint8_t> der(out, out + n);
  OPENSSL_free(out);
  return from_der(der);
}

// An empty string stands for no common name; of several, the first is taken.
std::string Certificate::common_name() const {
  X509_NAME* name = X509_get_subject_name(x509_.get());
  const int at = name ? X509_NAME_get_index_by_NID(name, NID_commonName, -1) : -1;
  if (at < 0) return {};
  ASN1_STRING* data = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, at));
  unsigned char* utf8 = nullptr;
  const int n = ASN1_STRING_to_UTF8(&utf8, data);
  if (n < 0) return {};
  std::string out(reinterpret_cast<char*>(utf8), static_cast<std::size_t>(n));
  OPENSSL_free(utf8);
  return out;
}

// Gives 0 for keys other than RSA, which verify relies on to turn them away.
int Certificate::key_bits() const {
  return key_ && EVP_PKEY_get_base_id(key_.get()) == EVP_PKEY_RSA ? EVP_PKEY_get_bits(key_.get()) : 0;
}

std::array<std::uint8_t, 20> Certificate::thumbprint() const {
  std::array<std::uint8_t, 20> out{};
  const auto h = hash(Digest::Sha1, der_);
  std::copy(h.begin(), h.end(), out.begin());
  return out;
}

std::string Certificate::thumbprint_hex() const { return hex(thumbprint()); }

bool Certificate::verify(std::span<const std::uint8_t> data, std::span<const std::uint8_t> signature,
                         bool sha256) const {
  return key_bits() > 0 &&
         rsa_verify(key_.get(), sha256 ? RsaSignature::Pkcs1Sha256 : RsaSignature::Pkcs1Sha1, data, signature);
}

std::expected<Certificate, Error> load_certificate_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    // Saved at once, as building the message could change errno.
    const int e = errno;
    return std::unexpected(Error{status::BadCertificateInvalid, "the certificate `" + path.string() +
                                                                    "` cannot be read: " + std::strerror(e)});
  }
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto ext = path.extension().string();
  if (ext == ".pem") return Certificate::from_pem(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  // Other extensions are tried as DER, then as PEM; if both fail, the DER error is reported.
  auto der = Certificate::from_der(bytes);
  if (der || ext == ".der") return der;
  auto pem = Certificate::from_pem(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  return pem ? pem : der;
}

// The first certificate stands apart and the rest become issuers, in their order. Certificates of
// 800 and 1200 bytes give cuts at 0, 800 and 2000.
std::expected<CertificateChain, Error> split_chain(std::span<const std::uint8_t> der) {
  std::vector<Certificate> all;
  std::size_t at = 0;
  while (at < der.size()) {
    const std::size_t end = der_end(der, at);
    auto damaged = [&] {
      return std::unexpected(
          Error{status::BadCertificateInvalid, "the certificate chain is damaged after byte " + std::to_string(at)});
    };
    // An end of 0 would stop the loop advancing, and one past the data would make subspan
    // undefined.
    if (der[at] != 0x30 || end == 0 || end > der.size()) return damaged();
    auto c = Certificate::from_der(der.subspan(at, end - at));
    if (!c) return damaged();
    all.push_back(std::move(*c));
    at = end;
  }
  if (all.empty())
    return std::unexpected(Error{status::BadCertificateInvalid, "not a DER certificate: it ends at byte 0"});
  CertificateChain out{std::move(all.front()), {}};
  out.issuers.assign(std::make_move_iterator(all.begin() + 1), std::make_move_iterator(all.end()));
  return out;
}

// Builds a path only, without touching the disk: the 40 hex digits of the SHA-1, then .der.
std::filesystem::path trusted_certificate_path(const std::filesystem::path& pki_folder,
                                               std::span<const std::uint8_t> der) {
  return pki_folder / "trusted" / (hex(hash(Digest::Sha1, der)) + ".der");
}

std::filesystem::path rejected_certificate_path(const std::filesystem::path& pki_folder,
                                                std::span<const std::uint8_t> der) {
  return pki_folder / "rejected" / (hex(hash(Digest::Sha1, der)) + ".der");
}

}  // namespace ua
