/*
 * Wraps OpenSSL for digests, HMAC, AES-CBC, RSA and random bytes. The one-shot HMAC and AES calls
 * and P_hash run through HmacKey and AesCbcKey, which hold a context that is keyed once and
 * restarted for each message. The RSA calls build a new context each time, with padding and
 * digests chosen in one helper for encryption and one for signatures. OpenSSL's error queue is
 * shared by the whole thread, so when OpenSSL fails an RSA call the queue is either drained into
 * the message or cleared.
 */
#include "crypto/crypto.hpp"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>

#include <memory>
#include <string>
#include <utility>

namespace ua {

// OPENSSL_cleanse is used because a plain memset on memory about to be freed may be optimised
// away. A null pointer or a zero size does nothing, so an empty buffer can be passed.
void wipe_bytes(void* data, std::size_t size) {
  if (data && size) OPENSSL_cleanse(data, size);
}

namespace {

const EVP_MD* md_of(Digest d) { return d == Digest::Sha1 ? EVP_sha1() : EVP_sha256(); }
const char* md_name(Digest d) { return d == Digest::Sha1 ? "SHA1" : "SHA256"; }

EVP_MAC* hmac_algorithm() {
  static EVP_MAC* mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
  return mac;
}

template <auto F>
struct Deleter {
  template <class T>
  void operator()(T* p) const { F(p); }
};
using PkeyCtx = std::unique_ptr<EVP_PKEY_CTX, Deleter<EVP_PKEY_CTX_free>>;
using MdCtx = std::unique_ptr<EVP_MD_CTX, Deleter<EVP_MD_CTX_free>>;

// For OAEP the label digest and the MGF1 digest are set to the same hash; the peer must use the
// same pair or decryption fails. A value outside the enum gives false.
bool set_padding(EVP_PKEY_CTX* ctx, RsaPadding p) {
  switch (p) {
    case RsaPadding::Pkcs1: return EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) == 1;
    case RsaPadding::OaepSha1:
      return EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_OAEP_PADDING) == 1 &&
             EVP_PKEY_CTX_set_rsa_oaep_md(ctx, EVP_sha1()) == 1 && EVP_PKEY_CTX_set_rsa_mgf1_md(ctx, EVP_sha1()) == 1;
    case RsaPadding::OaepSha256:
      return EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_OAEP_PADDING) == 1 &&
             EVP_PKEY_CTX_set_rsa_oaep_md(ctx, EVP_sha256()) == 1 &&
             EVP_PKEY_CTX_set_rsa_mgf1_md(ctx, EVP_sha256()) == 1;
  }
  return false;
}

Error crypto_error(std::string what) { return Error{status::BadSecurityChecksFailed, std::move(what)}; }

}  // namespace

// ERR_get_error takes the oldest entry off the calling thread's queue, so the text runs from the
// first error to the last, and a second call in a row returns an empty string.
std::string openssl_error_text() {
  std::string out;
  while (unsigned long e = ERR_get_error()) {
    char buf[256];
    ERR_error_string_n(e, buf, sizeof buf);
    out += (out.empty() ? "" : "; ") + std::string(buf);
  }
  return out;
}

std::size_t digest_size(Digest d) { return d == Digest::Sha1 ? 20 : 32; }

std::vector<std::uint8_t> hash(Digest d, Bytes data) {
  std::vector<std::uint8_t> out(digest_size(d));
  unsigned int n = 0;
  EVP_Digest(data.data(), data.size(), out.data(), &n, md_of(d), nullptr);
  return out;
}

void hmac_into(Digest d, Bytes key, std::span<const Bytes> parts, std::uint8_t* out) { HmacKey(d, key).sign(parts, out); }

std::vector<std::uint8_t> hmac(Digest d, Bytes key, Bytes data) {
  std::vector<std::uint8_t> out(digest_size(d));
  const Bytes parts[] = {data};
  hmac_into(d, key, parts, out.data());
  return out;
}

// For SHA-256 and a length of 80 the loop appends 32, 32 and then 16 bytes; a length of 0 gives an
// empty result. The key is set up once and serves both HMACs of each round.
SecretBytes p_hash(Digest d, Bytes secret, Bytes seed, std::size_t length) {
  // A(0) = seed, A(i) = HMAC(secret, A(i-1)); output HMAC(secret, A(i) + seed) for i = 1, 2, ...
  const std::size_t h = digest_size(d);
  HmacKey key(d, secret);
  SecretBytes a(h), block(h), out;
  {
    const Bytes parts[] = {seed};
    key.sign(parts, a.data());
  }
  while (out.size() < length) {
    const Bytes parts[] = {a.view(), seed};
    key.sign(parts, block.data());
    out.append(block.first(std::min(h, length - out.size())));
    const Bytes next[] = {a.view()};
    // `next` still points into `a`, so the next A(i) goes to a separate buffer; the move then
    // wipes the old one.
    SecretBytes fresh(h);
    key.sign(next, fresh.data());
    a = std::move(fresh);
  }
  return out;
}

bool aes_cbc(bool encrypt, Bytes key, Bytes iv, std::span<std::uint8_t> data) {
  return AesCbcKey(key).apply(encrypt, iv, data);
}

// Size 0 tells OpenSSL to measure the digest name itself. If the key cannot be set, the context is
// dropped, and the null ctx_ is how sign learns of it.
HmacKey::HmacKey(Digest d, Bytes key) : ctx_(EVP_MAC_CTX_new(hmac_algorithm())), digest_(d) {
  OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, const_cast<char*>(md_name(d)), 0),
                         OSSL_PARAM_construct_end()};
  if (ctx_ && EVP_MAC_init(ctx_, key.data(), key.size(), params) != 1) {
    EVP_MAC_CTX_free(ctx_);
    ctx_ = nullptr;
  }
}

HmacKey::HmacKey(HmacKey&& other) noexcept : ctx_(std::exchange(other.ctx_, nullptr)), digest_(other.digest_) {}

HmacKey& HmacKey::operator=(HmacKey&& other) noexcept {
  if (this != &other) {
    EVP_MAC_CTX_free(ctx_);
    ctx_ = std::exchange(other.ctx_, nullptr);
    digest_ = other.digest_;
  }
  return *this;
}

HmacKey::~HmacKey() { EVP_MAC_CTX_free(ctx_); }

// The parts are fed in order, so a header and a body give the same code as one buffer holding
// both. A null context takes the same path as an OpenSSL failure: digest_size zero bytes in `out`.
void HmacKey::sign(std::span<const Bytes> parts, std::uint8_t* out) {
  // An init without a key starts again from the key set when the context was made.
  std::size_t n = 0;
  const bool ok = ctx_ && EVP_MAC_init(ctx_, nullptr, 0, nullptr) == 1;
  for (auto part : parts)
    if (ok) EVP_MAC_update(ctx_, part.data(), part.size());
  if (!ok || EVP_MAC_final(ctx_, out, &n, digest_size(digest_)) != 1) wipe_bytes(out, digest_size(digest_));
}

// Copies the key only; its length is checked in set_up, so a key of, say, 24 bytes shows up as
// false from the first apply.
AesCbcKey::AesCbcKey(Bytes key) : key_(key) {}

// The moved-from object has an empty key and direction -1, so apply on it goes to set_up and fails
// on the key size.
AesCbcKey::AesCbcKey(AesCbcKey&& other) noexcept
    : ctx_(std::exchange(other.ctx_, nullptr)), key_(std::move(other.key_)), direction_(std::exchange(other.direction_, -1)) {}

AesCbcKey& AesCbcKey::operator=(AesCbcKey&& other) noexcept {
  if (this != &other) {
    EVP_CIPHER_CTX_free(ctx_);
    ctx_ = std::exchange(other.ctx_, nullptr);
    key_ = std::move(other.key_);
    direction_ = std::exchange(other.direction_, -1);
  }
  return *this;
}

AesCbcKey::~AesCbcKey() { EVP_CIPHER_CTX_free(ctx_); }

bool AesCbcKey::set_up(bool encrypt) {
  static EVP_CIPHER* const aes128 = EVP_CIPHER_fetch(nullptr, "AES-128-CBC", nullptr);
  static EVP_CIPHER* const aes256 = EVP_CIPHER_fetch(nullptr, "AES-256-CBC", nullptr);
  const EVP_CIPHER* cipher = key_.size() == 16 ? aes128 : key_.size() == 32 ? aes256 : nullptr;
  if (!cipher) return false;
  if (!ctx_) ctx_ = EVP_CIPHER_CTX_new();
  // Cleared first, so a failure below leaves the object marked as not set up.
  direction_ = -1;
  // Padding must be off: otherwise encrypting 32 bytes would yield 48 and overrun the caller's
  // buffer, which is written in place.
  if (!ctx_ || EVP_CipherInit_ex2(ctx_, cipher, key_.data(), nullptr, encrypt ? 1 : 0, nullptr) != 1 ||
      EVP_CIPHER_CTX_set_padding(ctx_, 0) != 1)
    return false;
  direction_ = encrypt ? 1 : 0;
  return true;
}

// Sets up again only when the direction differs from the last call, as AES encryption and
// decryption use different key schedules; an object that alternates between the two pays for it
// every time.
bool AesCbcKey::apply(bool encrypt, Bytes iv, std::span<std::uint8_t> data) {
  if (data.size() % 16 != 0 || iv.size() != 16) return false;
  if (direction_ != (encrypt ? 1 : 0) && !set_up(encrypt)) return false;
  int n = 0, tail = 0;
  // Only the IV is set again: the cipher, the key schedule and the padding stay.
  bool ok = EVP_CipherInit_ex2(ctx_, nullptr, nullptr, iv.data(), encrypt ? 1 : 0, nullptr) == 1 &&
            EVP_CipherUpdate(ctx_, data.data(), &n, data.data(), static_cast<int>(data.size())) == 1 &&
            EVP_CipherFinal_ex(ctx_, data.data() + n, &tail) == 1;
  ok = ok && static_cast<std::size_t>(n + tail) == data.size();
  if (!ok) direction_ = -1;  // set up afresh next time
  return ok;
}

std::expected<std::vector<std::uint8_t>, Error> random_bytes(std::size_t n) {
  std::vector<std::uint8_t> out(n);
  if (n && RAND_bytes(out.data(), static_cast<int>(n)) != 1)
    return std::unexpected(Error{status::BadUnexpectedError, "the random generator has no entropy"});
  return out;
}

// Bytes of each block lost to padding: 11 is the PKCS #1 v1.5 minimum, and OAEP takes twice the
// digest plus 2, so 2*20+2 = 42 and 2*32+2 = 66.
std::size_t rsa_padding_overhead(RsaPadding p) {
  switch (p) {
    case RsaPadding::Pkcs1: return 11;
    case RsaPadding::OaepSha1: return 42;
    case RsaPadding::OaepSha256: return 66;
  }
  return 0;
}

std::string_view rsa_encryption_uri(RsaPadding p) {
  switch (p) {
    case RsaPadding::Pkcs1: return "http://www.w3.org/2001/04/xmlenc#rsa-1_5";
    case RsaPadding::OaepSha1: return "http://www.w3.org/2001/04/xmlenc#rsa-oaep";
    case RsaPadding::OaepSha256: return "http://opcfoundation.org/UA/security/rsa-oaep-sha2-256";
  }
  return {};
}

std::size_t rsa_block_size(const EVP_PKEY* key) {
  return key ? static_cast<std::size_t>(EVP_PKEY_get_size(key)) : 0;
}

int rsa_bits(const EVP_PKEY* key) { return key ? EVP_PKEY_get_bits(key) : 0; }

// A 2048-bit key with OaepSha1 has 256-byte blocks and room for 256 - 42 = 214 bytes. So 500 bytes
// go in as 214, 214 and 72, and come out as 3 * 256 = 768. Empty input gives empty output.
std::expected<std::vector<std::uint8_t>, Error> rsa_encrypt(EVP_PKEY* key, RsaPadding p, Bytes plain) {
  const std::size_t block = rsa_block_size(key);
  // The comparison comes first because the sizes are unsigned and the subtraction would wrap. A
  // null key, with block size 0, also ends here.
  const std::size_t room = block > rsa_padding_overhead(p) ? block - rsa_padding_overhead(p) : 0;
  if (room == 0) return std::unexpected(crypto_error("the RSA key is too small to encrypt with"));
  PkeyCtx ctx(EVP_PKEY_CTX_new(key, nullptr));
  if (!ctx || EVP_PKEY_encrypt_init(ctx.get()) != 1 || !set_padding(ctx.get(), p))
    return std::unexpected(crypto_error("RSA encryption cannot be set up: " + openssl_error_text()));
  std::vector<std::uint8_t> out;
  out.reserve((plain.size() + room - 1) / room * block);
  for (std::size_t at = 0; at < plain.size(); at += room) {
    const std::size_t n = std::min(room, plain.size() - at);
    std::size_t written = block;
    out.resize(out.size() + block);
    if (EVP_PKEY_encrypt(ctx.get(), out.data() + out.size() - block, &written, plain.data() + at, n) != 1 ||
        written != block)
      return std::unexpected(crypto_error("RSA encryption failed: " + openssl_error_text()));
  }
  return out;
}

std::expected<SecretBytes, Error> rsa_decrypt(EVP_PKEY* key, RsaPadding p, Bytes cipher) {
  const std::size_t block = rsa_block_size(key);
  if (block == 0 || cipher.size() % block != 0)
    return std::unexpected(crypto_error("the ciphertext is not a whole number of RSA blocks"));
  PkeyCtx ctx(EVP_PKEY_CTX_new(key, nullptr));
  if (!ctx || EVP_PKEY_decrypt_init(ctx.get()) != 1 || !set_padding(ctx.get(), p))
    return std::unexpected(crypto_error("RSA decryption cannot be set up: " + openssl_error_text()));
  // Plaintext is never longer than its ciphertext, so this size is enough; `total` never passes
  // `at`, which leaves at least one block of space for each call.
  SecretBytes out(cipher.size());
  std::size_t total = 0;
  for (std::size_t at = 0; at < cipher.size(); at += block) {
    std::size_t written = block;
    if (EVP_PKEY_decrypt(ctx.get(), out.data() + total, &written, cipher.data() + at, block) != 1) {
      // The queue is cleared and the message stays the same whatever OpenSSL reported, unlike in
      // rsa_encrypt.
      ERR_clear_error();
      return std::unexpected(crypto_error("RSA decryption failed"));
    }
    total += written;
  }
  // Wipes and drops the unused tail: 500 bytes from three 256-byte blocks leave 268.
  out.resize_down(total);
  return out;
}

std::string_view rsa_signature_uri(RsaSignature s) {
  switch (s) {
    case RsaSignature::Pkcs1Sha1: return "http://www.w3.org/2000/09/xmldsig#rsa-sha1";
    case RsaSignature::Pkcs1Sha256: return "http://www.w3.org/2001/04/xmldsig-more#rsa-sha256";
    case RsaSignature::PssSha256: return "http://opcfoundation.org/UA/security/rsa-pss-sha2-256";
  }
  return {};
}

namespace {
// `pctx` belongs to `md` and must not be freed here. For PSS the signer uses a salt as long as the
// digest, 32 bytes, while the verifier reads the salt length from the signature and so accepts
// other lengths too.
bool signature_context(EVP_MD_CTX* md, EVP_PKEY* key, RsaSignature s, bool sign) {
  EVP_PKEY_CTX* pctx = nullptr;
  const EVP_MD* digest = s == RsaSignature::Pkcs1Sha1 ? EVP_sha1() : EVP_sha256();
  const int init = sign ? EVP_DigestSignInit(md, &pctx, digest, nullptr, key)
                        : EVP_DigestVerifyInit(md, &pctx, digest, nullptr, key);
  if (init != 1) return false;
  if (s == RsaSignature::PssSha256)
    return EVP_PKEY_CTX_set_rsa_padding(pctx, RSA_PKCS1_PSS_PADDING) == 1 &&
           EVP_PKEY_CTX_set_rsa_mgf1_md(pctx, EVP_sha256()) == 1 &&
           EVP_PKEY_CTX_set_rsa_pss_saltlen(pctx, sign ? RSA_PSS_SALTLEN_DIGEST : RSA_PSS_SALTLEN_AUTO) == 1;
  return EVP_PKEY_CTX_set_rsa_padding(pctx, RSA_PKCS1_PADDING) == 1;
}
}  // namespace

std::expected<std::vector<std::uint8_t>, Error> rsa_sign(EVP_PKEY* key, RsaSignature s, Bytes data) {
  MdCtx md(EVP_MD_CTX_new());
  std::size_t n = rsa_block_size(key);
  std::vector<std::uint8_t> out(n);
  if (!md || !signature_context(md.get(), key, s, true) ||
      EVP_DigestSign(md.get(), out.data(), &n, data.data(), data.size()) != 1)
    return std::unexpected(crypto_error("RSA signing failed: " + openssl_error_text()));
  out.resize(n);
  return out;
}

bool rsa_verify(EVP_PKEY* key, RsaSignature s, Bytes data, Bytes signature) {
  MdCtx md(EVP_MD_CTX_new());
  const bool ok = md && signature_context(md.get(), key, s, false) &&
                  EVP_DigestVerify(md.get(), signature.data(), signature.size(), data.data(), data.size()) == 1;
  // A bad signature is an ordinary result; its errors are removed so they do not appear in a
  // later, unrelated openssl_error_text.
  if (!ok) ERR_clear_error();
  return ok;
}

}  // namespace ua
