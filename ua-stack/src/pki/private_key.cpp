/*
 * Turns PEM text or a PEM file into an RSA private key, and writes keys and DER bytes back out as
 * PEM. A file's text goes through from_pem(), which parses it and refuses other key types, and
 * then to adopt(), whose smart pointer frees the OpenSSL key.
 */
#include "ua/pki/private_key.hpp"

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "crypto/crypto.hpp"

namespace ua {

namespace {
// Never asks for a pass phrase: a protected key is not one the stack reads.
int no_passphrase(char*, int, int, void*) { return -1; }

std::string bio_text(BIO* bio) {
  char* data = nullptr;
  // The pointer refers to the BIO's own buffer, so the text has to be copied out before the caller
  // frees the BIO.
  const long n = BIO_get_mem_data(bio, &data);
  return n > 0 ? std::string(data, static_cast<std::size_t>(n)) : std::string();
}
}  // namespace

std::expected<PrivateKey, Error> PrivateKey::from_pem(std::string_view text) {
  BIO* bio = BIO_new_mem_buf(text.data(), static_cast<int>(text.size()));
  // Without the callback OpenSSL would prompt on the terminal; with it, an encrypted key simply
  // fails to parse and gives null.
  EVP_PKEY* key = bio ? PEM_read_bio_PrivateKey(bio, nullptr, no_passphrase, nullptr) : nullptr;
  BIO_free(bio);
  (void)openssl_error_text();
  if (!key || EVP_PKEY_get_base_id(key) != EVP_PKEY_RSA) {
    // EVP_PKEY_free accepts null, so this one branch serves both unparsable text and a key of
    // another type, such as EC.
    EVP_PKEY_free(key);
    return std::unexpected(Error{status::BadCertificateInvalid, "no RSA private key in the text"});
  }
  return adopt(key);
}

PrivateKey PrivateKey::adopt(EVP_PKEY* key) {
  PrivateKey k;
  k.key_.reset(key, EVP_PKEY_free);
  return k;
}

int PrivateKey::bits() const { return key_ ? EVP_PKEY_get_bits(key_.get()) : 0; }

bool PrivateKey::belongs_to(const Certificate& certificate) const {
  // EVP_PKEY_eq has negative results as well as 0 for a mismatch, so only 1 counts as a match.
  return key_ && certificate.public_key() && EVP_PKEY_eq(certificate.public_key(), key_.get()) == 1;
}

std::string PrivateKey::pem() const {
  BIO* bio = BIO_new(BIO_s_secmem());
  std::string out;
  if (bio && PEM_write_bio_PrivateKey(bio, key_.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1) out = bio_text(bio);
  BIO_free(bio);
  return out;
}

std::expected<PrivateKey, Error> load_private_key_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    // errno is copied at once, because building the message below may change it.
    const int e = errno;
    return std::unexpected(Error{status::BadCertificateInvalid,
                                 "the private key `" + path.string() + "` cannot be read: " + std::strerror(e)});
  }
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto key = PrivateKey::from_pem(text);
  // The wipe comes before the result is looked at, so the file's text is cleared whether or not it
  // parsed.
  wipe_bytes(text.data(), text.size());
  return key;
}

std::string pem_text(std::string_view label, std::span<const std::uint8_t> der) {
  BIO* bio = BIO_new(BIO_s_mem());
  std::string out;
  // PEM_write_bio needs a null-terminated name, which a string_view does not promise.
  const std::string name(label);
  if (bio && PEM_write_bio(bio, name.c_str(), "", der.data(), static_cast<long>(der.size())) > 0) out = bio_text(bio);
  BIO_free(bio);
  return out;
}

}  // namespace ua
